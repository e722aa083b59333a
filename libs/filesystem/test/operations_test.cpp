// File status and the single-file queries and updates, against real files
// in a temporary folder: every file type, missing files, and failures of
// each operation in both reporting forms.
#include <vantle/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace fs = vantle::filesystem;
namespace sys = vantle::system;

namespace {

// Deletes depth first, since rmdir needs an empty folder. lstat keeps symbolic links from being
// followed: a link to a folder is unlinked and its target left alone. A missing path is ignored.
void remove_tree(const std::string& p) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        ::chmod(p.c_str(), 0700);  // tests leave some folders locked
        if (DIR* d = ::opendir(p.c_str())) {
            while (dirent* e = ::readdir(d)) {
                std::string n = e->d_name;
                // Following "." would recurse without end and ".." would climb out of the tree;
                // other dot names are removed like the rest.
                if (n != "." && n != "..")
                    remove_tree(p + "/" + n);
            }
            ::closedir(d);
        }
        ::rmdir(p.c_str());
    } else {
        ::unlink(p.c_str());
    }
}

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty TMPDIR counts as unset.
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/vantle-fs-XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs the string's own writable
        // buffer.
        ASSERT_NE(::mkdtemp(&templ[0]), nullptr) << std::strerror(errno);
        // Traversable by the unprivileged child of the permission tests.
        ::chmod(templ.c_str(), 0755);
        // Set only once the folder exists. TearDown runs even after a fatal failure in SetUp;
        // root_ is then empty, lstat of "" fails and remove_tree deletes nothing.
        root_ = templ;
        char cwd[PATH_MAX];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        saved_cwd_ = cwd;
    }
    void TearDown() override {
        // Leaves the tree before deleting it, as a test may have changed into it, and restores the
        // process-wide current folder for the tests that follow.
        EXPECT_EQ(::chdir(saved_cwd_.c_str()), 0);
        remove_tree(root_);
    }

    std::string at(const std::string& name) const { return root_ + "/" + name; }

    // Creates or truncates a file and returns its full path. The mode given to open is reduced by
    // the umask, so chmod afterwards sets the exact bits. Mode 0 works as well, because the
    // content goes through a descriptor that is already open.
    std::string write_file(const std::string& name, const std::string& content = "", mode_t mode = 0644) {
        std::string p = at(name);
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
        EXPECT_GE(fd, 0) << p << ": " << std::strerror(errno);
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
            ::close(fd);
            ::chmod(p.c_str(), mode);
        }
        return p;
    }
    // Makes a single level, so parents have to be made first. As in write_file, chmod sets the
    // final mode independently of the umask.
    std::string make_dir(const std::string& name, mode_t mode = 0755) {
        std::string p = at(name);
        EXPECT_EQ(::mkdir(p.c_str(), 0700), 0) << p;
        ::chmod(p.c_str(), mode);
        return p;
    }
    // The target is stored as written and need not exist. A relative one resolves from the folder
    // holding the link, so "file" means the entry beside it.
    std::string make_symlink(const std::string& target, const std::string& name) {
        std::string p = at(name);
        EXPECT_EQ(::symlink(target.c_str(), p.c_str()), 0) << p;
        return p;
    }
    std::string make_fifo(const std::string& name) {
        std::string p = at(name);
        EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0) << p;
        return p;
    }
    std::string make_socket(const std::string& name) {
        // Bound by a relative name: socket addresses are limited to about 100 bytes.
        std::string p = at(name);
        // The current folder belongs to the whole process, so it is switched only for the bind and
        // put back below.
        EXPECT_EQ(::chdir(root_.c_str()), 0);
        int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_GE(s, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The address starts zeroed and at most size - 1 characters are copied, so the name stays
        // terminated.
        std::strncpy(addr.sun_path, name.c_str(), sizeof addr.sun_path - 1);
        // bind creates the socket file, which outlives the descriptor closed next.
        EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
        ::close(s);
        EXPECT_EQ(::chdir(saved_cwd_.c_str()), 0);
        return p;
    }

    std::string root_;
    std::string saved_cwd_;
};

// Runs f and returns the message of the filesystem_error it throws. Other exception types pass
// through to the test framework. The placeholder returned when nothing is thrown matches none of
// the expected operation prefixes, so a missing throw fails the comparison.
std::string what_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const fs::filesystem_error& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// Runs body in a child (as an unprivileged user when this process is root)
// with a time limit; returns what the body reported, or why it did not run.
std::string in_child(const std::function<std::string()>& body, bool unprivileged, unsigned seconds = 10) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return "pipe failed";
    // The child has its own copy of memory, so expectations recorded there would not reach the
    // parent. That is why body returns text, which travels back through the pipe.
    pid_t pid = ::fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(seconds);
        std::string result;
        if (unprivileged && ::geteuid() == 0) {
            // The order matters: once setuid has given up root, the process may no longer change
            // its groups.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                result = "could not drop privileges";
        }
        // Checks the outcome as well as the calls. An earlier failure text is kept, and body runs
        // only while result is still empty.
        if (result.empty() && unprivileged && ::geteuid() == 0)
            result = "still privileged";
        if (result.empty())
            result = body();
        // The child then leaves through _exit instead of returning into the test, where it would
        // go on to tear down the folder the parent still uses.
        ssize_t w = ::write(fds[1], result.data(), result.size());
        (void)w;
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent has just closed its own write end; with that open, read would never see the end
    // of the stream.
    std::string out;
    char buf[256];
    ssize_t n;
    // Drains the pipe before waiting, so a child whose report is larger than the pipe's capacity
    // can finish writing instead of blocking for ever.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An expired time limit arrives here: the default action of SIGALRM kills the child, which on
    // Linux reads "child killed by signal 14". Whatever was written before that is kept in the
    // text.
    if (WIFSIGNALED(status))
        return "child killed by signal " + std::to_string(WTERMSIG(status)) + " after: " + out;
    return out;
}

}  // namespace

using Status = TempDir;

TEST_F(Status, EveryFileType) {
    // 0640 and 0750 are read back as permission bits at the end of the test.
    const std::string file = write_file("file", "abc", 0640);
    const std::string dir = make_dir("dir", 0750);
    const std::string link = make_symlink("file", "link");
    const std::string dangling = make_symlink("nowhere", "dangling");
    const std::string dir_link = make_symlink("dir", "dir_link");
    const std::string fifo = make_fifo("fifo");
    const std::string sock = make_socket("sock");
    struct row {
        std::string p;
        fs::file_type status;
        fs::file_type symlink_status;
        int error;  // of status with an error code
    };
    // ENOENT and ENOTDIR both count as not found, the latter when a regular file stands where a
    // folder is needed. The dangling link shows the split: status follows it and finds nothing,
    // symlink_status sees the link itself.
    const row rows[] = {
        {file, fs::ft_regular, fs::ft_regular, 0},
        {dir, fs::ft_directory, fs::ft_directory, 0},
        {link, fs::ft_regular, fs::ft_symlink, 0},
        {dir_link, fs::ft_directory, fs::ft_symlink, 0},
        {dangling, fs::ft_not_found, fs::ft_symlink, ENOENT},
        {fifo, fs::ft_fifo, fs::ft_fifo, 0},
        {sock, fs::ft_socket, fs::ft_socket, 0},
        {"/dev/null", fs::ft_character, fs::ft_character, 0},
        {at("missing"), fs::ft_not_found, fs::ft_not_found, ENOENT},
        {file + "/below", fs::ft_not_found, fs::ft_not_found, ENOTDIR},
        {"", fs::ft_not_found, fs::ft_not_found, ENOENT},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.p);
        sys::error_code ec(EIO, sys::system_category());  // must be overwritten
        // With an error code a missing file gives both ft_not_found and the errno; the throwing
        // form used below returns the same type without throwing.
        fs::file_status s = fs::status(r.p, ec);
        EXPECT_EQ(s.type(), r.status);
        EXPECT_EQ(ec.value(), r.error);
        if (r.error) {
            EXPECT_STREQ(ec.category().name(), "system");
        }
        EXPECT_EQ(fs::status(r.p).type(), r.status);  // not found is no error here
        EXPECT_EQ(fs::symlink_status(r.p).type(), r.symlink_status);
        // exists follows links, so it is false for the dangling one although the link itself is
        // there.
        EXPECT_EQ(fs::exists(r.p), r.status != fs::ft_not_found);
        EXPECT_EQ(fs::is_regular_file(r.p), r.status == fs::ft_regular);
        EXPECT_EQ(fs::is_directory(r.p), r.status == fs::ft_directory);
        EXPECT_EQ(fs::is_symlink(r.p), r.symlink_status == fs::ft_symlink);
        EXPECT_EQ(fs::is_fifo(r.p), r.status == fs::ft_fifo);
        EXPECT_EQ(fs::is_socket(r.p), r.status == fs::ft_socket);
        EXPECT_EQ(fs::is_character_file(r.p), r.status == fs::ft_character);
        // No row supplies a block device; that term only completes the condition.
        EXPECT_EQ(fs::is_other(r.p), r.status == fs::ft_fifo || r.status == fs::ft_socket ||
                                         r.status == fs::ft_character || r.status == fs::ft_block);
        if (r.status == fs::ft_not_found) {
            EXPECT_EQ(s.permissions(), fs::no_perms);
        }
    }
    // 0640 is read and write for the owner (0600) plus read for the group (0040).
    EXPECT_EQ(fs::status(file).permissions(), fs::owner_read | fs::owner_write | fs::group_read);
    EXPECT_EQ(fs::status(dir).permissions(), fs::owner_all | fs::group_read | fs::group_exe);
    // Linux reports mode 0777 for a symbolic link, whatever its target allows: the target here is
    // 0640.
    EXPECT_EQ(fs::symlink_status(link).permissions(), fs::all_all);
}

TEST_F(Status, OtherFailuresAreErrors) {
    // Two links naming each other: resolving either one never reaches a file, so the system gives
    // up with ELOOP.
    make_symlink("loop_b", "loop_a");
    make_symlink("loop_a", "loop_b");
    // One character more than a single name may have; the limit applies to each component,
    // separately from the total path length.
    const std::string long_name = at(std::string(NAME_MAX + 1, 'n'));
    struct row {
        std::string p;
        int error;
        bool follows;  // symlink_status does not meet the loop
    };
    const row rows[] = {{at("loop_a"), ELOOP, true}, {long_name, ENAMETOOLONG, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.p);
        sys::error_code ec;
        fs::file_status s = fs::status(r.p, ec);
        // Unlike a missing file, these failures leave the type undetermined, so the type is
        // ft_status_failed and the throwing form does throw.
        EXPECT_EQ(s.type(), fs::ft_status_failed);
        EXPECT_EQ(s.permissions(), fs::perms_unknown);
        EXPECT_EQ(ec.value(), r.error);
        EXPECT_EQ(what_of([&] { fs::status(r.p); }), std::string("vantle::filesystem::status: ") +
                                                         std::strerror(r.error) +
                                                         " [system:" + std::to_string(r.error) + "]: \"" + r.p + "\"");
        if (!r.follows) {
            // rfind with start position 0 can match only at the beginning, so a result of 0 means
            // "starts with". The other tests use the same idiom.
            EXPECT_EQ(what_of([&] { fs::symlink_status(r.p); }).rfind("vantle::filesystem::symlink_status: ", 0), 0u);
        }
    }
}

TEST_F(Status, PermissionDeniedUnprivileged) {
    // The files are all made before in_child, while the process still has its full rights; the
    // child only inspects them.
    const std::string locked = make_dir("locked", 0);
    write_file("unreadable", "x", 0);
    const std::string inside = locked + "/x";
    const std::string unreadable = at("unreadable");
    // The child must not own this file. Run as root, the test makes one that root owns; otherwise
    // /dev/null, which normally belongs to root, serves.
    const std::string owned_by_other = ::geteuid() == 0 ? write_file("root_owned", "x", 0644) : "/dev/null";
    std::string result = in_child(
        [&]() -> std::string {
            std::string out;
            sys::error_code ec;
            fs::file_status s = fs::status(inside, ec);
            // Reading a file's attributes needs search permission on its folder, which mode 0
            // denies, so the outcome is a failure and not ft_not_found.
            if (s.type() != fs::ft_status_failed || ec.value() != EACCES)
                out += "status of a file in a locked folder: " + ec.to_string() + "\n";
            if (what_of([&] { fs::status(inside); }).rfind("vantle::filesystem::status: ", 0) != 0)
                out += "status did not throw\n";
            if (fs::is_empty(unreadable, ec) || ec.value() != EACCES)
                out += "is_empty of an unreadable file: " + ec.to_string() + "\n";
            fs::permissions(owned_by_other, fs::perms_add | fs::others_read, ec);
            // The root_owned file already has others_read from 0644, so EPERM shows that the
            // change is attempted even when it would alter nothing. A refused mode change is in
            // the generic category, whereas a failed lookup of the file is in the system one.
            if (ec.value() != EPERM || ec.category() != sys::generic_category())
                out += "chmod of another user's file: " + ec.to_string() + "\n";
            return out;
        },
        true);
    // An empty report means that each check passed; problems in starting the child would show up
    // here too.
    EXPECT_EQ(result, "");
}

using Queries = TempDir;

TEST_F(Queries, FileSize) {
    const std::string file = write_file("five", "12345");
    const std::string dir = make_dir("dir");
    EXPECT_EQ(fs::file_size(file), 5u);
    struct row {
        std::string p;
        int error;
    };
    // Size is defined for regular files only: folders and devices give ENOSYS, and failures return
    // the largest uintmax_t.
    const row rows[] = {{dir, ENOSYS}, {at("missing"), ENOENT}, {"/dev/null", ENOSYS}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.p);
        sys::error_code ec;
        EXPECT_EQ(fs::file_size(r.p, ec), static_cast<std::uintmax_t>(-1));
        EXPECT_EQ(ec.value(), r.error);
        EXPECT_STREQ(ec.category().name(), "system");
    }
    const std::string missing = at("missing");
    EXPECT_EQ(what_of([&] { fs::file_size(missing); }), std::string("vantle::filesystem::file_size: ") +
                                                            std::strerror(ENOENT) + " [system:2]: \"" + missing + "\"");
}

TEST_F(Queries, FileSizeBeyond32Bits) {
    const std::string file = write_file("sparse");
    // 5 * 2^30 + 7 is 5368709127. Cut to 32 bits it would be 1073741831, so a narrowed size cannot
    // pass by chance.
    const off_t big = (off_t(5) << 30) + 7;
    // truncate extends the file without writing data, so on file systems with sparse files the
    // size costs almost no space.
    ASSERT_EQ(::truncate(file.c_str(), big), 0) << std::strerror(errno);
    EXPECT_EQ(fs::file_size(file), static_cast<std::uintmax_t>(big));
}

TEST_F(Queries, HardLinkCount) {
    const std::string file = write_file("f");
    EXPECT_EQ(fs::hard_link_count(file), 1u);
    // A second name for the same file raises the count seen through the first from 1 to 2.
    ASSERT_EQ(::link(file.c_str(), at("g").c_str()), 0);
    EXPECT_EQ(fs::hard_link_count(file), 2u);
    sys::error_code ec;
    EXPECT_EQ(fs::hard_link_count(at("missing"), ec), static_cast<std::uintmax_t>(-1));
    EXPECT_EQ(ec.value(), ENOENT);
}

TEST_F(Queries, LastWriteTime) {
    const std::string file = write_file("f");
    // Access time set apart first, to see that setting the write time keeps it.
    struct timespec times[2] = {{12345, 0}, {12345, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    // 4102444800 exceeds 2147483647, the signed 32-bit maximum, and -86400 is one day before the
    // epoch, so negative times have to survive the round trip.
    const std::time_t stamps[] = {0, 1000000000, std::time_t(4102444800LL) /* beyond 32 bits */, -86400};
    for (std::time_t t : stamps) {
        SCOPED_TRACE(t);
        fs::last_write_time(file, t);
        EXPECT_EQ(fs::last_write_time(file), t);
        struct stat st;
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // Setting the write time goes through a call that takes both times, so the access time has
        // to be carried over explicitly.
        EXPECT_EQ(st.st_atim.tv_sec, 12345);
        EXPECT_EQ(st.st_mtim.tv_nsec, 0);
    }
    sys::error_code ec;
    // Failure is the smallest time_t, because small negative values such as -1 are valid times.
    EXPECT_EQ(fs::last_write_time(at("missing"), ec), std::numeric_limits<std::time_t>::min());
    EXPECT_EQ(ec.value(), ENOENT);
    fs::last_write_time(at("missing"), 5, ec);
    EXPECT_EQ(ec.value(), ENOENT);
    EXPECT_EQ(what_of([&] { fs::last_write_time(at("missing"), 5); }).rfind("vantle::filesystem::last_write_time: ", 0),
              0u);
}

TEST_F(Queries, CreationTimeIsNotSupported) {
    const std::string file = write_file("f");
    sys::error_code ec;
    // The file exists, so ENOSYS reports the missing feature and not a missing file.
    EXPECT_EQ(fs::creation_time(file, ec), std::numeric_limits<std::time_t>::min());
    EXPECT_EQ(ec.value(), ENOSYS);
    EXPECT_EQ(what_of([&] { fs::creation_time(file); }).rfind("vantle::filesystem::creation_time: ", 0), 0u);
}

TEST_F(Queries, EquivalentBothGenerations) {
    const std::string a = write_file("a");
    const std::string b = write_file("b");
    ASSERT_EQ(::link(a.c_str(), at("a_hard").c_str()), 0);
    const std::string a_link = make_symlink("a", "a_link");
    const std::string missing = at("missing");
    struct row {
        std::string p1;
        std::string p2;
        bool result;
        int v3_error;
        int v4_error;
    };
    // With one path missing, generation 3 answers a plain false while generation 4 also reports
    // ENOENT; with both missing, the two report an error.
    const row rows[] = {
        {a, a, true, 0, 0},
        {a, at("a_hard"), true, 0, 0},
        {a, a_link, true, 0, 0},
        {a, b, false, 0, 0},
        {a, missing, false, 0, ENOENT},
        {missing, a, false, 0, ENOENT},
        {missing, missing, false, ENOENT, ENOENT},
        // Both failing for different reasons: generation 3 reports the errno of
        // its second call (the one for p1), generation 4 that of its first (p1).
        {a + "/below", missing, false, ENOTDIR, ENOTDIR},
        {missing, a + "/below", false, ENOENT, ENOENT},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.p1 + " vs " + r.p2);
        sys::error_code ec;
        // Both generations are called directly, so one build covers them; the public function
        // below is expected to match generation 4.
        EXPECT_EQ(fs::detail::equivalent_v3(r.p1, r.p2, &ec), r.result);
        EXPECT_EQ(ec.value(), r.v3_error);
        EXPECT_EQ(fs::detail::equivalent_v4(r.p1, r.p2, &ec), r.result);
        EXPECT_EQ(ec.value(), r.v4_error);
        EXPECT_EQ(fs::equivalent(r.p1, r.p2, ec), r.result);
        EXPECT_EQ(ec.value(), r.v4_error);
    }
    // The message names both paths in argument order, although only the second one is at fault.
    EXPECT_EQ(what_of([&] { fs::equivalent(a, missing); }), std::string("vantle::filesystem::equivalent: ") +
                                                                std::strerror(ENOENT) + " [system:2]: \"" + a +
                                                                "\", \"" + missing + "\"");
}

TEST_F(Queries, IsEmpty) {
    const std::string empty_dir = make_dir("empty");
    const std::string full_dir = make_dir("full");
    write_file("full/x");
    const std::string hidden_dir = make_dir("hidden");
    // A name starting with a dot is content like any other; only "." and ".." may be ignored when
    // deciding that a folder is empty.
    write_file("hidden/.x");
    const std::string empty_file = write_file("e");
    const std::string file = write_file("f", "x");
    const std::string link_to_empty = make_symlink("empty", "link");
    struct row {
        std::string p;
        bool result;
        int error;
    };
    // A failure also returns false, so only the error code tells /dev/null or a missing file from
    // something that has content.
    const row rows[] = {
        {empty_dir, true, 0}, {full_dir, false, 0},     {hidden_dir, false, 0},       {empty_file, true, 0},
        {file, false, 0},     {link_to_empty, true, 0}, {"/dev/null", false, ENOSYS}, {at("missing"), false, ENOENT},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.p);
        sys::error_code ec;
        EXPECT_EQ(fs::is_empty(r.p, ec), r.result);
        EXPECT_EQ(ec.value(), r.error);
        if (!r.error) {
            EXPECT_EQ(fs::is_empty(r.p), r.result);
        } else {
            EXPECT_EQ(what_of([&] { fs::is_empty(r.p); }).rfind("vantle::filesystem::is_empty: ", 0), 0u);
        }
    }
}

TEST_F(Queries, IsEmptyOfFifoDoesNotWaitForAWriter) {
    const std::string fifo = make_fifo("fifo");
    // Opening a FIFO for reading normally blocks until a writer appears. If is_empty did that, the
    // alarm would end the child after 5 seconds and its signal text would fail the comparison,
    // instead of the whole run hanging.
    std::string result = in_child(
        [&]() -> std::string {
            sys::error_code ec;
            bool r = fs::is_empty(fifo, ec);
            return r || ec.value() != ENOSYS ? "unexpected: " + ec.to_string() : "";
        },
        false, 5);
    EXPECT_EQ(result, "");
}

TEST_F(Queries, IsEmptyOfTerminalDoesNotTakeIt) {
    // O_NOCTTY keeps the test process itself from acquiring the terminal.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminals here";
    // Copied at once, as ptsname returns a buffer that later calls may overwrite.
    const std::string slave = ::ptsname(master);
    std::string result = in_child(
        [&]() -> std::string {
            // A session leader without a terminal would acquire one it opens.
            if (::setsid() < 0)
                return "setsid failed";
            sys::error_code ec;
            fs::is_empty(slave, ec);
            if (ec.value() != ENOSYS)
                return "unexpected: " + ec.to_string();
            // After setsid the child has no controlling terminal, and /dev/tty opens only for a
            // process that has one. Success here therefore means that is_empty acquired the
            // terminal when it opened it.
            int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
            if (tty >= 0)
                return "the terminal became the controlling terminal";
            return "";
        },
        false, 5);
    ::close(master);
    EXPECT_EQ(result, "");
}

TEST_F(Queries, Space) {
    fs::space_info s = fs::space(root_);
    EXPECT_NE(s.capacity, static_cast<std::uintmax_t>(-1));
    EXPECT_GT(s.capacity, 0u);
    EXPECT_LE(s.free, s.capacity);
    // Available is what an unprivileged user may use; it can be lower than free because file
    // systems may reserve blocks for root.
    EXPECT_LE(s.available, s.free);
    sys::error_code ec;
    s = fs::space(at("missing"), ec);
    EXPECT_EQ(ec.value(), ENOENT);
    // On failure all three members are set to the largest value, so none can be taken for a real
    // amount.
    EXPECT_EQ(s.capacity, static_cast<std::uintmax_t>(-1));
    EXPECT_EQ(s.free, static_cast<std::uintmax_t>(-1));
    EXPECT_EQ(s.available, static_cast<std::uintmax_t>(-1));
}

using Permissions = TempDir;

TEST_F(Permissions, SetAddRemove) {
    const std::string file = write_file("f", "", 0600);
    struct row {
        fs::perms request;
        fs::perms expected;
    };
    // The rows build on each other, so their order matters: 0600 becomes 0640, adding 0004 gives
    // 0644, removing 0040 gives 0604. Without add or remove the request replaces the mode, which
    // is how 02700 drops the bits for others.
    const row rows[] = {
        {fs::owner_read | fs::owner_write | fs::group_read, fs::perms(0640)},
        {fs::perms_add | fs::others_read, fs::perms(0644)},
        {fs::perms_remove | fs::group_read, fs::perms(0604)},
        {fs::perms_add | fs::perms_remove | fs::all_all, fs::perms(0604)},  // both: nothing done
        {fs::set_gid_on_exe | fs::owner_all, fs::perms(02700)},
        {fs::perms_no_follow | fs::perms(0600), fs::perms(0600)},  // not a link: applied
    };
    for (const row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.request));
        // A stale failure in a reused code must not survive a call that succeeds.
        sys::error_code ec(EIO, sys::system_category());
        fs::permissions(file, r.request, ec);
        EXPECT_FALSE(ec) << ec.to_string();
        EXPECT_EQ(fs::status(file).permissions(), r.expected);
    }
}

TEST_F(Permissions, Failures) {
    sys::error_code ec;
    fs::permissions(at("missing"), fs::owner_all, ec);
    EXPECT_EQ(ec.value(), ENOENT);
    // The missing file is reported in the system category, unlike the refused changes in the
    // neighbouring tests.
    EXPECT_STREQ(ec.category().name(), "system");
    const std::string missing = at("missing");
    EXPECT_EQ(
        what_of([&] { fs::permissions(missing, fs::owner_all); }),
        std::string("vantle::filesystem::permissions: ") + std::strerror(ENOENT) + " [system:2]: \"" + missing + "\"");
}

TEST_F(Permissions, NoFollowLeavesTheTargetAlone) {
    const std::string target = write_file("target", "", 0600);
    const std::string link = make_symlink("target", "link");
    // Each request would visibly change the 0600 target if the link were followed: to 0777, 0604
    // and 0400. The check of the target after each call relies on that.
    const fs::perms requests[] = {fs::perms_no_follow | fs::all_all,
                                  fs::perms_no_follow | fs::perms_add | fs::others_read,
                                  fs::perms_no_follow | fs::perms_remove | fs::owner_write};
    for (fs::perms request : requests) {
        SCOPED_TRACE(static_cast<int>(request));
        sys::error_code ec;
        fs::permissions(link, request, ec);
        EXPECT_EQ(ec.value(), EOPNOTSUPP);
        EXPECT_STREQ(ec.category().name(), "generic");
        EXPECT_EQ(fs::status(target).permissions(), fs::perms(0600));
    }
    // Following the link changes the target.
    fs::permissions(link, fs::perms(0640));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
}

using CurrentPath = TempDir;

TEST_F(CurrentPath, GetAndSet) {
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(fs::current_path().string(), cwd);
    const std::string dir = make_dir("d");
    fs::current_path(dir);
    char real[PATH_MAX];
    // The system reports the current folder with symbolic links resolved, and the temporary folder
    // may itself be reached through one, so the expected value is resolved too.
    ASSERT_NE(::realpath(dir.c_str(), real), nullptr);
    EXPECT_EQ(fs::current_path().string(), real);

    sys::error_code ec;
    fs::current_path(at("missing"), ec);
    EXPECT_EQ(ec.value(), ENOENT);
    // A failed change must leave the process where it was.
    EXPECT_EQ(fs::current_path().string(), real);
    EXPECT_EQ(what_of([&] { fs::current_path(at("missing")); }).rfind("vantle::filesystem::current_path: ", 0), 0u);

    // The first reading need only be non-empty. Changing folder before the second one shows that
    // the value does not follow the current folder.
    const fs::path initial = fs::initial_path();
    EXPECT_FALSE(initial.empty());
    fs::current_path(saved_cwd_);
    EXPECT_EQ(fs::initial_path(ec), initial);  // stored once
    EXPECT_FALSE(ec);
}

TEST_F(CurrentPath, LongerThanTheLocalBuffer) {
    std::string rel;
    // Eight names of 200 characters and seven separators make 1607 characters: past 1024, yet
    // under Linux's 4096 limit, with each name within the 255 allowed.
    const std::string part(200, 'd');
    for (int i = 0; i < 8; ++i) {
        rel += (i ? "/" : "") + part;
        // Called for each prefix in turn, as make_dir creates one level at a time.
        make_dir(rel);
    }
    ASSERT_EQ(::chdir(at(rel).c_str()), 0);
    fs::path got = fs::current_path();
    char real[PATH_MAX];
    ASSERT_NE(::realpath(".", real), nullptr);
    // Guards the test itself: a shorter path would no longer exercise the case.
    EXPECT_GT(got.size(), 1024u);
    EXPECT_EQ(got.string(), real);
}

using ReadSymlink = TempDir;

TEST_F(ReadSymlink, TargetsOfEveryLength) {
    // The lengths surround 1024 and include its double. readlink does not report truncation, so a
    // result that exactly fills the buffer cannot be told from a cut one and needs a larger buffer
    // to settle it.
    const std::size_t lengths[] = {1, 100, 1023, 1024, 1025, 2048, 4000};
    for (std::size_t len : lengths) {
        SCOPED_TRACE(len);
        std::string target;
        // Every hundredth character is a slash, which keeps each component at 99 characters.
        // Lengths 100 and 4000 therefore end in a slash, which has to come back unchanged.
        while (target.size() < len)
            target += target.size() % 100 == 99 ? '/' : 't';
        const std::string name = "l" + std::to_string(len);
        make_symlink(target, name);
        EXPECT_EQ(fs::read_symlink(at(name)).string(), target);
    }
    const std::string file = write_file("plain");
    struct row {
        std::string p;
        int error;
    };
    // A file that exists but is not a link gives EINVAL, which keeps it apart from a missing one.
    const row rows[] = {{file, EINVAL}, {at("missing"), ENOENT}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.p);
        sys::error_code ec;
        EXPECT_TRUE(fs::read_symlink(r.p, ec).empty());
        EXPECT_EQ(ec.value(), r.error);
        EXPECT_EQ(what_of([&] { fs::read_symlink(r.p); }).rfind("vantle::filesystem::read_symlink: ", 0), 0u);
    }
}

// Needs no temporary folder: it pins the library's own answer, while FileSizeBeyond32Bits measures
// a real file.
TEST(LargeFiles, Supported) {
    EXPECT_TRUE(fs::detail::possible_large_file_size_support());
}
