// vantle::shared_ptr, weak_ptr, enable_shared_from_this and bad_weak_ptr: the
// reference-counted handles through which thread records are shared.
#ifndef VANTLE_THREAD_SHARED_PTR_HPP
#define VANTLE_THREAD_SHARED_PTR_HPP

#include <vantle/config/export.hpp>
#include <vantle/exception/wrapexcept.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <type_traits>
#include <utility>

namespace vantle {

// Implements shared ownership through handles that point at a common heap control block. A handle
// holds the object pointer it gives out and the block whose counts decide when the object, and
// later the block, is deleted. The first shared_ptr made from a raw pointer creates the block and,
// for a class deriving from enable_shared_from_this, plants a weak reference inside the object so
// that it can produce further owners itself. The counts are atomic, but a handle is a plain pair
// of pointers, so threads that modify the same handle need their own lock.
class VANTLE_SYMBOL_VISIBLE bad_weak_ptr : public std::exception {
public:
    const char* what() const noexcept override { return "tr1::bad_weak_ptr"; }
};

template <class T>
class shared_ptr;
template <class T>
class weak_ptr;
template <class T>
class enable_shared_from_this;

namespace detail {

// Control block: a strong and a weak count. The strong owners together hold
// one weak count, so the block outlives the object for as long as weak
// references need to read the strong count.
class sp_counted_base {
public:
    sp_counted_base() noexcept = default;
    sp_counted_base(const sp_counted_base&) = delete;
    sp_counted_base& operator=(const sp_counted_base&) = delete;
    virtual ~sp_counted_base() = default;

    virtual void dispose() noexcept = 0;
    virtual void destroy() noexcept { delete this; }

    // The caller must already hold a strong reference, so the count is at least 1; from a weak
    // reference use add_ref_lock().
    void add_ref_copy() noexcept { use_count_.fetch_add(1); }
    // Fails once the object is gone: a weak reference cannot revive it.
    bool add_ref_lock() noexcept {
        // A plain increment could raise 0 to 1 after disposal has begun. Here a count read as 2 is
        // changed only from 2 to 3; if another thread altered it meanwhile, the failed exchange
        // reloads c and the zero test runs again.
        std::int32_t c = use_count_.load();
        do {
            if (c == 0)
                return false;
        } while (!use_count_.compare_exchange_weak(c, c + 1));
        return true;
    }
    void release() noexcept {
        // fetch_sub returns the earlier value, so 1 means the last strong owner has left. The
        // owners' joint weak count is dropped only after dispose(), because the object may itself
        // contain a weak_ptr to this block, whose destructor still needs it.
        if (use_count_.fetch_sub(1) == 1) {
            dispose();
            weak_release();
        }
    }
    void weak_add_ref() noexcept { weak_count_.fetch_add(1); }
    void weak_release() noexcept {
        if (weak_count_.fetch_sub(1) == 1)
            destroy();
    }
    long use_count() const noexcept { return use_count_.load(); }

private:
    // Both start at 1: one for the shared_ptr creating the block, one for the weak count its
    // owners share.
    std::atomic<std::int32_t> use_count_{1};
    std::atomic<std::int32_t> weak_count_{1};
};

// Keeps the pointer type given at construction, so the delete uses X even when the last handle is
// a shared_ptr to a base class.
template <class X>
class sp_counted_impl_p final : public sp_counted_base {
public:
    explicit sp_counted_impl_p(X* p) noexcept : px_(p) {}
    void dispose() noexcept override { delete px_; }

private:
    X* px_;
};

// Chosen when p converts to an enable_shared_from_this base; other types fall to the variadic
// overload, which does nothing. A null p gives a null base and is skipped.
template <class X, class Y, class Z>
void sp_enable_shared_from_this(const shared_ptr<X>* owner, Y* p, const enable_shared_from_this<Z>* base) noexcept {
    if (base)
        base->accept_owner(*owner, p);
}
inline void sp_enable_shared_from_this(...) noexcept {}

}  // namespace detail

template <class T>
class shared_ptr {
public:
    using element_type = T;

    constexpr shared_ptr() noexcept = default;
    constexpr shared_ptr(std::nullptr_t) noexcept {}  // NOLINT: implicit like the standard one

    // Takes ownership of p; if the control block cannot be allocated, p is
    // deleted and the allocation failure passes on.
    template <class Y, class = typename std::enable_if<std::is_convertible<Y*, T*>::value>::type>
    explicit shared_ptr(Y* p) : px_(p) {
        try {
            pn_ = new detail::sp_counted_impl_p<Y>(p);
        } catch (...) {
            delete p;
            throw;
        }
        // Must follow the assignment of pn_, since the object's weak reference is derived from
        // this owner.
        detail::sp_enable_shared_from_this(this, p, p);
    }

    shared_ptr(const shared_ptr& r) noexcept : px_(r.px_), pn_(r.pn_) {
        if (pn_)
            pn_->add_ref_copy();
    }
    shared_ptr(shared_ptr&& r) noexcept : px_(r.px_), pn_(r.pn_) {
        // Ownership moves without touching the counts; the emptied source then releases nothing.
        r.px_ = nullptr;
        r.pn_ = nullptr;
    }
    template <class Y, class = typename std::enable_if<std::is_convertible<Y*, T*>::value>::type>
    shared_ptr(const shared_ptr<Y>& r) noexcept : px_(r.px_), pn_(r.pn_) {  // NOLINT: implicit upcast
        if (pn_)
            pn_->add_ref_copy();
    }
    template <class Y, class = typename std::enable_if<std::is_convertible<Y*, T*>::value>::type>
    shared_ptr(shared_ptr<Y>&& r) noexcept : px_(r.px_), pn_(r.pn_) {  // NOLINT: implicit upcast
        r.px_ = nullptr;
        r.pn_ = nullptr;
    }
    // Shares r's ownership while pointing at p (a part or base of r's object).
    template <class Y>
    shared_ptr(const shared_ptr<Y>& r, T* p) noexcept : px_(p), pn_(r.pn_) {
        if (pn_)
            pn_->add_ref_copy();
    }
    // Throws bad_weak_ptr when the object is already gone.
    template <class Y, class = typename std::enable_if<std::is_convertible<Y*, T*>::value>::type>
    explicit shared_ptr(const weak_ptr<Y>& r) {
        if (!r.pn_ || !r.pn_->add_ref_lock())
            VANTLE_THROW_EXCEPTION(bad_weak_ptr());
        // add_ref_lock() has already counted this reference, so another add_ref_copy() here would
        // leak the object.
        px_ = r.px_;
        pn_ = r.pn_;
    }

    ~shared_ptr() {
        if (pn_)
            pn_->release();
    }

    shared_ptr& operator=(const shared_ptr& r) noexcept {
        // The temporary takes the new reference before the old one is dropped at its destruction,
        // which keeps self-assignment harmless.
        shared_ptr(r).swap(*this);
        return *this;
    }
    shared_ptr& operator=(shared_ptr&& r) noexcept {
        shared_ptr(std::move(r)).swap(*this);
        return *this;
    }
    template <class Y>
    shared_ptr& operator=(const shared_ptr<Y>& r) noexcept {
        shared_ptr(r).swap(*this);
        return *this;
    }

    void reset() noexcept { shared_ptr().swap(*this); }
    template <class Y>
    void reset(Y* p) {
        // p must not already have an owner: a second control block would delete it a second time.
        shared_ptr(p).swap(*this);
    }
    void swap(shared_ptr& r) noexcept {
        std::swap(px_, r.px_);
        std::swap(pn_, r.pn_);
    }

    T* get() const noexcept { return px_; }
    T& operator*() const noexcept { return *px_; }
    T* operator->() const noexcept { return px_; }
    long use_count() const noexcept { return pn_ ? pn_->use_count() : 0; }
    // Tests the pointer, not ownership: a shared_ptr built from a null Y* has a use_count() of 1
    // and still converts to false.
    explicit operator bool() const noexcept { return px_ != nullptr; }

    template <class U>
    friend bool operator==(const shared_ptr& a, const shared_ptr<U>& b) noexcept {
        return a.get() == b.get();
    }
    template <class U>
    friend bool operator!=(const shared_ptr& a, const shared_ptr<U>& b) noexcept {
        return a.get() != b.get();
    }
    friend bool operator==(const shared_ptr& a, std::nullptr_t) noexcept { return !a; }
    friend bool operator!=(const shared_ptr& a, std::nullptr_t) noexcept { return static_cast<bool>(a); }

private:
    template <class Y>
    friend class shared_ptr;
    template <class Y>
    friend class weak_ptr;

    T* px_ = nullptr;
    detail::sp_counted_base* pn_ = nullptr;
};

template <class T>
class weak_ptr {
public:
    constexpr weak_ptr() noexcept = default;
    weak_ptr(const weak_ptr& r) noexcept : px_(r.px_), pn_(r.pn_) {
        if (pn_)
            pn_->weak_add_ref();
    }
    weak_ptr(weak_ptr&& r) noexcept : px_(r.px_), pn_(r.pn_) {
        r.px_ = nullptr;
        r.pn_ = nullptr;
    }
    template <class Y, class = typename std::enable_if<std::is_convertible<Y*, T*>::value>::type>
    weak_ptr(const shared_ptr<Y>& r) noexcept : px_(r.px_), pn_(r.pn_) {  // NOLINT: implicit like the standard one
        if (pn_)
            pn_->weak_add_ref();
    }
    ~weak_ptr() {
        if (pn_)
            pn_->weak_release();
    }

    weak_ptr& operator=(const weak_ptr& r) noexcept {
        weak_ptr(r).swap(*this);
        return *this;
    }
    weak_ptr& operator=(weak_ptr&& r) noexcept {
        weak_ptr(std::move(r)).swap(*this);
        return *this;
    }
    template <class Y>
    weak_ptr& operator=(const shared_ptr<Y>& r) noexcept {
        weak_ptr(r).swap(*this);
        return *this;
    }

    void swap(weak_ptr& r) noexcept {
        std::swap(px_, r.px_);
        std::swap(pn_, r.pn_);
    }
    void reset() noexcept { weak_ptr().swap(*this); }

    long use_count() const noexcept { return pn_ ? pn_->use_count() : 0; }
    // While other threads hold owners, a false result may be outdated at once; use lock() to
    // obtain the object.
    bool expired() const noexcept { return use_count() == 0; }
    // An empty shared_ptr when the object is gone.
    shared_ptr<T> lock() const noexcept {
        shared_ptr<T> r;
        if (pn_ && pn_->add_ref_lock()) {
            // Filled in directly because add_ref_lock() has already counted the reference that r
            // will release.
            r.px_ = px_;
            r.pn_ = pn_;
        }
        return r;
    }

private:
    template <class Y>
    friend class shared_ptr;
    template <class Y>
    friend class weak_ptr;

    // May dangle once the strong count reaches 0, so it is handed on as a shared_ptr only after
    // add_ref_lock() succeeds.
    T* px_ = nullptr;
    detail::sp_counted_base* pn_ = nullptr;
};

template <class T>
class enable_shared_from_this {
public:
    // Throws bad_weak_ptr while no shared_ptr owns the object, for instance inside its
    // constructor.
    shared_ptr<T> shared_from_this() { return shared_ptr<T>(weak_this_); }
    shared_ptr<const T> shared_from_this() const { return shared_ptr<const T>(weak_this_); }
    weak_ptr<T> weak_from_this() const noexcept { return weak_this_; }

protected:
    constexpr enable_shared_from_this() noexcept = default;
    // A copy is a new object: it does not inherit the original's owner.
    enable_shared_from_this(const enable_shared_from_this&) noexcept {}
    // Assignment copies no ownership either: the target keeps its own weak_this_.
    enable_shared_from_this& operator=(const enable_shared_from_this&) noexcept { return *this; }
    ~enable_shared_from_this() = default;

private:
    template <class X, class Y, class Z>
    friend void detail::sp_enable_shared_from_this(const shared_ptr<X>*, Y*,
                                                   const enable_shared_from_this<Z>*) noexcept;

    template <class X, class Y>
    void accept_owner(const shared_ptr<X>& owner, Y* p) const noexcept {
        // A live owner is not replaced. For a new object the strong count goes from 1 to 2 for the
        // temporary and back to 1, while the weak count stays raised from 1 to 2.
        if (weak_this_.expired())
            weak_this_ = shared_ptr<T>(owner, p);
    }

    // Weak, because a strong reference to itself would keep the object alive forever; mutable,
    // because accept_owner() is const.
    mutable weak_ptr<T> weak_this_;
};

}  // namespace vantle

#endif
