// A worker pool shut down by interruption: workers block on a task queue,
// finish the task in hand with interruption disabled, and leave their wait
// with thread_interrupted when the pool is stopped.
#include <vantle/thread.hpp>

#include <cstdio>
#include <deque>
#include <functional>
#include <vector>

namespace {

class worker_pool {
public:
    explicit worker_pool(unsigned n) {
        for (unsigned i = 0; i < n; ++i)
            workers_.emplace_back([this, i] { work(i); });
    }
    ~worker_pool() { stop(); }

    void submit(std::function<void()> task) {
        {
            vantle::lock_guard<vantle::mutex> lk(m_);
            tasks_.push_back(std::move(task));
        }
        cv_.notify_one();
    }

    // Waits until the queue is empty, then interrupts every worker and joins.
    void stop() {
        {
            vantle::unique_lock<vantle::mutex> lk(m_);
            while (!tasks_.empty() || busy_ != 0)
                idle_cv_.wait(lk);
        }
        for (auto& w : workers_)
            w.interrupt();
        for (auto& w : workers_)
            if (w.joinable())
                w.join();
    }

private:
    void work(unsigned id) {
        static vantle::thread_specific_ptr<unsigned> done_here;  // one counter per worker
        done_here.reset(new unsigned(0));
        vantle::at_thread_exit([id] { std::printf("worker %u: stopped\n", id); });
        try {
            for (;;) {
                std::function<void()> task;
                {
                    vantle::unique_lock<vantle::mutex> lk(m_);
                    // The wait is an interruption point: stop() ends it.
                    cv_.wait(lk, [this] { return !tasks_.empty(); });
                    task = std::move(tasks_.front());
                    tasks_.pop_front();
                    ++busy_;
                }
                {
                    // A task in hand is always finished.
                    vantle::this_thread::disable_interruption no_interruption;
                    task();
                    ++*done_here;
                }
                {
                    vantle::lock_guard<vantle::mutex> lk(m_);
                    --busy_;
                }
                idle_cv_.notify_all();
            }
        } catch (const vantle::thread_interrupted&) {
            std::printf("worker %u: interrupted after %u tasks\n", id, *done_here);
            throw;  // ends the thread normally
        }
    }

    vantle::mutex m_;
    vantle::condition_variable cv_;
    vantle::condition_variable idle_cv_;
    std::deque<std::function<void()>> tasks_;
    unsigned busy_ = 0;
    std::vector<vantle::thread> workers_;
};

}  // namespace

int main() {
    vantle::mutex sum_mutex;
    unsigned long sum = 0;
    {
        worker_pool pool(3);
        for (unsigned long i = 1; i <= 100; ++i)
            pool.submit([&, i] {
                vantle::lock_guard<vantle::mutex> lk(sum_mutex);
                sum += i;
            });
        pool.stop();
    }
    std::printf("sum of 1..100 computed by the pool: %lu\n", sum);
    return sum == 5050 ? 0 : 1;
}
