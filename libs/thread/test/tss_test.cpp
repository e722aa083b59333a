// Thread-specific storage, exit callbacks and the exit passes, and the
// at-thread-exit notifications, on library threads and foreign ones.
#include "test_support.hpp"

#include <vantle/thread.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using vantle_test::eventually;

namespace {

// Events recorded by ending threads; read after they are joined.
class event_log {
public:
    void add(const std::string& e) {
        std::lock_guard<std::mutex> lk(m_);
        events_.push_back(e);
    }
    // Swaps the events out, which leaves the log empty for the next case.
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lk(m_);
        std::vector<std::string> r;
        r.swap(events_);
        return r;
    }

private:
    std::mutex m_;
    std::vector<std::string> events_;
};

event_log& events() {
    static event_log log;
    return log;
}

// Runs body on a thread of the given kind and waits for the thread to end.
struct launcher {
    const char* name;
    std::function<void(std::function<void()>)> run;
};

// Exit processing is reached by two routes: a library thread runs it itself, a foreign one through
// the destructor of the current-record key. Tests that loop over both expect the same result from
// each.
std::vector<launcher> launchers() {
    return {
        {"library thread", [](std::function<void()> body) { vantle::thread(body).join(); }},
        {"foreign thread", [](std::function<void()> body) { std::thread(body).join(); }},
    };
}

void record_caller(vantle::detail::tss_data_node::cleanup_func_t cleanup, void* value) {
    cleanup(value);
}
void record_cleanup(void* value) {
    events().add("cleaned " + *static_cast<std::string*>(value));
}

TEST(ThreadSpecificStorage, GetWithoutStoreMakesNoRecord) {
    // Starting from non-null values, a null result proves that the thread really wrote it. A
    // std::thread is used because get_tss_data must cope with a missing record without making one.
    void* value = reinterpret_cast<void*>(1);
    vantle::detail::thread_data_base* record = reinterpret_cast<vantle::detail::thread_data_base*>(1);
    int key = 0;
    std::thread([&] {
        value = vantle::detail::get_tss_data(&key);
        record = vantle::detail::get_current_thread_data();
    }).join();
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(record, nullptr);
}

// Each case runs on a fresh foreign thread, so a record appears only if a step stores something.
// Null on a key without entry returns before a record is made; after an erase the record stays,
// though its map is empty.
TEST(ThreadSpecificStorage, SetTssDataStoresErasesAndReplaces) {
    std::string a = "a", b = "b";
    struct set_case {
        const char* name;
        std::function<void(const void* key)> steps;
        std::vector<std::string> expected_events;
        std::string expected_value;  // empty: none stored at the end
        bool expect_record;
    };
    const auto store = [](const void* key, std::string* v, bool cleanup_existing) {
        vantle::detail::set_tss_data(key, &record_caller, &record_cleanup, v, cleanup_existing);
    };
    // A null cleanup together with a null value is what set_tss_data takes as an erase;
    // cleanup_existing then decides whether the old value is cleaned or just dropped.
    const auto erase = [](const void* key, bool cleanup_existing) {
        vantle::detail::set_tss_data(key, &record_caller, nullptr, nullptr, cleanup_existing);
    };
    const std::vector<set_case> cases = {
        {"null on a key without entry", [&](const void* k) { erase(k, true); }, {}, "", false},
        {"erase with cleanup",
         [&](const void* k) {
             store(k, &a, true);
             erase(k, true);
         },
         {"cleaned a"},
         "",
         true},
        {"erase without cleanup",
         [&](const void* k) {
             store(k, &a, true);
             erase(k, false);
         },
         {},
         "",
         true},
        {"replace without cleanup",
         [&](const void* k) {
             store(k, &a, true);
             store(k, &b, false);
         },
         {"cleaned b"},  // only at exit
         "b",
         true},
        {"replace with cleanup",
         [&](const void* k) {
             store(k, &a, true);
             store(k, &b, true);
         },
         {"cleaned a", "cleaned b"},
         "b",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int key = 0;
        std::string value;
        bool has_record = false;
        std::thread([&] {
            c.steps(&key);
            if (void* v = vantle::detail::get_tss_data(&key))
                value = *static_cast<std::string*>(v);
            has_record = vantle::detail::get_current_thread_data() != nullptr;
        }).join();
        // The thread has been joined, so cleanups run at its exit are in the log as well as those
        // run by the steps.
        EXPECT_EQ(events().take(), c.expected_events);
        EXPECT_EQ(value, c.expected_value);
        EXPECT_EQ(has_record, c.expect_record);
    }
}

struct counted {
    static std::atomic<int> destroyed;
    int id;
    explicit counted(int i) : id(i) {}
    ~counted() { ++destroyed; }
};
std::atomic<int> counted::destroyed{0};

// Four threads share one pointer object. Each must find null before its own store and, after the
// yield, which gives others a chance to store theirs, still read its own id. At exit each thread's
// value is deleted, hence four destructions.
TEST(ThreadSpecificStorage, EachThreadHasItsOwnValueCleanedAtExit) {
    counted::destroyed = 0;
    vantle::thread_specific_ptr<counted> ptr;
    std::atomic<int> mismatches{0};
    {
        std::vector<vantle::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&, i] {
                if (ptr.get() != nullptr)
                    ++mismatches;
                ptr.reset(new counted(i));
                vantle::this_thread::yield();
                if (ptr->id != i)
                    ++mismatches;
            });
        for (auto& t : threads)
            t.join();
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(counted::destroyed, 4);
}

TEST(ThreadSpecificStorage, ReleaseAndResetToTheSameValueDoNotClean) {
    counted::destroyed = 0;
    vantle::thread_specific_ptr<counted> ptr;
    counted* kept = nullptr;
    vantle::thread([&] {
        ptr.reset(new counted(1));
        // Resetting to the pointer already stored must leave it alone; cleaning it would destroy
        // the object that stays in use.
        ptr.reset(ptr.get());
        kept = ptr.release();
        EXPECT_EQ(ptr.get(), nullptr);
    }).join();
    EXPECT_EQ(counted::destroyed, 0);
    delete kept;

    // Built with a null cleanup, this pointer leaves its values to their owner. on_stack is still
    // alive at the check below, so the count of 1 comes from kept alone.
    vantle::thread_specific_ptr<counted> no_cleanup(nullptr);
    counted on_stack(2);
    vantle::thread([&] { no_cleanup.reset(&on_stack); }).join();
    EXPECT_EQ(counted::destroyed, 1) << "only the deleted one";
}

// Counts the cleanups of ints stored through a key that no longer exists.
std::atomic<int> orphan_cleanups{0};
void orphan_cleanup(int* p) {
    ++orphan_cleanups;
    delete p;
}

// The two objects occupy the same storage in turn while one thread keeps running. Keys come from a
// counter and not from the object's address, so the new string pointer cannot meet the int stored
// through the old one.
TEST(ThreadSpecificStorage, ObjectMadeWhereADestroyedOneLivedSeesNoOldValue) {
    for (const launcher& l : launchers()) {
        SCOPED_TRACE(l.name);
        orphan_cleanups = 0;
        alignas(vantle::thread_specific_ptr<std::string>) unsigned char storage[64];
        static_assert(sizeof(vantle::thread_specific_ptr<int>) <= sizeof storage, "room for either");
        auto* old_key = new (storage) vantle::thread_specific_ptr<int>(&orphan_cleanup);
        std::promise<void> stored, replaced;
        std::string* seen = reinterpret_cast<std::string*>(1);
        // run returns only after its thread has ended, so a further thread drives it and leaves
        // this one free to swap the objects in between.
        std::thread driver([&] {
            l.run([&] {
                old_key->reset(new int(7));
                stored.set_value();
                replaced.get_future().wait();
                auto* new_key = std::launder(reinterpret_cast<vantle::thread_specific_ptr<std::string>*>(storage));
                seen = new_key->get();
                new_key->reset(new std::string("fresh"));
            });
        });
        stored.get_future().wait();
        old_key->~thread_specific_ptr();
        auto* new_key = new (storage) vantle::thread_specific_ptr<std::string>();
        replaced.set_value();
        driver.join();
        EXPECT_EQ(seen, nullptr);
        // The entry carries its own cleanup function, so exit processing can run it although the
        // object it was stored through is gone.
        EXPECT_EQ(orphan_cleanups, 1) << "the old value is still cleaned up when the thread ends";
        new_key->~thread_specific_ptr();
    }
}

// More keys than any cache in front of the per-thread map holds, changed
// through every entry point in a fixed pseudo-random order and checked
// against a plain model after each step.
TEST(ThreadSpecificStorage, ManyKeysStayConsistentThroughEveryEntryPoint) {
    for (const launcher& l : launchers()) {
        SCOPED_TRACE(l.name);
        l.run([] {
            constexpr int keys = 70;
            std::vector<std::unique_ptr<vantle::thread_specific_ptr<int>>> ptrs;
            for (int i = 0; i < keys; ++i)
                ptrs.push_back(std::make_unique<vantle::thread_specific_ptr<int>>(nullptr));
            std::vector<int> values(keys * 4);
            std::vector<int*> model(keys, nullptr);
            unsigned seed = 12345;
            int mismatches = 0;
            for (int step = 0; step < 20000; ++step) {
                // Unsigned arithmetic wraps, so the sequence is the same on each run. With 32 bits
                // the first step turns 12345 into 3554416254, which gives k 8, v at index 29,
                // operation 3 (no change) and probe 57.
                seed = seed * 1103515245u + 12345u;
                const int k = int((seed >> 8) % keys);
                int* const v = &values[(seed >> 20) % values.size()];
                switch ((seed >> 4) % 4) {
                    case 0:
                        ptrs[k]->reset(v);
                        model[k] = v;
                        break;
                    case 1:
                        ptrs[k]->release();
                        model[k] = nullptr;
                        break;
                    case 2:
                        ptrs[k]->reset();
                        model[k] = nullptr;
                        break;
                    default:
                        break;
                }
                const int probe = int((seed >> 12) % keys);
                // Looks at the key just changed and at a second one. Keys that share a cache slot
                // push each other out, so a slot left stale by a change would show up as a
                // difference from the model.
                if (ptrs[probe]->get() != model[probe] || ptrs[k]->get() != model[k])
                    ++mismatches;
            }
            EXPECT_EQ(mismatches, 0);
            for (auto& p : ptrs)
                p->release();
        });
    }
}

vantle::thread_specific_ptr<std::string>* replaced_key = nullptr;

// set_tss_data puts "b" in the entry before it cleans "a". The cleanup of "a" then stores a third
// string, and that inner reset cleans "b" before the cleanup of "a" returns. Only "a" triggers a
// store, so the nesting stops there.
void replaced_cleanup(std::string* s) {
    events().add("cleaned " + *s);
    if (*s == "a")
        replaced_key->reset(new std::string("stored by cleanup"));
    delete s;
}

TEST(ThreadSpecificStorage, CleanupOfAReplacedValueMayStoreAgain) {
    vantle::thread_specific_ptr<std::string> key(&replaced_cleanup);
    replaced_key = &key;
    std::string seen;
    vantle::thread([&] {
        key.reset(new std::string("a"));
        key.reset(new std::string("b"));  // cleans "a", whose cleanup stores again
        seen = *key;
    }).join();
    // Every value cleaned exactly once; the last one stored is the one kept.
    EXPECT_EQ(events().take(), (std::vector<std::string>{"cleaned a", "cleaned b", "cleaned stored by cleanup"}));
    EXPECT_EQ(seen, "stored by cleanup");
    replaced_key = nullptr;
}

// Two keys in address order; the cleanup of the first misbehaves in every way
// the exit passes must survive.
vantle::thread_specific_ptr<std::string>* exit_keys = nullptr;
vantle::detail::thread_data_base* record_in_body = nullptr;

// The entry for "p" is erased before this runs, so the first reset finds nothing to clean. The two
// stores that follow add new entries, which the same loop picks up: keys[0] with "p again", then
// keys[1] with "q". The callback has to wait until storage is empty and the outer loop starts
// over.
void exit_key_cleanup(std::string* s) {
    events().add(*s + " cleanup");
    if (*s == "p") {
        exit_keys[0].reset();  // resetting its own key must not clean it twice
        // A foreign thread gets here from the key's destructor, when the platform has already
        // cleared the key; the record must have been put back for this comparison to hold.
        if (vantle::detail::get_current_thread_data() != record_in_body)
            events().add("second record");
        exit_keys[1].reset(new std::string("q"));
        exit_keys[0].reset(new std::string("p again"));  // must not be lost
        vantle::at_thread_exit([] { events().add("callback from cleanup"); });
    }
    delete s;
}

TEST(ExitProcessing, CallbacksNewestFirstThenStorageUntilBothAreEmpty) {
    vantle::thread_specific_ptr<std::string> keys[2] = {vantle::thread_specific_ptr<std::string>(&exit_key_cleanup),
                                                        vantle::thread_specific_ptr<std::string>(&exit_key_cleanup)};
    exit_keys = keys;
    for (const auto& l : launchers()) {
        SCOPED_TRACE(l.name);
        l.run([&] {
            keys[0].reset(new std::string("p"));
            // The store above has made a record if the thread had none, so this is not null on a
            // foreign thread either.
            record_in_body = vantle::detail::get_current_thread_data();
            vantle::at_thread_exit([] { events().add("first"); });
            vantle::at_thread_exit([] {
                events().add("second");
                vantle::at_thread_exit([] { events().add("added by second"); });
            });
        });
        // Callbacks are pushed at the head of the list, so "second" runs before "first", and the
        // one it adds goes ahead of "first" too.
        const std::vector<std::string> expected = {
            "second", "added by second", "first", "p cleanup", "p again cleanup", "q cleanup", "callback from cleanup"};
        EXPECT_EQ(events().take(), expected);
    }
    exit_keys = nullptr;
}

TEST(ExitProcessing, ForeignThreadRecordIsReleasedAtExit) {
    vantle::weak_ptr<vantle::detail::thread_data_base> record;
    bool interruption_enabled = true;
    std::thread([&] {
        // An empty callback is enough to give the foreign thread a record. The weak pointer does
        // not keep it alive, so expiry after the join shows that exit processing dropped self_ref,
        // the record's hold on itself.
        vantle::at_thread_exit([] {});
        record = vantle::detail::get_current_thread_data()->shared_from_this();
        interruption_enabled = vantle::this_thread::interruption_enabled();
    }).join();
    EXPECT_TRUE(record.expired());
    EXPECT_FALSE(interruption_enabled);
}

// A waiter on another thread, so that a notification that never comes (or a
// mutex never handed back) fails the test instead of hanging it.
struct exit_notification_waiter {
    struct state {
        vantle::mutex m;
        vantle::condition_variable cv;
        bool ready = false;
        std::atomic<bool> locked{false};
        std::atomic<bool> woken{false};
    };
    // Shared with the waiter's thread, so a waiter that is detached after the time limit still has
    // a live mutex and condition variable.
    std::shared_ptr<state> s = std::make_shared<state>();
    std::thread waiter;

    exit_notification_waiter() {
        waiter = std::thread([st = s] {
            vantle::unique_lock<vantle::mutex> lk(st->m);
            // Set with m held. A thread that sees it and then locks m can get it only once the
            // waiter has released m inside wait, so the notification cannot come before the waiter
            // is listening.
            st->locked = true;
            while (!st->ready)
                st->cv.wait(lk);
            st->woken = true;
        });
    }
    // Passes once the waiter woke with the mutex; otherwise leaves it behind.
    bool woke_in_time() {
        const bool ok = eventually([&] { return s->woken.load(); });
        if (ok)
            waiter.join();
        else
            waiter.detach();
        return ok;
    }
};

TEST(NotifyAtThreadExit, LibraryThreadNotifiesAsItEnds) {
    exit_notification_waiter w;
    ASSERT_TRUE(eventually([&] { return w.s->locked.load(); }));
    vantle::thread t([st = w.s] {
        vantle::unique_lock<vantle::mutex> lk(st->m);
        st->ready = true;
        // Ownership of the mutex passes to the record through lk.release(); it is unlocked and the
        // waiters are notified as the thread ends, not at this call.
        vantle::notify_all_at_thread_exit(st->cv, std::move(lk));
    });
    // Not joined yet: the notification must not wait for the join.
    EXPECT_TRUE(w.woke_in_time());
    t.join();
}

TEST(NotifyAtThreadExit, ForeignThreadWithoutRecordKeepsTheLock) {
    vantle::mutex m;
    vantle::condition_variable cv;
    bool unlocked_after = false;
    bool has_record = true;
    std::thread([&] {
        vantle::unique_lock<vantle::mutex> lk(m);
        // With no record there is nothing to register with, so lk is not released and the by-value
        // parameter unlocks m when it is destroyed, at the latest by the end of this statement.
        // The try_lock below relies on that.
        vantle::notify_all_at_thread_exit(cv, std::move(lk));
        unlocked_after = m.try_lock();
        if (unlocked_after)
            m.unlock();
        has_record = vantle::detail::get_current_thread_data() != nullptr;
    }).join();
    EXPECT_TRUE(unlocked_after);
    EXPECT_FALSE(has_record);
}

TEST(NotifyAtThreadExit, ForeignThreadWithRecordNotifiesAtItsEnd) {
    exit_notification_waiter w;
    ASSERT_TRUE(eventually([&] { return w.s->locked.load(); }));
    std::thread t([st = w.s] {
        vantle::at_thread_exit([] {});  // gives the thread a record
        vantle::unique_lock<vantle::mutex> lk(st->m);
        st->ready = true;
        vantle::notify_all_at_thread_exit(st->cv, std::move(lk));
    });
    t.join();
    EXPECT_TRUE(w.woke_in_time());
}

// do_continuation counts its calls and returns with the lock given up, so make_state_ready has to
// test owns_lock before unlocking.
struct recording_state : vantle::detail::shared_state_base {
    std::atomic<int> continuations{0};
    void do_continuation(vantle::unique_lock<vantle::mutex>& lk) override {
        ++continuations;
        lk.unlock();  // a hook may release the lock itself
    }
};

TEST(MakeReadyAtThreadExit, LibraryThreadMakesTheStateReadyAsItEnds) {
    vantle::shared_ptr<recording_state> state(new recording_state);
    vantle::condition_variable external;
    state->external_waiters.push_back(&external);
    vantle::thread t([state] { vantle::detail::make_ready_at_thread_exit(state); });
    {
        vantle::unique_lock<vantle::mutex> lk(state->mutex);
        // The predicate lets a state that became ready before the wait pass at once, and the 10 s
        // limit turns a missing one into a failure. Waiting before the join shows that readiness
        // does not depend on it.
        EXPECT_TRUE(state->waiters.wait_for(lk, 10s, [&] { return state->done; }));
    }
    t.join();
    EXPECT_EQ(state->continuations, 1);
}

// Without a record make_ready_at_thread_exit drops its copy of the pointer at once; with one, the
// record holds the copy and gives it up as it goes away, without making the state ready. Either
// way only the test's own reference remains, hence a use count of 1.
TEST(MakeReadyAtThreadExit, ForeignThreadsDoNotMakeItReady) {
    for (const bool with_record : {false, true}) {
        SCOPED_TRACE(with_record ? "with record" : "without record");
        vantle::shared_ptr<recording_state> state(new recording_state);
        std::thread([&] {
            if (with_record)
                vantle::at_thread_exit([] {});
            vantle::detail::make_ready_at_thread_exit(state);
        }).join();
        EXPECT_FALSE(state->done);
        EXPECT_EQ(state.use_count(), 1) << "released";
        EXPECT_EQ(state->continuations, 0);
    }
}

}  // namespace
