// File-descriptor devices: the open-mode table, reading, writing and seeking,
// adopted descriptors and who closes them, shared state between copies.
#include <vantle/iostreams/file_descriptor.hpp>

#include "test_support.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace io = vantle::iostreams;
using iostreams_test::expect_failure;
using iostreams_test::fd_is_open;
using iostreams_test::read_file;
using iostreams_test::write_file;
using std::ios_base;

namespace {

// These tests run the devices against real files, pipes and descriptors in a temporary directory
// and compare the outcome with what the kernel reports: access flags, file content, and whether a
// descriptor number is still open. Tables drive the mode, seek and ownership cases. The last two
// tests fork a child at the other end of a pipe and fire a timer signal during the call, so that
// blocking reads and writes are interrupted.
class FileDescriptorTest : public iostreams_test::temp_dir_test {};

struct mode_case {
    const char* name;
    ios_base::openmode mode;
    const char* error;  // null: opens
    int access;         // O_RDONLY, O_WRONLY or O_RDWR
    bool append;
    bool truncates;  // an existing file's content is gone
    bool creates;    // a missing file is created
};

TEST_F(FileDescriptorTest, OpenModeTable) {
    const auto in = ios_base::in, out = ios_base::out, app = ios_base::app, trunc = ios_base::trunc,
               bin = ios_base::binary;
    // The rows up to app open and the rest are refused. Modes that differ only by a redundant
    // flag, such as out and out|trunc, are expected to behave the same.
    const mode_case cases[] = {
        {"in", in, nullptr, O_RDONLY, false, false, false},
        {"in|binary", in | bin, nullptr, O_RDONLY, false, false, false},
        {"in|out", in | out, nullptr, O_RDWR, false, false, false},
        {"in|out|trunc", in | out | trunc, nullptr, O_RDWR, false, true, true},
        {"in|app", in | app, nullptr, O_RDWR, true, false, true},
        {"in|out|app", in | out | app, nullptr, O_RDWR, true, false, true},
        {"out", out, nullptr, O_WRONLY, false, true, true},
        {"out|trunc", out | trunc, nullptr, O_WRONLY, false, true, true},
        {"out|app", out | app, nullptr, O_WRONLY, true, false, true},
        {"app", app, nullptr, O_WRONLY, true, false, true},
        {"binary", bin, "bad open mode", 0, false, false, false},
        {"none", ios_base::openmode(), "bad open mode", 0, false, false, false},
        {"in|trunc", in | trunc, "bad open mode", 0, false, false, false},
        {"trunc", trunc, "bad open mode", 0, false, false, false},
        {"out|app|trunc", out | app | trunc, "bad open mode", 0, false, false, false},
        {"in|out|app|trunc", in | out | app | trunc, "bad open mode", 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string existing = path("existing"), missing = path("missing");
        // Both files are put back for each row, because an earlier row may have truncated one and
        // created the other.
        write_file(existing, "content");
        ::unlink(missing.c_str());
        io::file_descriptor fd;
        if (c.error) {
            expect_failure([&] { fd.open(existing, c.mode); }, c.error);
            EXPECT_FALSE(fd.is_open());
            EXPECT_FALSE(iostreams_test::file_exists(missing));
            continue;
        }
        fd.open(existing, c.mode);
        ASSERT_TRUE(fd.is_open());
        int fl = ::fcntl(fd.handle(), F_GETFL);
        // The access mode is compared through the O_ACCMODE mask because O_RDONLY is 0 on Linux
        // and cannot be tested as a bit.
        EXPECT_EQ(fl & O_ACCMODE, c.access);
        EXPECT_EQ((fl & O_APPEND) != 0, c.append);
        fd.close();
        EXPECT_EQ(read_file(existing), c.truncates ? "" : "content");
        if (c.creates) {
            // Uses the constructor, so the path constructors get the same mode table as open.
            io::file_descriptor created(missing, c.mode);
            EXPECT_TRUE(iostreams_test::file_exists(missing));
        } else {
            expect_failure([&] { io::file_descriptor f(missing, c.mode); },
                           "failed opening file: No such file or directory");
        }
    }
}

TEST_F(FileDescriptorTest, SourceAndSinkRestrictTheDirection) {
    const std::string p = path("f");
    write_file(p, "abc");
    struct dir_case {
        const char* name;
        bool source;
        ios_base::openmode mode;
    };
    // Each row includes the opposite direction, or trunc for a source, and must fail even though
    // the file exists.
    const dir_case invalid[] = {
        {"source out", true, ios_base::out},
        {"source trunc", true, ios_base::trunc},
        {"source in|out", true, ios_base::in | ios_base::out},
        {"sink in", false, ios_base::in},
        {"sink in|out", false, ios_base::in | ios_base::out},
    };
    for (const auto& c : invalid) {
        SCOPED_TRACE(c.name);
        if (c.source)
            expect_failure([&] { io::file_descriptor_source s(p, c.mode); }, "invalid mode");
        else
            expect_failure([&] { io::file_descriptor_sink s(p, c.mode); }, "invalid mode");
    }
    // The direction is added to what the caller gives.
    io::file_descriptor_source src(p, ios_base::binary);
    EXPECT_EQ(::fcntl(src.handle(), F_GETFL) & O_ACCMODE, O_RDONLY);
    io::file_descriptor_sink app(p, ios_base::app);
    EXPECT_EQ(::fcntl(app.handle(), F_GETFL) & (O_ACCMODE | O_APPEND), O_WRONLY | O_APPEND);
    // The position starts at 0, so the "d" lands after "abc" only because of O_APPEND.
    app.write("d", 1);
    EXPECT_EQ(read_file(p), "abcd");
    // With no mode given a sink opens for plain output, which empties the file.
    io::file_descriptor_sink sink(p);
    EXPECT_EQ(read_file(p), "");
}

TEST_F(FileDescriptorTest, ReadReturnsMinusOneAtEndOfFile) {
    const std::string p = path("f");
    write_file(p, "hello");
    io::file_descriptor_source src(p);
    char buf[16];
    EXPECT_EQ(src.read(buf, 0), 0);  // an empty request is not the end of the file
    EXPECT_EQ(src.read(buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    // Asked twice, because the end of the file must be reported again on each further read.
    EXPECT_EQ(src.read(buf, sizeof buf), -1);
    EXPECT_EQ(src.read(buf, sizeof buf), -1);
}

TEST_F(FileDescriptorTest, WideAndTextPathsOpenTheSameFile) {
    const std::string p = path("plain");
    write_file(p, "xyz");
    // Widens the name character by character, so narrowing it again must give the same path. The
    // three devices below cover a wide string, a narrow C string and a path object.
    const std::wstring wp(p.begin(), p.end());
    char buf[8];
    io::file_descriptor_source a(wp);
    EXPECT_EQ(a.read(buf, 8), 3);
    io::file_descriptor_source b(p.c_str());
    EXPECT_EQ(b.read(buf, 8), 3);
    io::file_descriptor c(io::detail::path(wp.c_str()), ios_base::in);
    EXPECT_EQ(c.read(buf, 8), 3);
}

TEST_F(FileDescriptorTest, UnconvertibleWidePathIsRefused) {
    // The global locale is "C": a non-ASCII character has no narrow form.
    const std::string p = path("x");
    std::wstring wp(p.begin(), p.end());
    wp += L'\u00e9';
    // No such file exists, so getting EILSEQ rather than a missing-file error shows that the
    // conversion fails before the system is asked to open anything.
    expect_failure([&] { io::file_descriptor_source s(wp); },
                   std::string("failed opening file: ") + std::strerror(EILSEQ));
}

TEST_F(FileDescriptorTest, FailedCloseIsReported) {
    const int bogus = 1000;  // not an open descriptor
    // Guards the test itself: if 1000 were in use, the closes below would succeed and shut someone
    // else's descriptor.
    ASSERT_FALSE(fd_is_open(bogus));
    io::file_descriptor a(bogus, io::device_closes);
    expect_failure([&] { a.close(); }, "failed closing file: Bad file descriptor");
    // The device lets go of the number even though the close failed, so its destructor does not
    // try again.
    EXPECT_FALSE(a.is_open());
    io::file_descriptor b(bogus, io::device_closes);
    // Here the old descriptor is closed before the path is opened, so the failure stops the open.
    expect_failure([&] { b.open(path("f"), ios_base::out); }, "failed closing file: Bad file descriptor");
    io::file_descriptor c(bogus, io::device_closes);
    // Adopting works the other way round: the new number is stored and then the old one is closed.
    // caller_closes keeps standard input open when c is destroyed.
    expect_failure([&] { c.open(0, io::caller_closes); }, "failed closing file: Bad file descriptor");
    EXPECT_EQ(c.handle(), 0);  // the new descriptor is held all the same
}

TEST_F(FileDescriptorTest, AteStartsAtTheEnd) {
    const std::string p = path("f");
    write_file(p, "12345");
    io::file_descriptor fd(p, ios_base::in | ios_base::out | ios_base::ate);
    // A seek of 0 from the current position only reads it: 5 for the five bytes written.
    EXPECT_EQ(std::streamoff(fd.seek(0, ios_base::cur)), 5);
    fd.write("6", 1);
    fd.close();
    EXPECT_EQ(read_file(p), "123456");
}

TEST_F(FileDescriptorTest, SeeksUseSixtyFourBitOffsets) {
    const std::string p = path("sparse");
    io::file_descriptor fd(p, ios_base::in | ios_base::out | ios_base::trunc);
    // 2147483658, just above the largest signed 32-bit value of 2147483647, so a narrowed offset
    // would show up as a wrong or negative position.
    const io::stream_offset big = (io::stream_offset(1) << 31) + 10;  // past 2^31, and past 2^32 below
    struct seek_case {
        io::stream_offset off;
        ios_base::seekdir way;
        io::stream_offset expect;
    };
    EXPECT_EQ(std::streamoff(fd.seek(big, ios_base::beg)), big);
    // One byte at this offset makes the file big + 1 bytes long; the gap before it is a hole and
    // need not take up disk space.
    EXPECT_EQ(fd.write("x", 1), 1);
    // The rows depend on their order, since those using cur start from where the previous one
    // ended: from 2^32, going back 2^32 gives 0, and 3 more gives 3. Seeking past the end does not
    // lengthen the file.
    const seek_case cases[] = {
        {0, ios_base::end, big + 1},
        {-1, ios_base::cur, big},
        {-1, ios_base::end, big},
        {io::stream_offset(1) << 32, ios_base::beg, io::stream_offset(1) << 32},
        {-(io::stream_offset(1) << 32), ios_base::cur, 0},
        {3, ios_base::cur, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.off);
        EXPECT_EQ(std::streamoff(fd.seek(c.off, c.way)), c.expect);
    }
    fd.seek(big, ios_base::beg);
    char b = 0;
    EXPECT_EQ(fd.read(&b, 1), 1);
    EXPECT_EQ(b, 'x');
    // A negative absolute position is refused by the system, and its error text is passed on.
    expect_failure([&] { fd.seek(-1, ios_base::beg); }, "failed seeking: Invalid argument");
}

TEST_F(FileDescriptorTest, PipesCannotSeek) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    io::file_descriptor_source r(p[0], io::device_closes);
    io::file_descriptor_sink w(p[1], io::device_closes);
    // Two bytes fit in the pipe's buffer, so writing and then reading in one thread does not
    // block.
    EXPECT_EQ(w.write("ab", 2), 2);
    expect_failure([&] { r.seek(0, ios_base::cur); }, "failed seeking: Illegal seek");
    char buf[4];
    EXPECT_EQ(r.read(buf, 4), 2);
    // Once the only writing end is closed, the next read meets the end of the data and returns -1;
    // with it open, that read would wait forever.
    w.close();
    EXPECT_EQ(r.read(buf, 4), -1);
}

TEST_F(FileDescriptorTest, ErrorsCarryTheSystemText) {
    const std::string p = path("f");
    write_file(p, "abc");
    io::file_descriptor_source src(p);
    // The device has a write method, but the descriptor was opened read-only, so the refusal comes
    // from the kernel.
    expect_failure([&] { src.write("x", 1); }, "failed writing: Bad file descriptor");
    io::file_descriptor_sink sink(path("g"));
    char c;
    expect_failure([&] { sink.read(&c, 1); }, "failed reading: Bad file descriptor");
    expect_failure([&] { io::file_descriptor_source s(path("no/such")); },
                   "failed opening file: No such file or directory");
    io::file_descriptor dir;
    // A directory cannot be opened for writing, so this failure comes from the open call itself
    // and not from the mode check.
    expect_failure([&] { dir.open(dir_, ios_base::out); }, "failed opening file: Is a directory");
}

// Flag bit 0 closes on destruction or replacement, bit 1 on close().
TEST_F(FileDescriptorTest, AdoptedDescriptorFlags) {
    struct flag_case {
        int flags;
        bool closed_by_close;
        bool closed_by_destruction;
    };
    // All four combinations of the two bits, to show that each one works without the other.
    const flag_case cases[] = {{0, false, false}, {1, false, true}, {2, true, false}, {3, true, true}};
    const std::string p = path("f");
    write_file(p, "abc");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        const auto flags = static_cast<io::file_descriptor_flags>(c.flags);
        int fd = ::open(p.c_str(), O_RDONLY);
        {
            io::file_descriptor d(fd, flags);
            EXPECT_EQ(d.handle(), fd);
            // After close the device holds -1, so leaving the block closes nothing more. With
            // flags of 1 the descriptor therefore survives both steps.
            d.close();
            EXPECT_FALSE(d.is_open());
            EXPECT_EQ(d.handle(), -1);
        }
        EXPECT_EQ(fd_is_open(fd), !c.closed_by_close);
        // Closes what the device was told to leave open, so no descriptors leak from one row to
        // the next.
        if (fd_is_open(fd))
            ::close(fd);

        fd = ::open(p.c_str(), O_RDONLY);
        { io::file_descriptor d(fd, flags); }
        EXPECT_EQ(fd_is_open(fd), !c.closed_by_destruction);
        if (fd_is_open(fd))
            ::close(fd);

        // Replacement by another descriptor follows the destruction bit.
        fd = ::open(p.c_str(), O_RDONLY);
        // Opened while fd is still open, so the two numbers differ and the device sees a real
        // replacement, not a re-adoption.
        int other = ::open(p.c_str(), O_RDONLY);
        {
            io::file_descriptor d(fd, flags);
            d.open(other, io::device_closes);
            // Checked before the next open, which could reuse fd's number and make it look open
            // again.
            EXPECT_EQ(fd_is_open(fd), !c.closed_by_destruction);
            // Replacement by a path does too (the new file may get the same number).
            d.open(p, ios_base::in);
            // With flags of 0, fd stays open and the new file may take other's number. With flags
            // of 1, fd's number was freed earlier and may be taken instead, leaving other closed.
            EXPECT_TRUE(!fd_is_open(other) || d.handle() == other);
        }
        if (fd_is_open(fd))
            ::close(fd);
    }
}

TEST_F(FileDescriptorTest, ReadoptingTheHeldDescriptorKeepsItOpen) {
    const std::string p = path("f");
    write_file(p, "abc");
    int fd = ::open(p.c_str(), O_RDONLY);
    io::file_descriptor d(fd, io::device_closes);
    // Adopting the same number must not go through replacement, which would close the descriptor
    // the device is about to use. The read below shows that it still works.
    d.open(fd, io::device_closes);
    EXPECT_TRUE(fd_is_open(fd));
    char buf[4];
    EXPECT_EQ(d.read(buf, 4), 3);
    // Only the ownership flags change. The temporary copy's end drops a reference, and init then
    // drops the last one; neither may close the descriptor.
    d.open(fd, io::caller_closes);  // the caller takes it back
    { io::file_descriptor tmp(d); }
    d.init();
    EXPECT_TRUE(fd_is_open(fd));
    ::close(fd);
}

TEST_F(FileDescriptorTest, CopiesShareOneDescriptor) {
    const std::string p = path("f");
    write_file(p, "abcdef");
    io::file_descriptor_source a(p);
    io::file_descriptor_source b(a);
    io::file_descriptor c;
    // Assignment replaces c's own empty state with the shared one, so three devices now hold one
    // descriptor.
    c = b;
    EXPECT_EQ(a.handle(), b.handle());
    EXPECT_EQ(a.handle(), c.handle());
    char buf[2];
    EXPECT_EQ(a.read(buf, 2), 2);
    // a has read "ab", so b continues with "cd".
    EXPECT_EQ(b.read(buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "cd");  // one file position
    const int fd = a.handle();
    // Closing through b closes the descriptor for a and c as well, whose handles come from the
    // same state.
    b.close();
    EXPECT_FALSE(a.is_open());
    EXPECT_FALSE(c.is_open());
    EXPECT_FALSE(fd_is_open(fd));
    // init gives this device a fresh state; the copies keep theirs.
    io::file_descriptor_source d(p);
    io::file_descriptor_source e(d);
    d.init();
    EXPECT_FALSE(d.is_open());
    EXPECT_TRUE(e.is_open());
}

// Does nothing on purpose. It only has to exist, because the default action for SIGALRM ends the
// process, and a handled signal is what makes a blocked call return EINTR.
extern "C" void on_alarm(int) {}

// Sends SIGALRM every 2 ms while alive, with a handler installed without
// SA_RESTART, so blocked reads and writes return early.
class interrupting_timer {
public:
    // The handler is installed before the timer starts; a tick arriving earlier would end the
    // process.
    interrupting_timer() {
        struct sigaction sa {};
        sa.sa_handler = on_alarm;
        ::sigaction(SIGALRM, &sa, &old_);
        struct itimerval tv {};
        tv.it_interval.tv_usec = 2000;
        // it_value sets the first tick and it_interval the later ones. A zero it_value would leave
        // the timer stopped.
        tv.it_value.tv_usec = 2000;
        ::setitimer(ITIMER_REAL, &tv, nullptr);
    }
    ~interrupting_timer() {
        // The timer is stopped before the old handler returns, so that no further tick reaches the
        // default action.
        struct itimerval off {};
        ::setitimer(ITIMER_REAL, &off, nullptr);
        ::sigaction(SIGALRM, &old_, nullptr);
    }

private:
    struct sigaction old_ {};
};

TEST_F(FileDescriptorTest, InterruptedReadsAreRetried) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    // The child writes only after 30 ms, so the parent's read stays blocked across several 2 ms
    // ticks. The timer starts in the parent after the fork, so the child is not interrupted.
    pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ::close(p[0]);
        ::usleep(30000);
        ::_exit(::write(p[1], "late", 4) == 4 ? 0 : 1);
    }
    ::close(p[1]);
    io::file_descriptor_source r(p[0], io::device_closes);
    char buf[8];
    std::streamsize n = 0;
    {
        // Kept to this block so that the ticks have stopped before waitpid, which would itself
        // fail with EINTR.
        interrupting_timer timer;
        EXPECT_NO_THROW(n = r.read(buf, sizeof buf));
    }
    EXPECT_EQ(n, 4);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
}

// A write interrupted after part of the data went out must carry on with the
// rest instead of failing or reporting errno 0.
TEST_F(FileDescriptorTest, InterruptedAndShortWritesContinue) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    // 4194304 bytes, far more than a pipe holds by default, so the writer must block repeatedly
    // while the child drains it.
    const std::size_t total = 4 << 20;
    pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ::close(p[1]);
        ::usleep(20000);
        std::vector<char> buf(1 << 16);
        std::size_t got = 0;
        ssize_t n;
        bool ok = true;
        // Ends when the last writing end is closed, which is why the child closes its own copy of
        // p[1] first; otherwise it would wait on itself.
        while ((n = ::read(p[0], buf.data(), buf.size())) > 0) {
            // The expected byte depends on the total position, not on the chunk, so lost, repeated
            // or reordered data normally shifts the pattern and is noticed.
            for (ssize_t i = 0; i < n; ++i)
                ok = ok && buf[i] == static_cast<char>((got + i) % 251);
            got += static_cast<std::size_t>(n);
        }
        ::_exit(ok && got == total ? 0 : 1);
    }
    ::close(p[0]);
    std::vector<char> data(total);
    for (std::size_t i = 0; i < total; ++i)
        data[i] = static_cast<char>(i % 251);
    std::streamsize written = -1;
    {
        interrupting_timer timer;
        // Destroyed at the end of this block, which closes the writing end and lets the child
        // finish. If it lived on, waitpid below would wait forever.
        io::file_descriptor_sink w(p[1], io::device_closes);
        EXPECT_NO_THROW(written = w.write(data.data(), static_cast<std::streamsize>(total)));
    }
    EXPECT_EQ(written, static_cast<std::streamsize>(total));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child's findings come back through its exit status, since a failed expectation in the
    // child would not be recorded in the parent.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
