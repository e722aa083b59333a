// Small helpers shared by the thread library's tests: a gate threads wait at,
// and polling for states another thread reaches.
#ifndef VANTLE_THREAD_TEST_SUPPORT_HPP
#define VANTLE_THREAD_TEST_SUPPORT_HPP

#include <vantle/thread.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace vantle_test {

// Standard-library primitives on purpose: waiting here is not an
// interruption point and does not touch the library under test.
class gate {
public:
    void open() {
        std::lock_guard<std::mutex> lk(m_);
        open_ = true;
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lk(m_);
        cv_.wait(lk, [this] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

template <class Predicate>
bool eventually(Predicate pred, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// True once the thread is registered as blocked in an interruptible wait.
inline bool blocked_in_wait(const vantle::thread& t) {
    const vantle::detail::thread_data_ptr info = t.get_thread_info();
    if (!info)
        return false;
    return eventually([&] {
        vantle::lock_guard<vantle::mutex> lk(info->state_mutex);
        return info->waiting_cond != nullptr;
    });
}

// Runs check in a forked child with a time limit, so that a crash or a hang
// fails the case instead of the whole run. True when check returned true.
inline bool passes_in_child(const std::function<bool()>& check, unsigned seconds = 10) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(seconds);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vantle_test

#endif
