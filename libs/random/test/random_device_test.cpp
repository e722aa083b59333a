// random_device: its messages and error values for each failure, the short-read
// loop, the descriptor it holds, and use with the standard distributions.
#include <vantle/random.hpp>

#include <vantle/exception/exception.hpp>
#include <vantle/system/system_error.hpp>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

using vantle::random::random_device;
namespace vs = vantle::system;

// Runs random_device against real files, a pipe and the system device, and compares its results
// with bytes and messages worked out independently. The helpers build the text a failure should
// carry and take a snapshot of the process's descriptors, so a test can count or search them
// before and after a device exists. The fixture gives its tests a temporary directory and removes
// it afterwards. The last test uses the default device, and its checks are statistical, with
// limits wide enough that chance does not fail them.
static_assert(!std::is_copy_constructible<random_device>::value, "one owner of the descriptor");
static_assert(!std::is_copy_assignable<random_device>::value, "one owner of the descriptor");
static_assert(std::is_same<random_device::result_type, std::uint32_t>::value, "");
// Distributions work out from these bounds how many random bits one call yields, here a full 32.
static_assert(random_device::min() == 0 && random_device::max() == 0xFFFFFFFFu, "");

// An end of file is expected with ev 0, and its message still ends with the system category's text
// for value 0.
std::string expected_text(const char* word, const std::string& path, int ev) {
    return std::string("vantle::random_device: ") + word + " random-number pseudo-device " + path + ": " +
           vs::error_code(ev, vs::system_category()).what();
}

// Descriptors open in this process, with their targets.
std::vector<std::pair<int, std::string>> open_descriptors() {
    std::vector<std::pair<int, std::string>> r;
    DIR* d = ::opendir("/proc/self/fd");
    int own = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        int fd = std::atoi(e->d_name);
        // The directory stream is itself listed in /proc/self/fd but is closed before the function
        // returns, so it is left out.
        if (fd == own)
            continue;
        char target[4096];
        // readlinkat writes no terminating NUL, so the string is built from the returned length.
        // If the link cannot be read, the descriptor is still listed, with an empty target.
        ssize_t n = ::readlinkat(own, e->d_name, target, sizeof target - 1);
        r.emplace_back(fd, n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string());
    }
    ::closedir(d);
    return r;
}

class RandomDevice : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/vantle-random-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    // rmdir removes only an empty directory, so the files go first.
    void TearDown() override {
        for (const std::string& f : files_)
            ::unlink(f.c_str());
        ::rmdir(dir_.c_str());
    }
    std::string file(const std::string& name, const std::string& content) {
        std::string p = dir_ + "/" + name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // it. The content can therefore be read, and no descriptor remains, once the path is
        // returned.
        std::ofstream(p, std::ios::binary) << content;
        files_.push_back(p);
        return p;
    }
    std::string dir_;
    std::vector<std::string> files_;
};

TEST_F(RandomDevice, FailuresCarryTheirMessageAndErrno) {
    struct row {
        const char* name;
        std::string path;
        int reads;  // calls of operator() before the failing one; -1: construction fails
        const char* word;
        int ev;
    };
    const std::vector<row> rows = {
        {"missing file", dir_ + "/absent", -1, "cannot open", ENOENT},
        {"missing directory", "/nonexistent/urandom", -1, "cannot open", ENOENT},
        {"directory", dir_, 0, "error while reading", EISDIR},
        {"empty file", file("empty", ""), 0, "EOF while reading", 0},
        {"six bytes", file("six", "ABCDEF"), 1, "EOF while reading", 0},
        {"eight bytes", file("eight", "ABCDEFGH"), 2, "EOF while reading", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Taken before the device exists. The catch block runs after unwinding has destroyed rd,
        // so the count at the end of the loop body must be the same.
        std::size_t before = open_descriptors().size();
        try {
            random_device rd(r.path);
            // With "ABCDEF" the first call takes ABCD and succeeds; the next finds just EF before
            // the end of the file and must throw.
            for (int i = 0; i < r.reads; ++i)
                rd();
            // Reached when the constructor returned, which is wrong for the rows with -1.
            ASSERT_GE(r.reads, 0) << "constructed";
            rd();
            ADD_FAILURE() << "no exception";
        } catch (const vs::system_error& e) {
            EXPECT_EQ(std::string(e.what()), expected_text(r.word, r.path, r.ev));
            EXPECT_EQ(e.code().value(), r.ev);
            EXPECT_EQ(e.code(), vs::error_code(r.ev, vs::system_category()));
            // A caller linking only this library can use every error_code operation.
            EXPECT_STREQ(e.code().category().name(), "system");
            EXPECT_TRUE(e.code() == vs::error_condition(r.ev, vs::generic_category()));
            EXPECT_NE(dynamic_cast<const vantle::exception*>(&e), nullptr) << "not raised through the wrapper";
        }
        // Neither a failed construction nor a destroyed device leaves a descriptor.
        EXPECT_EQ(open_descriptors().size(), before);
    }
}

TEST_F(RandomDevice, ReturnsTheFileBytesInMachineOrder) {
    random_device rd(file("six", std::string("\x01\x02\x03\x04\x05\x06", 6)));
    std::uint32_t expected;
    // memcpy gives the value in the machine's own byte order: 0x04030201 on a little-endian
    // machine. The bytes 5 and 6 that remain cannot fill a second result.
    std::memcpy(&expected, "\x01\x02\x03\x04", 4);
    EXPECT_EQ(rd(), expected);
    EXPECT_THROW(rd(), vs::system_error);
}

TEST_F(RandomDevice, ShortReadsAreJoined) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    // Opening the /proc entry gives the device its own descriptor for the read end, so p[0] can be
    // closed once the constructor has returned.
    random_device rd("/proc/self/fd/" + std::to_string(p[0]));
    ::close(p[0]);
    // Two of the four bytes are ready before the first call, so a read can return short. The call
    // then has to wait for CC and DD, which the thread writes separately.
    ASSERT_EQ(::write(p[1], "\xAA\xBB", 2), 2);
    std::thread late([&] {
        ::usleep(10000);
        EXPECT_EQ(::write(p[1], "\xCC", 1), 1);
        ::usleep(5000);
        EXPECT_EQ(::write(p[1], "\xDD", 1), 1);
        ::close(p[1]);
    });
    std::uint32_t expected;
    std::memcpy(&expected, "\xAA\xBB\xCC\xDD", 4);
    EXPECT_EQ(rd(), expected);
    late.join();
    // The joined thread has closed the write end, so this read meets the end of the pipe; with a
    // writer still open it would block.
    EXPECT_THROW(rd(), vs::system_error);
}

void ignore_signal(int) {}

// A read interrupted by a signal is not retried: the call fails with EINTR
// ("error while reading") and the caller decides whether to call again. A
// device that never blocks (urandom) is never interrupted this way.
TEST_F(RandomDevice, InterruptedReadFailsWithEintr) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    const std::string path = "/proc/self/fd/" + std::to_string(p[0]);
    random_device rd(path);
    ::close(p[0]);
    struct sigaction action {
    }, previous{};
    action.sa_handler = &ignore_signal;  // no SA_RESTART: the read returns EINTR
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR2, &action, &previous), 0);
    std::atomic<bool> done{false};
    const pthread_t reader = ::pthread_self();
    std::thread interrupter([&] {
        // Until the read has been interrupted; after five seconds the data
        // arrives, so a retrying read returns instead of hanging.
        for (int i = 0; i < 5000 && !done; ++i) {
            ::pthread_kill(reader, SIGUSR2);
            ::usleep(1000);
        }
        if (!done) {
            EXPECT_EQ(::write(p[1], "WXYZ", 4), 4);
        }
    });
    int ev = -1;
    std::string what;
    try {
        rd();
    } catch (const vs::system_error& e) {
        ev = e.code().value();
        what = e.what();
    }
    done = true;
    interrupter.join();
    ::sigaction(SIGUSR2, &previous, nullptr);
    ::close(p[1]);
    EXPECT_EQ(ev, EINTR);
    EXPECT_EQ(what, expected_text("error while reading", path, EINTR));
}

TEST_F(RandomDevice, DescriptorIsCloseOnExec) {
    std::string path = file("data", "0123456789abcdef");
    random_device rd(path);
    int found = -1;
    // The device's descriptor is recognised by its link target, so rd must still be alive here.
    for (const auto& d : open_descriptors())
        if (d.second == path)
            found = d.first;
    ASSERT_NE(found, -1);
    EXPECT_TRUE(::fcntl(found, F_GETFD) & FD_CLOEXEC);
}

TEST_F(RandomDevice, EntropyIsConstant) {
    // The directory can be opened but not read, so its entropy must come out without a successful
    // read.
    std::string paths[] = {"/dev/urandom", file("data", "0123"), dir_};
    for (const std::string& p : paths) {
        SCOPED_TRACE(p);
        EXPECT_EQ(random_device(p).entropy(), 10.0);
    }
    EXPECT_EQ(random_device().entropy(), 10.0);
}

TEST(RandomDeviceDefault, FeedsTheStandardDistributions) {
    random_device rd;
    std::uniform_int_distribution<int> die(1, 6);
    std::set<int> faces;
    // The chance that some face is missing after 600 fair throws is about 6 * (5/6)^600, below 1
    // in 10^46.
    for (int i = 0; i < 600; ++i) {
        int v = die(rd);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 6);
        faces.insert(v);
    }
    EXPECT_EQ(faces.size(), 6u);
    // A double has 53 mantissa bits, fewer than the 64 asked for, so this takes two 32-bit draws.
    double u = std::generate_canonical<double, 64>(rd);
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
    std::mt19937 seeded(rd());  // the usual seeding idiom

    // 64 draws of 32 random bits: all equal, or a bit never set, means the bytes
    // are not coming from the device.
    std::set<std::uint32_t> values;
    std::uint32_t any = 0;
    for (int i = 0; i < 64; ++i) {
        std::uint32_t v = rd();
        values.insert(v);
        any |= v;
    }
    // Up to three repeats are tolerated, although even one among 64 draws has a chance of roughly
    // 1 in two million.
    EXPECT_GT(values.size(), 60u);
    EXPECT_EQ(any, 0xFFFFFFFFu);
}

}  // namespace
