// Shared test helpers: a temporary folder per test, file helpers, a check
// that an exception is the library's wrapped stream failure, and what the
// codec tests share (damaged-input tables, the command-line tools as oracles).
#ifndef VANTLE_IOSTREAMS_TEST_SUPPORT_HPP
#define VANTLE_IOSTREAMS_TEST_SUPPORT_HPP

#include <vantle/exception/exception.hpp>
#include <vantle/iostreams/file_descriptor.hpp>
#include <vantle/iostreams/filtering_stream.hpp>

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
#include <sstream>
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

// `s` with the byte at `at` xor-ed with `x`.
inline std::string flipped(std::string s, std::size_t at, unsigned char x) {
    s[at] = static_cast<char>(static_cast<unsigned char>(s[at]) ^ x);
    return s;
}

// A damaged input and the code of the error it must raise.
template <class Code>
struct damage_case {
    const char* name;
    std::string input;
    Code code;  // 0: any code
};

// Each case's input must make decompress raise Error with the case's code.
template <class Error, class Code, std::size_t N, class Decompress>
void expect_refused(const damage_case<Code> (&cases)[N], Decompress decompress) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            decompress(c.input);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            if (c.code != 0) {
                EXPECT_EQ(e.error(), c.code) << e.what();
            }
        }
    }
}

// A temporary folder, and the test skipped when `tool` is not installed.
class tool_test : public temp_dir_test {
protected:
    explicit tool_test(const std::string& tool) : tool_(tool) {}
    void SetUp() override {
        temp_dir_test::SetUp();
        if (!have_tool(tool_))
            GTEST_SKIP() << tool_ << " is not installed";
    }

    // The tool (with `options`) finds `file` sound and decodes it to `text`.
    void expect_tool_decodes(const std::string& file, const std::string& text, const std::string& options = "") {
        EXPECT_EQ(run_command(tool_ + options + " -t " + file), 0);
        EXPECT_EQ(run_command(tool_ + options + " -dc " + file + " > " + path("back")), 0);
        EXPECT_EQ(read_file(path("back")), text);
    }

    std::string tool_;
};

// Runs a filter held by the caller over a whole input.
template <class Filter>
std::string drive(Filter& f, const std::string& in) {
    std::string out;
    char buf[64];
    const char* src = in.data();
    bool more = true;
    while (more) {
        char* d = buf;
        more = f.filter(src, in.data() + in.size(), d, buf + sizeof buf, true);
        out.append(buf, d);
    }
    return out;
}

// Writes `text` to `file` through `filter`.
template <class Filter>
void write_through(const Filter& filter, const std::string& file, const std::string& text,
                   std::size_t buffer_size = vantle::iostreams::default_filter_buffer_size) {
    vantle::iostreams::filtering_ostream out;
    out.push(filter, buffer_size);
    out.push(vantle::iostreams::file_descriptor_sink(file));
    out << text;
}

// What `filter` makes of `file`, read with the stream's exceptions on.
template <class Filter>
std::string read_through(const Filter& filter, const std::string& file) {
    vantle::iostreams::filtering_istream in;
    in.push(filter);
    in.push(vantle::iostreams::file_descriptor_source(file));
    in.exceptions(std::ios::badbit);
    std::ostringstream got;
    got << in.rdbuf();
    return got.str();
}

}  // namespace iostreams_test

#endif
