// Shared test helpers: a temporary folder per test, file helpers, and a
// check that an exception is the library's wrapped stream failure.
#ifndef VANTLE_IOSTREAMS_TEST_SUPPORT_HPP
#define VANTLE_IOSTREAMS_TEST_SUPPORT_HPP

#include <vantle/exception/exception.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <ios>
#include <iterator>
#include <random>
#include <string>

namespace iostreams_test {

class temp_dir_test : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vantle_iostreams_XXXXXX";
        ASSERT_NE(::mkdtemp(&tmpl[0]), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        if (!dir_.empty())
            ::nftw(
                dir_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
                FTW_DEPTH | FTW_PHYS);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

inline void write_file(const std::string& p, const std::string& content) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string read_file(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool file_exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

inline bool fd_is_open(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

// The text a failure carries: exactly its message, with nothing appended.
inline std::string failure_message(const std::ios_base::failure& e) {
    return e.what();
}

// Runs f, which must raise a wrapped ios_base::failure with message `text`.
inline void expect_failure(const std::function<void()>& f, const std::string& text) {
    try {
        f();
        ADD_FAILURE() << "no exception, expected \"" << text << "\"";
    } catch (const std::ios_base::failure& e) {
        EXPECT_EQ(failure_message(e), text);
        EXPECT_EQ(e.code(), std::make_error_code(std::io_errc::stream));
        const auto* v = dynamic_cast<const vantle::exception*>(&e);
        ASSERT_NE(v, nullptr) << "not raised through wrapexcept";
        EXPECT_GT(v->throw_line(), 0);
    }
}

// Words with repeats and some noise, so every level does something different.
inline std::string mixed_text(std::size_t n, unsigned seed = 1) {
    static const char* words[] = {"stream ", "device ", "filter ", "bzip2 ", "xz ", "\n", "zstd ", "block "};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        if (rng() % 8 == 0)
            s.push_back(static_cast<char>(rng() & 0xff));
        else
            s += words[rng() % 8];
    }
    s.resize(n);
    return s;
}

inline int run_command(const std::string& cmd) {
    return std::system(cmd.c_str());
}

inline bool have_tool(const std::string& name) {
    return run_command(name + " --version >/dev/null 2>&1 </dev/null") == 0 ||
           run_command(name + " --help >/dev/null 2>&1 </dev/null") == 0;
}

}  // namespace iostreams_test

#endif
