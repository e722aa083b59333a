// Test helpers for trees built in a temporary folder: the fixture (which also
// checks that no descriptor is left open), forked children that may drop
// privileges, and running an external tool as an oracle.
#ifndef VANTLE_FILESYSTEM_TEST_TEMP_TREE_HPP
#define VANTLE_FILESYSTEM_TEST_TEMP_TREE_HPP

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace temp_tree {

inline void remove_tree(const std::string& p) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        ::chmod(p.c_str(), 0700);  // tests leave some folders locked
        if (DIR* d = ::opendir(p.c_str())) {
            std::vector<std::string> names;
            while (dirent* e = ::readdir(d)) {
                std::string n = e->d_name;
                if (n != "." && n != "..")
                    names.push_back(n);
            }
            ::closedir(d);
            for (const std::string& n : names)
                remove_tree(p + "/" + n);
        }
        ::rmdir(p.c_str());
    } else {
        ::unlink(p.c_str());
    }
}

inline int open_descriptor_count() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        ::closedir(d);
    }
    return n - 1;  // the one reading the folder
}

inline bool tool_available(const char* name) {
    const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Output of a shell command, split at NUL (or newline) bytes; status in *rc.
inline std::vector<std::string> run_tool(const std::string& cmd, char sep = '\0', int* rc = nullptr) {
    std::vector<std::string> out;
    FILE* f = ::popen(cmd.c_str(), "r");
    if (!f)
        return out;
    std::string cur;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (static_cast<char>(c) == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(static_cast<char>(c));
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    const int status = ::pclose(f);
    if (rc)
        *rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

inline std::string shell_quote(const std::string& s) {
    std::string r = "'";
    for (char c : s) {
        if (c == '\'')
            r += "'\\''";
        else
            r += c;
    }
    return r + "'";
}

// Runs body in a child (as an unprivileged user when this process is root)
// with a time limit; returns what the body reported, or why it did not run.
inline std::string in_child(const std::function<std::string()>& body, bool unprivileged, unsigned seconds = 20) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return "pipe failed";
    const pid_t pid = ::fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(seconds);
        std::string result;
        if (unprivileged && ::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                result = "could not drop privileges";
            else if (::geteuid() == 0)
                result = "still privileged";
        }
        if (result.empty())
            result = body();
        const ssize_t w = ::write(fds[1], result.data(), result.size());
        (void)w;
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        return "child killed by signal " + std::to_string(WTERMSIG(status)) + " after: " + out;
    return out;
}

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it;
// every test must leave as many descriptors open as it found.
class TempTree : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/vantle-fs-tree-XXXXXX";
        ASSERT_NE(::mkdtemp(&templ[0]), nullptr) << std::strerror(errno);
        // Traversable by the unprivileged child of the permission tests.
        ::chmod(templ.c_str(), 0755);
        char real[PATH_MAX];
        ASSERT_NE(::realpath(templ.c_str(), real), nullptr);
        root_ = real;
        char cwd[PATH_MAX];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        saved_cwd_ = cwd;
        fds_before_ = open_descriptor_count();
    }
    void TearDown() override {
        EXPECT_EQ(open_descriptor_count(), fds_before_) << "descriptors left open";
        EXPECT_EQ(::chdir(saved_cwd_.c_str()), 0);
        remove_tree(root_);
    }

    std::string at(const std::string& name) const { return root_ + "/" + name; }

    std::string file(const std::string& name, const std::string& content = "") {
        const std::string p = at(name);
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0) << p << ": " << std::strerror(errno);
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
            ::close(fd);
        }
        return p;
    }
    std::string dir(const std::string& name, mode_t mode = 0755) {
        const std::string p = at(name);
        EXPECT_EQ(::mkdir(p.c_str(), 0755), 0) << p << ": " << std::strerror(errno);
        ::chmod(p.c_str(), mode);
        return p;
    }
    std::string link(const std::string& target, const std::string& name) {
        const std::string p = at(name);
        EXPECT_EQ(::symlink(target.c_str(), p.c_str()), 0) << p << ": " << std::strerror(errno);
        return p;
    }
    std::string fifo(const std::string& name) {
        const std::string p = at(name);
        EXPECT_EQ(::mkfifo(p.c_str(), 0644), 0) << p;
        return p;
    }

    std::string root_;
    std::string saved_cwd_;
    int fds_before_ = 0;
};

}  // namespace temp_tree

#endif
