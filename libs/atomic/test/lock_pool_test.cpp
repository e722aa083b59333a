// The lock pool: entry selection, the lock word protocol, the wait lists and
// their records, notification, and the clean-up at process exit.
#include "pool_test_util.hpp"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Drives the lock pool through its own calls and reads the entry behind the returned handle to
// check the lock word, the wait list and the records directly. The pool is one process-wide table,
// so tests that depend on list state use hashes apart from each other, and they hold the entry's
// lock around list calls, which do no locking themselves. Contention and requeueing need a second
// thread. The exit clean-up needs a second process: one test starts this same binary again with an
// environment variable set, and the child's exit code carries the result back.
extern char** environ;

namespace {

using pool_test::entry_of;
using pool_test::lock_word;
using pool = vantle::atomics::detail::lock_pool;
namespace ad = vantle::atomics::detail;

TEST(LockPoolEntries, LowEightBitsSelectTheEntry) {
    struct row {
        std::size_t a, b;
    };
    // The entry is hash % 256, so each pair differs by a multiple of 256. SIZE_MAX - 255 is itself
    // such a multiple and selects entry 0, which covers the top of the range.
    const std::vector<row> same = {{0, 256}, {255, 511}, {1, 257}, {7, 7 + 256 * 1000}, {0, SIZE_MAX - 255}};
    for (const row& r : same) {
        SCOPED_TRACE(std::to_string(r.a) + " and " + std::to_string(r.b));
        void* a = pool::short_lock(r.a);
        // Released before the second lock call: both hashes lead to the same entry and the lock is
        // not recursive, so holding it here would block the thread on itself.
        pool::unlock(a);
        void* b = pool::long_lock(r.b);
        pool::unlock(b);
        EXPECT_EQ(a, b);
    }
    // 256 distinct entries, each on its own cache line.
    std::set<std::uintptr_t> entries;
    for (std::size_t h = 0; h < 256; ++h) {
        void* e = pool::short_lock(h);
        pool::unlock(e);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(e) % 64, 0u);
        entries.insert(reinterpret_cast<std::uintptr_t>(e));
    }
    ASSERT_EQ(entries.size(), 256u);
    // With 256 distinct addresses, all multiples of 64, a span of 255 * 64 leaves no gaps: the
    // entries form one contiguous array.
    EXPECT_EQ(*entries.rbegin() - *entries.begin(), 255u * 64);
}

// Without contention an unlock computes (word & ~1) + 4. A word of 0 becomes 1 when locked, 4 when
// unlocked, then 5, 8 and so on. The changing counter is what stops a thread from sleeping on a
// lock word it read before an unlock.
TEST(LockPoolLock, UnlockClearsTheLockBitAndCountsUp) {
    void* e = pool::short_lock(17);
    std::uint32_t locked = lock_word(e);
    pool::unlock(e);
    std::uint32_t before = lock_word(e);
    EXPECT_EQ(locked & ad::lock_locked, ad::lock_locked);
    EXPECT_EQ(before, (locked & ~ad::lock_locked) + 4);
    for (int i = 1; i <= 3; ++i) {
        pool::long_lock(17);
        EXPECT_EQ(lock_word(e), (before + 4 * (i - 1)) | ad::lock_locked);
        pool::unlock(e);
        EXPECT_EQ(lock_word(e), before + 4 * i);
    }
}

// Starting from a word of 0, the main thread's lock makes it 1 and the other thread's mark makes
// it 3. If that thread is asleep by then, the unlock stores 6 and wakes it, it locks with 7, and
// its own unlock stores 10, finds nobody to wake and drops the mark, leaving 8.
TEST(LockPoolLock, ContendedLockSleepsAndIsHandedOver) {
    pool_test::run_bounded("contended lock", std::chrono::seconds(20), [] {
        void* e = pool::short_lock(18);
        std::atomic<int> stage{0};
        int shared = 0;  // written under the entry's lock by both threads
        std::thread other([&] {
            stage = 1;
            pool::short_lock(18);
            shared += 1;
            stage = 2;
            pool::unlock(e);
        });
        // The other thread marks the word contended before it sleeps.
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The 10 second limit is shorter than the 20 seconds given to run_bounded, so a mark that
        // never appears fails the expectation below and the lock is still released for the join.
        while (!(lock_word(e) & ad::lock_contended) && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        EXPECT_TRUE(lock_word(e) & ad::lock_contended);
        EXPECT_EQ(stage.load(), 1);
        shared += 1;
        pool::unlock(e);
        other.join();
        EXPECT_EQ(stage.load(), 2);
        void* again = pool::short_lock(18);
        EXPECT_EQ(shared, 2);
        pool::unlock(again);
        // Nobody sleeps any more: the last unlocks dropped the mark.
        EXPECT_EQ(lock_word(e) & (ad::lock_locked | ad::lock_contended), 0u);
    });
}

// Each test takes its own entry and leaves its list empty.
class WaitList : public ::testing::Test {
protected:
    // Tests in this fixture run with the entry locked from here to TearDown. Hashes 100 to 139 are
    // handed out in turn; the counter is static because each test gets a new fixture object.
    void SetUp() override { entry_ = pool::short_lock(100 + hash_++ % 40); }
    void TearDown() override { pool::unlock(entry_); }

    ad::wait_list* list() { return entry_of(entry_)->list; }

    void* entry_ = nullptr;
    static std::size_t hash_;
    // Only the addresses matter, as keys in the wait list; the values are not used.
    int objects_[8] = {};
};
std::size_t WaitList::hash_ = 0;

TEST_F(WaitList, GrowsFromFourToEightAndKeepsEveryRecord) {
    // Needs an entry that never had a list (lists are kept for reuse), so a
    // repeated run takes the next unused one.
    pool::unlock(entry_);
    for (std::size_t h = 200; h < 256; ++h) {
        entry_ = pool::short_lock(h);
        // Leaves the loop with the entry still locked, as the rest of the test and TearDown
        // require.
        if (!list())
            break;
        pool::unlock(entry_);
        entry_ = nullptr;
    }
    if (!entry_) {
        // TearDown unlocks entry_ even after a skip, so it must hold a locked entry again.
        entry_ = pool::short_lock(100);
        GTEST_SKIP() << "every spare entry was used by earlier repetitions";
    }
    const std::size_t start = 4;
    const std::size_t n = start + 1;
    std::vector<ad::wait_record*> records;
    for (std::size_t i = 0; i < n; ++i) {
        records.push_back(pool::allocate_wait_state(entry_, &objects_[i]));
        ASSERT_NE(records.back(), nullptr);
        // The list doubles only when a new address finds it full: the first four calls see
        // capacity 4, the fifth sees 8.
        EXPECT_EQ(list()->capacity, i < start ? start : 2 * start);
    }
    ASSERT_EQ(list()->count, n);
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list()->addresses()[i], &objects_[i]);
        EXPECT_EQ(list()->records()[i], records[i]);
        EXPECT_EQ(records[i]->index, i);
        EXPECT_EQ(records[i]->references, 1u);
        // Still found after the move to the bigger list.
        EXPECT_EQ(pool::allocate_wait_state(entry_, &objects_[i]), records[i]);
        // Gives back the extra reference taken by the lookup, 2 down to 1, so the record stays in
        // the list.
        pool::free_wait_state(entry_, records[i]);
    }
    for (std::size_t i = n; i < 2 * start; ++i)
        EXPECT_EQ(list()->addresses()[i], nullptr);

    // Freeing the first moves the last into its place; the first is a spare.
    const std::size_t last = n - 1;
    pool::free_wait_state(entry_, records[0]);
    ASSERT_EQ(list()->count, last);
    EXPECT_EQ(list()->addresses()[0], &objects_[last]);
    EXPECT_EQ(list()->records()[0], records[last]);
    EXPECT_EQ(records[last]->index, 0u);
    EXPECT_EQ(list()->addresses()[last], nullptr);
    EXPECT_EQ(list()->records()[last], records[0]);
    EXPECT_EQ(records[0]->index, last);

    // The spare is reused for the next new address.
    EXPECT_EQ(pool::allocate_wait_state(entry_, &objects_[n]), records[0]);
    EXPECT_EQ(list()->addresses()[last], &objects_[n]);

    // Any order of release works because each record's index is updated when it moves. Here
    // records[0] sits last, in slot 4, and is swapped with itself; records[1] then leaves slot 1
    // and records[3] moves in from slot 3.
    for (std::size_t i = 0; i < n; ++i)
        pool::free_wait_state(entry_, records[i]);
    EXPECT_EQ(list()->count, 0u);
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(list()->addresses()[i], nullptr);
}

TEST_F(WaitList, SameAddressSharesOneRecord) {
    ad::wait_record* a = pool::allocate_wait_state(entry_, &objects_[0]);
    ad::wait_record* other = pool::allocate_wait_state(entry_, &objects_[1]);
    ad::wait_record* b = pool::allocate_wait_state(entry_, &objects_[0]);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
    EXPECT_EQ(a->references, 2u);
    EXPECT_EQ(list()->count, 2u);

    // Two references were taken, so the first release only lowers the count and moves nothing. The
    // release through b, the same pointer, empties slot 0 and pulls the other record down from
    // slot 1.
    pool::free_wait_state(entry_, a);
    EXPECT_EQ(a->references, 1u);
    EXPECT_EQ(list()->count, 2u);
    EXPECT_EQ(list()->addresses()[a->index], &objects_[0]);

    pool::free_wait_state(entry_, b);
    EXPECT_EQ(list()->count, 1u);
    EXPECT_EQ(list()->addresses()[0], &objects_[1]);
    EXPECT_EQ(other->index, 0u);

    pool::free_wait_state(entry_, nullptr);  // ignored
    EXPECT_EQ(list()->count, 1u);
    pool::free_wait_state(entry_, other);
    EXPECT_EQ(list()->count, 0u);
}

TEST_F(WaitList, NotifyWithoutWaitersLeavesTheLockWordAlone) {
    const std::uint32_t word = lock_word(entry_);
    // No record for the address at all, then a record nobody sleeps on.
    pool::notify_one(entry_, &objects_[0]);
    pool::notify_all(entry_, &objects_[0]);
    EXPECT_EQ(lock_word(entry_), word);

    ad::wait_record* r = pool::allocate_wait_state(entry_, &objects_[0]);
    std::uint32_t sequence = r->sequence;
    pool::notify_one(entry_, &objects_[1]);
    EXPECT_EQ(r->sequence, sequence);
    pool::notify_one(entry_, &objects_[0]);
    pool::notify_all(entry_, &objects_[0]);
    // Both calls for this address advance the sequence although nobody waits; requeueing and
    // marking the lock word happen only when the waiter count is not zero.
    EXPECT_EQ(r->sequence, sequence + 2);
    EXPECT_EQ(lock_word(entry_), word);
    pool::free_wait_state(entry_, r);
}

// A null record is what allocate_wait_state returns when memory runs out. Waiting then becomes
// polling: unlock, sleep 1000 ns, lock again. The upper bound is loose to allow for scheduling
// delays.
TEST_F(WaitList, NullRecordSleepsBrieflyAndRelocks) {
    for (int i = 0; i < 3; ++i) {
        auto start = std::chrono::steady_clock::now();
        pool::wait(entry_, nullptr);
        auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, std::chrono::microseconds(1));
        EXPECT_LT(took, std::chrono::seconds(1));
        EXPECT_EQ(lock_word(entry_) & ad::lock_locked, ad::lock_locked);
    }
}

TEST(LockPoolWait, NotifyRequeuesTheSleeperOntoTheLock) {
    pool_test::run_bounded("requeue", std::chrono::seconds(20), [] {
        int object = 0;
        bool ready = false;  // under the entry's lock
        const std::size_t hash = 150;
        std::thread sleeper([&] {
            void* e = pool::short_lock(hash);
            ad::wait_record* r = pool::allocate_wait_state(e, &object);
            // A wait can return without a notification, so the condition is tested again, under
            // the lock, each time.
            while (!ready)
                pool::wait(e, r);
            pool::free_wait_state(e, r);
            pool::unlock(e);
        });
        // Wait until the sleeper is counted as a waiter.
        for (;;) {
            void* e = pool::short_lock(hash);
            ad::wait_list* l = entry_of(e)->list;
            // The count is raised before wait gives up the lock, so seeing 1 means the sleeper has
            // released it but may not have reached the kernel yet. In that case the advanced
            // sequence makes its futex call return at once, and the test still holds.
            bool waiting = l && l->count == 1 && l->records()[0]->waiters == 1;
            if (waiting) {
                ready = true;
                pool::notify_one(e, &object);
                // The sleeper now belongs to the lock word, marked contended.
                EXPECT_TRUE(lock_word(e) & ad::lock_contended);
                pool::unlock(e);
                break;
            }
            pool::unlock(e);
            std::this_thread::yield();
        }
        sleeper.join();
    });
}

TEST(LockPoolFences, AreCallable) {
    pool::thread_fence();
    pool::signal_fence();
}

// The exit clean-up, seen from an exit handler registered before the pool's
// own, which therefore runs after it. Runs in a fresh process, where the pool
// is first used here.
void* g_exit_entry;
// Still referenced when the process exits, which keeps the clean-up from freeing its list.
ad::wait_record* g_exit_record;

// Reports through the exit code, and ends with _Exit because calling std::exit again from an exit
// handler is undefined.
void check_after_pool_cleanup() {
    ad::pool_entry* e = entry_of(g_exit_entry);
    pool::short_lock(77);
    int code = 0;
    if (e->finished != 1)
        code = 10;
    else if (!e->list || e->list->count != 1)
        code = 11;
    else if (e->list->records()[1] != nullptr || e->list->records()[2] != nullptr)
        code = 12;  // spares are freed
    if (code == 0) {
        // Dropping the last reference now frees the spare and the empty list.
        pool::free_wait_state(g_exit_entry, g_exit_record);
        if (e->list != nullptr)
            code = 13;
    }
    pool::unlock(g_exit_entry);
    std::_Exit(code);
}

TEST(LockPoolExit, ChildProcess) {
    if (!std::getenv("VANTLE_ATOMIC_EXIT_CHILD"))
        GTEST_SKIP() << "run by LockPoolExit.FreesSparesThenListsOnLastRelease";
    int objects[3];
    // Handlers run in reverse order of registration. The pool registers its own when it builds its
    // first list, in the first allocate_wait_state call below, so this line must come before it.
    std::atexit(check_after_pool_cleanup);
    g_exit_entry = pool::short_lock(77);
    g_exit_record = pool::allocate_wait_state(g_exit_entry, &objects[0]);
    ad::wait_record* b = pool::allocate_wait_state(g_exit_entry, &objects[1]);
    ad::wait_record* c = pool::allocate_wait_state(g_exit_entry, &objects[2]);
    // Releasing c and then b leaves them as spares in slots 2 and 1, with one used record in slot
    // 0: the state the exit handler checks.
    pool::free_wait_state(g_exit_entry, c);
    pool::free_wait_state(g_exit_entry, b);
    // The clean-up locks every entry, so exiting with this one held would hang the process.
    pool::unlock(g_exit_entry);
    std::exit(0);
}

TEST(LockPoolExit, FreesSparesThenListsOnLastRelease) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        env_text.push_back(*e);
    env_text.push_back("VANTLE_ATOMIC_EXIT_CHILD=1");
    std::vector<char*> envp;
    // The pointers are taken only once env_text is complete, since growing the vector could move
    // the strings and leave them dangling.
    for (std::string& s : env_text)
        envp.push_back(&s[0]);
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=LockPoolExit.ChildProcess";
    char* argv[] = {&self[0], &filter[0], nullptr};
    pid_t pid;
    ASSERT_EQ(::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit code, so this is checked before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: not finished, 11: list lost, 12: spares kept, 13: empty list kept";
}

}  // namespace
