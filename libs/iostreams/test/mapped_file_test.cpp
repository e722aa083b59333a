// Memory-mapped files: parameter checks, each map mode, offsets and lengths,
// creation, resizing, the hint, closing and sharing between copies.
#include <vantle/iostreams/mapped_file.hpp>

#include "test_support.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace io = vantle::iostreams;
using iostreams_test::expect_failure;
using iostreams_test::file_exists;
using iostreams_test::read_file;
using iostreams_test::write_file;
using std::ios_base;

namespace {

class MappedFileTest : public iostreams_test::temp_dir_test {
protected:
    // Mapping offsets must be multiples of this value, so the tests compute their sizes from it
    // instead of assuming 4096.
    std::size_t page() const { return static_cast<std::size_t>(io::mapped_file_source::alignment()); }
    // Three pages: page i filled with 'a' + i.
    std::string three_pages() {
        // Every call writes the same path again, so a test can call it twice to restore the
        // contents, once earlier mappings of the file are closed. With 4096-byte pages the file
        // has 12288 bytes.
        std::string s;
        for (int i = 0; i < 3; ++i)
            s.append(page(), static_cast<char>('a' + i));
        write_file(path("pages"), s);
        return path("pages");
    }
};

TEST_F(MappedFileTest, AlignmentIsThePageSize) {
    EXPECT_EQ(io::mapped_file_source::alignment(), ::sysconf(_SC_PAGESIZE));
}

// These are refused before the file is looked at: a missing file stays
// missing, and the error flag is untouched.
TEST_F(MappedFileTest, ParameterErrorsComeFirst) {
    // flags is a plain int so that the table can hold values outside the enumeration; the loop
    // casts it.
    struct param_case {
        const char* name;
        int flags;
        ios_base::openmode mode;
        io::stream_offset offset;
        io::stream_offset new_file_size;
        const char* error;
    };
    // Each row breaks one rule and leaves the other parameters acceptable. Most ask for a new size
    // of 4096, so a check made too late would show up as a created file.
    const param_case cases[] = {
        {"mode and flags", io::map_readwrite, ios_base::out, 0, 4096,
         "at most one of 'mode' and 'flags' may be specified"},
        {"flags 3", 3, ios_base::openmode(), 0, 4096, "invalid flags"},
        {"flags 8", 8, ios_base::openmode(), 0, 4096, "invalid flags"},
        {"flags -1", -1, ios_base::openmode(), 0, 4096, "invalid flags"},
        {"negative offset", io::map_readwrite, ios_base::openmode(), -4096, 4096, "invalid offset"},
        {"negative size", io::map_readwrite, ios_base::openmode(), 0, -1, "invalid new file size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        io::mapped_file_params p(path("new"));
        p.flags = static_cast<io::mapmode>(c.flags);
        p.mode = c.mode;
        p.offset = c.offset;
        p.new_file_size = c.new_file_size;
        io::mapped_file_source m;
        expect_failure([&] { m.open(p); }, c.error);
        EXPECT_FALSE(file_exists(path("new")));
        EXPECT_FALSE(m.is_open());
        // The conversion to bool reports the error flag and not whether a file is open, so it is
        // true here although is_open() is false.
        EXPECT_TRUE(static_cast<bool>(m));
    }
}

TEST_F(MappedFileTest, OpenFailuresSetTheErrorFlag) {
    io::mapped_file_source m;
    // The message is the library's own text followed by the system's text for errno, here ENOENT.
    expect_failure([&] { m.open(path("missing")); }, "failed opening file: No such file or directory");
    EXPECT_TRUE(!m);
    EXPECT_FALSE(static_cast<bool>(m));
    EXPECT_FALSE(m.is_open());

    io::mapped_file_params wide(std::wstring(L"/tmp/x"));
    expect_failure([&] { m.open(wide); }, "wide path not supported here: Invalid argument");
    EXPECT_TRUE(!m);

    write_file(path("empty"), "");
    // The file opens, but its length is 0, and mmap refuses a zero-length mapping with EINVAL.
    expect_failure([&] { m.open(path("empty")); }, "failed mapping file: Invalid argument");

    // A later successful open clears the flag.
    const std::string p = three_pages();
    m.open(p);
    EXPECT_TRUE(static_cast<bool>(m));
    // Opening an object that is already open is an error, yet it must leave the existing mapping
    // in place.
    expect_failure([&] { m.open(p); }, "file already open");
    EXPECT_TRUE(m.is_open());
}

TEST_F(MappedFileTest, ModesTable) {
    // Either flags or mode selects the mapping, with 0 and an empty openmode meaning unset. in_use
    // is the resulting map mode.
    struct mode_case {
        const char* name;
        int flags;
        ios_base::openmode mode;
        io::mapmode in_use;
        bool writes_reach_file;
    };
    // An openmode containing out gives a read-write mapping, in alone gives read-only, and so does
    // leaving both unset.
    const mode_case cases[] = {
        {"readonly", io::map_readonly, ios_base::openmode(), io::map_readonly, false},
        {"readwrite", io::map_readwrite, ios_base::openmode(), io::map_readwrite, true},
        {"private", io::map_private, ios_base::openmode(), io::map_private, false},
        {"mode in", 0, ios_base::in, io::map_readonly, false},
        {"mode out", 0, ios_base::out, io::map_readwrite, true},
        {"mode in|out", 0, ios_base::in | ios_base::out, io::map_readwrite, true},
        {"nothing set", 0, ios_base::openmode(), io::map_readonly, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = path("f");
        // The file is rewritten for every row, since a read-write row leaves "Jello world" behind.
        write_file(p, "hello world");
        io::mapped_file_params params(p);
        params.flags = static_cast<io::mapmode>(c.flags);
        params.mode = c.mode;
        io::mapped_file m(params);
        ASSERT_TRUE(m.is_open());
        EXPECT_EQ(m.flags(), c.in_use);
        EXPECT_EQ(m.size(), 11u);
        EXPECT_EQ(std::string(m.const_data(), m.size()), "hello world");
        if (c.in_use == io::map_readonly) {
            EXPECT_EQ(m.data(), nullptr);  // not writable
        } else {
            ASSERT_NE(m.data(), nullptr);
            m.data()[0] = 'J';
            // Both pointers view the same memory, so the write shows at once, even in a private
            // mapping, where it changes only this process's copy.
            EXPECT_EQ(m.const_data()[0], 'J');
        }
        m.close();
        // The file is read after close(). Only the shared read-write mapping may have changed it;
        // private pages are copied on write and then discarded.
        EXPECT_EQ(read_file(p), c.writes_reach_file ? "Jello world" : "hello world");
    }
}

// Without a length the mapping runs from the offset to the end of the file.
TEST_F(MappedFileTest, OffsetsAndLengths) {
    const std::string p = three_pages();
    struct window_case {
        const char* name;
        io::stream_offset offset;
        std::size_t length;
        std::size_t expect_size;
        char first;
    };
    const std::size_t pg = page();
    // max_length stands for "to the end of the file", so offset pg in a file of 3 * pg gives 2 *
    // pg. An explicit length is reported unchanged, even 5 * pg for three pages of file.
    const window_case cases[] = {
        {"whole", 0, io::mapped_file_source::max_length, 3 * pg, 'a'},
        {"from page 1", io::stream_offset(pg), io::mapped_file_source::max_length, 2 * pg, 'b'},
        {"last page", io::stream_offset(2 * pg), io::mapped_file_source::max_length, pg, 'c'},
        {"explicit length", io::stream_offset(pg), 10, 10, 'b'},
        {"length beyond end", 0, 5 * pg, 5 * pg, 'a'},  // taken as given
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        io::mapped_file_source m(p, c.length, c.offset);
        EXPECT_EQ(m.size(), c.expect_size);
        EXPECT_EQ(m.data()[0], c.first);
        EXPECT_EQ(m.end() - m.begin(), static_cast<std::ptrdiff_t>(c.expect_size));
        // Only mappings that stop at the end of the file have their last byte read. In the row
        // with 5 * pg that byte lies on a page wholly past the end, and touching it would raise
        // SIGBUS.
        if (c.length == io::mapped_file_source::max_length) {
            EXPECT_EQ(m.data()[m.size() - 1], 'c');  // the last byte mapped is the file's last
        }
    }
    io::mapped_file_source m;
    // An offset equal to the file size leaves nothing to map, so it is refused just like one
    // beyond the end.
    expect_failure([&] { m.open(p, io::mapped_file_source::max_length, io::stream_offset(3 * pg)); },
                   "invalid offset: Invalid argument");
    EXPECT_TRUE(!m);
    expect_failure([&] { m.open(p, io::mapped_file_source::max_length, io::stream_offset(4 * pg)); },
                   "invalid offset: Invalid argument");
    // Offset 1 lies inside the file and passes the range check, but it is not a multiple of the
    // page size, so mmap itself fails.
    expect_failure([&] { m.open(p, 10, 1); }, "failed mapping file: Invalid argument");
}

TEST_F(MappedFileTest, NewFileSizeCreatesTheFile) {
    // The umask is process-wide and affects the mode of a created file. It is fixed at 022 so that
    // the expected 0700 does not depend on the environment, then put back.
    const mode_t old = ::umask(022);
    io::mapped_file_params p(path("created"));
    p.flags = io::map_readwrite;
    p.new_file_size = 4096;
    io::mapped_file m(p);
    ::umask(old);
    EXPECT_EQ(m.size(), 4096u);
    struct stat st;
    ASSERT_EQ(::stat(path("created").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 4096);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Offset 4095 is the last byte of the new file, so reading it back proves that the full size
    // is mapped and written.
    m.data()[4095] = 'z';
    m.close();
    EXPECT_EQ(read_file(path("created")).back(), 'z');

    // An existing file is truncated to the new size.
    write_file(path("big"), std::string(3 * 4096, 'q'));
    io::mapped_file_params q(path("big"));
    q.mode = ios_base::out;
    // The old contents are dropped entirely: byte 0 reads as zero, where a file merely cut to 100
    // bytes would still begin with 'q'.
    q.new_file_size = 100;
    io::mapped_file n(q);
    EXPECT_EQ(n.size(), 100u);
    EXPECT_EQ(n.const_data()[0], '\0');
}

TEST_F(MappedFileTest, ResizeGrowsAndShrinks) {
    const std::string p = three_pages();
    io::mapped_file m(p, io::mapped_file::readwrite);
    const std::size_t pg = page();
    // Growing keeps the old pages and fills the new ones with zeros. The pointer is fetched again
    // after the resize, so nothing relies on the mapping staying at its old address.
    m.resize(io::stream_offset(5 * pg));
    EXPECT_EQ(m.size(), 5 * pg);
    EXPECT_EQ(m.const_data()[2 * pg], 'c');
    EXPECT_EQ(m.const_data()[5 * pg - 1], '\0');
    m.resize(io::stream_offset(pg));
    EXPECT_EQ(m.size(), pg);
    m.close();
    EXPECT_EQ(read_file(p), std::string(pg, 'a'));

    // With an offset the mapping stays from the offset to the new end.
    const std::string q = three_pages();
    io::mapped_file w(q, io::mapped_file::readwrite, io::mapped_file::max_length, io::stream_offset(pg));
    EXPECT_EQ(w.size(), 2 * pg);
    // The argument is the new size of the file and not of the mapping: 4 pages of file less the
    // 1-page offset leave 3 mapped. Mapped byte 3 * pg - 1 is therefore file byte 4 * pg - 1.
    w.resize(io::stream_offset(4 * pg));
    EXPECT_EQ(w.size(), 3 * pg);
    EXPECT_EQ(w.const_data()[0], 'b');
    w.data()[3 * pg - 1] = 'e';
    w.close();
    const std::string content = read_file(q);
    ASSERT_EQ(content.size(), 4 * pg);
    EXPECT_EQ(content.back(), 'e');
}

TEST_F(MappedFileTest, ResizePastFourGigabytesKeepsTheSize) {
    const std::string p = path("sparse");
    io::mapped_file_params params(p);
    params.flags = io::map_readwrite;
    params.new_file_size = 4096;
    io::mapped_file m(params);
    // This is 4294967296 + 8192 = 4294975488. A size squeezed into 32 bits would come out as 8192,
    // a plausible value that the checks below tell apart.
    const io::stream_offset big = (io::stream_offset(1) << 32) + 2 * 4096;
    m.resize(big);
    EXPECT_EQ(m.size(), static_cast<std::size_t>(big));
    struct stat st;
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, big);
    // Writing the last byte proves that the far end is really mapped. The skipped range is a hole
    // on file systems with sparse files, so little disk space is used.
    m.data()[big - 1] = 'e';
    m.resize(4096);
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 4096);
}

TEST_F(MappedFileTest, SystemFailuresCleanUp) {
    const std::string fifo = path("fifo");
    // A FIFO can be opened but has no length to set, so the step after opening fails and the
    // half-finished open has to be undone.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    io::mapped_file_params p(fifo);
    p.flags = io::map_readwrite;
    p.new_file_size = 4096;
    io::mapped_file m;
    expect_failure([&] { m.open(p); }, "failed setting file size: Invalid argument");
    EXPECT_TRUE(!m);
    EXPECT_FALSE(m.is_open());

    // A resize the file-size limit refuses leaves the mapping closed.
    const std::string f = three_pages();
    // The limit applies to a whole process, and an unprivileged one cannot raise the hard limit
    // again, so the case runs in a child.
    pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Assertions in the child would not reach the parent, so the exit code carries the result:
        // 1 no exception, 2 wrong message, 3 still open or error flag unset, 4 any other
        // exception. _exit then ends the child without running the rest of the test.
        int code = 0;
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit is 65536 bytes and the resize asks for 131072. SIGXFSZ is ignored first
        // because its default action would kill the child; ignored, the call fails with EFBIG
        // instead.
        struct rlimit lim = {16 * 4096, 16 * 4096};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        try {
            io::mapped_file w(f);
            try {
                w.resize(io::stream_offset(32) * 4096);
                code = 1;
            } catch (const std::ios_base::failure& e) {
                if (iostreams_test::failure_message(e) != "failed resizing mapped file: File too large")
                    code = 2;
            }
            if (w.is_open() || w)
                code = 3;
        } catch (...) {
            code = 4;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this must hold before WEXITSTATUS is used.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(MappedFileTest, ResizeErrors) {
    const std::string p = three_pages();
    const auto pg = io::stream_offset(page());
    io::mapped_file closed;
    expect_failure([&] { closed.resize(pg); }, "file is closed");
    io::mapped_file ro(p, io::mapped_file::readonly);
    expect_failure([&] { ro.resize(pg); }, "can't resize readonly mapped file");
    io::mapped_file pr(p, io::mapped_file::priv);
    expect_failure([&] { pr.resize(pg); }, "can't resize private mapped file");
    io::mapped_file at(p, io::mapped_file::readwrite, io::mapped_file::max_length, pg);
    // The new size must be greater than the offset and not just equal to it, because equality
    // would leave an empty mapping.
    expect_failure([&] { at.resize(pg); }, "can't resize below mapped offset");
    expect_failure([&] { at.resize(0); }, "can't resize below mapped offset");
    // These refusals come before anything is changed, so the mapping survives with its 2 pages. A
    // resize that fails in the system call closes it instead.
    EXPECT_TRUE(at.is_open());
    EXPECT_EQ(at.size(), 2 * page());
}

TEST_F(MappedFileTest, HintIsUsedWhenFreeAndDroppedOtherwise) {
    const std::string p = three_pages();
    const char* where;
    {
        // The probe finds an address where this file fits, and the end of the block unmaps it.
        // where is afterwards used only as an address to compare or ask for, and no longer to read
        // through.
        io::mapped_file_source probe(p);
        where = probe.data();
    }
    io::mapped_file_params params(p);
    params.hint = where;
    io::mapped_file_source m(params);
    EXPECT_EQ(m.data(), where);

    // The address is taken now: the second mapping goes elsewhere.
    io::mapped_file_source n(params);
    ASSERT_TRUE(n.is_open());
    EXPECT_NE(n.data(), where);
    EXPECT_EQ(n.data()[0], 'a');

    // A hint that can never work is dropped too.
    params.hint = where + 1;
    io::mapped_file_source o(params);
    EXPECT_EQ(o.data()[page()], 'b');
}

TEST_F(MappedFileTest, CloseAndSharing) {
    const std::string p = three_pages();
    io::mapped_file_source a(p);
    // A copy shares the mapping with its source, so closing through either object closes it for
    // both.
    io::mapped_file_source b(a);
    EXPECT_EQ(a.data(), b.data());
    b.close();
    EXPECT_FALSE(a.is_open());
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.begin(), a.end());
    a.close();  // closing again does nothing
    // Closing is no failure, so the error flag stays clear even after the repeated close.
    EXPECT_TRUE(static_cast<bool>(a));

    io::mapped_file c(p);
    io::mapped_file d(c);
    d.data()[0] = 'Z';
    EXPECT_EQ(c.const_data()[0], 'Z');
    c.close();
    EXPECT_FALSE(d.is_open());
}

TEST_F(MappedFileTest, SinkIsWritable) {
    const std::string p = three_pages();
    io::mapped_file_sink s(p);
    EXPECT_EQ(s.flags(), io::map_readwrite);
    s.data()[0] = 'S';
    s.close();
    EXPECT_EQ(read_file(p)[0], 'S');
    // A sink must be writable, so a read-only flag or an input-only mode is refused. When both
    // flags and mode are set, the conflict between them is reported ahead of the unsuitable flag.
    io::mapped_file_params ro(p);
    ro.flags = io::map_readonly;
    expect_failure([&] { io::mapped_file_sink t(ro); }, "invalid flags");
    io::mapped_file_params in(p);
    in.mode = ios_base::in;
    expect_failure([&] { io::mapped_file_sink t(in); }, "invalid mode");
    io::mapped_file_params both(p);
    both.flags = io::map_readonly;
    both.mode = ios_base::out;
    expect_failure([&] { io::mapped_file_sink t(both); }, "at most one of 'mode' and 'flags' may be specified");
}

// Descriptor 0 is an ordinary descriptor: a mapping holding it must close it.
TEST_F(MappedFileTest, DescriptorZeroIsClosed) {
    const std::string p = three_pages();
    pid_t child = ::fork();
    ASSERT_NE(child, -1);
    // open() returns the lowest free descriptor, so closing 0 first makes the mapping receive it.
    // This runs in a child so that the test process keeps its standard input.
    if (child == 0) {
        ::close(0);
        int code = 0;
        try {
            io::mapped_file_source m(p);
            // F_GETFD fails on a descriptor that is not open, which makes it a probe: it must
            // succeed while the mapping is open and fail after close(). The first probe keeps the
            // second from passing for the wrong reason.
            if (::fcntl(0, F_GETFD) == -1)
                code = 2;  // the mapping did not get descriptor 0
            m.close();
            if (::fcntl(0, F_GETFD) != -1)
                code = 3;
        } catch (...) {
            code = 4;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
