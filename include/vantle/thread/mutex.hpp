// vantle::mutex (a platform mutex), the scoped locks unique_lock and
// lock_guard, and their tag arguments.
#ifndef VANTLE_THREAD_MUTEX_HPP
#define VANTLE_THREAD_MUTEX_HPP

#include <vantle/exception/wrapexcept.hpp>
#include <vantle/thread/config.hpp>
#include <vantle/thread/detail/posix.hpp>
#include <vantle/thread/exceptions.hpp>

#include <cerrno>

#include <pthread.h>

namespace vantle {

// Wraps a pthread mutex, turning failures to create or lock it into exceptions, and layers scoped
// ownership on top. lock_guard ties the lock to its own lifetime, while unique_lock keeps a
// pointer and an ownership flag so that locking can be deferred, tried, undone early or moved to
// another object. Both refer to a mutex they do not own, so it must outlive them. The flag is a
// plain bool, so a single unique_lock must not be used by several threads at once.
class mutex {
public:
    mutex() {
        const int r = ::pthread_mutex_init(&m_, nullptr);
        if (r != 0)
            VANTLE_THROW_EXCEPTION(thread_resource_error(r, "vantle:: mutex constructor failed in pthread_mutex_init"));
    }
    mutex(const mutex&) = delete;
    mutex& operator=(const mutex&) = delete;
    ~mutex() { detail::posix::mutex_destroy(&m_); }

    void lock() {
        const int r = detail::posix::mutex_lock(&m_);
        if (r != 0)
            VANTLE_THROW_EXCEPTION(lock_error(r, "vantle: mutex lock failed in pthread_mutex_lock"));
    }
    // Unlocking has no failure a caller could act on; errors are ignored.
    void unlock() noexcept { detail::posix::mutex_unlock(&m_); }
    bool try_lock() {
        const int r = detail::posix::mutex_trylock(&m_);
        // A mutex that is already held is an ordinary outcome and yields false; other nonzero
        // codes throw.
        if (r == EBUSY)
            return false;
        if (r != 0)
            VANTLE_THROW_EXCEPTION(lock_error(r, "vantle: mutex try_lock failed in pthread_mutex_trylock"));
        return true;
    }

    using native_handle_type = pthread_mutex_t*;
    native_handle_type native_handle() noexcept { return &m_; }

private:
    pthread_mutex_t m_;
};

struct defer_lock_t {
    explicit defer_lock_t() = default;
};
struct try_to_lock_t {
    explicit try_to_lock_t() = default;
};
struct adopt_lock_t {
    explicit adopt_lock_t() = default;
};
constexpr defer_lock_t defer_lock{};
constexpr try_to_lock_t try_to_lock{};
constexpr adopt_lock_t adopt_lock{};

template <class Mutex>
class lock_guard {
public:
    explicit lock_guard(Mutex& m) : m_(m) { m_.lock(); }
    // The caller must already hold m: nothing is locked here, yet the destructor unlocks it.
    lock_guard(Mutex& m, adopt_lock_t) noexcept : m_(m) {}
    lock_guard(const lock_guard&) = delete;
    lock_guard& operator=(const lock_guard&) = delete;
    ~lock_guard() { m_.unlock(); }

private:
    Mutex& m_;
};

template <class Mutex>
class unique_lock {
public:
    using mutex_type = Mutex;

    unique_lock() noexcept = default;
    explicit unique_lock(Mutex& m) : m_(&m) { lock(); }
    unique_lock(Mutex& m, defer_lock_t) noexcept : m_(&m) {}
    // A failed attempt leaves m_ set and owns_ false, so test owns_lock() before touching the
    // guarded data.
    unique_lock(Mutex& m, try_to_lock_t) : m_(&m) { try_lock(); }
    unique_lock(Mutex& m, adopt_lock_t) noexcept : m_(&m), owns_(true) {}
    unique_lock(const unique_lock&) = delete;
    unique_lock& operator=(const unique_lock&) = delete;
    unique_lock(unique_lock&& other) noexcept : m_(other.m_), owns_(other.owns_) {
        // Emptying the source leaves a single object responsible for the unlock.
        other.m_ = nullptr;
        other.owns_ = false;
    }
    unique_lock& operator=(unique_lock&& other) noexcept {
        if (this != &other) {
            // The mutex held so far is unlocked first; once m_ is overwritten, nothing here could
            // unlock it.
            if (owns_ && m_ != nullptr)
                m_->unlock();
            m_ = other.m_;
            owns_ = other.owns_;
            other.m_ = nullptr;
            other.owns_ = false;
        }
        return *this;
    }
    ~unique_lock() {
        if (owns_ && m_ != nullptr)
            m_->unlock();
    }

    // Each call goes through the mutex only on the branch that tested it, so
    // optimisers see no call through a null pointer.
    void lock() {
        if (m_ != nullptr && !owns_) {
            m_->lock();
            // Set only after the mutex call returns, so if that throws, the destructor does not
            // unlock a mutex it never acquired.
            owns_ = true;
            return;
        }
        throw_cannot_lock();
    }
    bool try_lock() {
        if (m_ != nullptr && !owns_) {
            owns_ = m_->try_lock();
            return owns_;
        }
        throw_cannot_lock();
    }
    void unlock() {
        if (m_ != nullptr && owns_) {
            m_->unlock();
            owns_ = false;
            return;
        }
        if (m_ == nullptr)
            VANTLE_THROW_EXCEPTION(lock_error(EPERM, "vantle unique_lock has no mutex"));
        VANTLE_THROW_EXCEPTION(lock_error(EPERM, "vantle unique_lock doesn't own the mutex"));
    }

    // Gives up the mutex without unlocking it.
    Mutex* release() noexcept {
        // With the fields cleared the destructor does nothing, so a caller that held the lock must
        // unlock the returned mutex itself.
        Mutex* m = m_;
        m_ = nullptr;
        owns_ = false;
        return m;
    }
    void swap(unique_lock& other) noexcept {
        Mutex* m = m_;
        bool o = owns_;
        m_ = other.m_;
        owns_ = other.owns_;
        other.m_ = m;
        other.owns_ = o;
    }

    Mutex* mutex() const noexcept { return m_; }
    bool owns_lock() const noexcept { return owns_; }
    explicit operator bool() const noexcept { return owns_; }

private:
    // Reached when the test in lock() or try_lock() failed, so a non-null m_ here means owns_ is
    // true. EDEADLK then reports the second lock attempt before it reaches the mutex.
    [[noreturn]] void throw_cannot_lock() const {
        if (m_ == nullptr)
            VANTLE_THROW_EXCEPTION(lock_error(EPERM, "vantle unique_lock has no mutex"));
        VANTLE_THROW_EXCEPTION(lock_error(EDEADLK, "vantle unique_lock owns already the mutex"));
    }

    Mutex* m_ = nullptr;
    bool owns_ = false;
};

}  // namespace vantle

#endif
