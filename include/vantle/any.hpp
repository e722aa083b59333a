// vantle::any: one value of any copyable type, or nothing, queried by
// run-time type.
#ifndef VANTLE_ANY_HPP
#define VANTLE_ANY_HPP

#include <vantle/config/export.hpp>

#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace vantle {

class VANTLE_SYMBOL_VISIBLE bad_any_cast : public std::bad_cast {
public:
    const char* what() const noexcept override { return "vantle::bad_any_cast: failed conversion using vantle::any_cast"; }
};

// Type erasure behind one owning pointer: holder keeps the value, placeholder exposes its type and
// a way to copy it, and a null pointer is the empty state. Copying clones the holder, while moving
// only hands over the pointer.
class any {
public:
    any() noexcept = default;
    any(const any& other) : content_(other.content_ ? other.content_->clone() : nullptr) {}
    any(any&& other) noexcept = default;

    // Decay makes any("abc") store a const char* rather than an array. The constraint keeps a
    // non-const any from choosing this template over the copy constructor and ending up nested in
    // another any.
    template <class T, class D = typename std::decay<T>::type,
              class = typename std::enable_if<!std::is_same<D, any>::value>::type>
    any(T&& value) : content_(new holder<D>(std::forward<T>(value))) {}  // NOLINT: implicit by design

    any& operator=(const any& rhs) {
        // The copy is complete before the swap, so a throwing clone leaves this object unchanged
        // and self-assignment works.
        any(rhs).swap(*this);
        return *this;
    }
    any& operator=(any&& rhs) noexcept {
        content_ = std::move(rhs.content_);
        return *this;
    }
    template <class T, class D = typename std::decay<T>::type,
              class = typename std::enable_if<!std::is_same<D, any>::value>::type>
    any& operator=(T&& value) {
        any(std::forward<T>(value)).swap(*this);
        return *this;
    }

    void swap(any& other) noexcept { content_.swap(other.content_); }
    bool empty() const noexcept { return !content_; }
    bool has_value() const noexcept { return !empty(); }
    void clear() noexcept { content_.reset(); }
    void reset() noexcept { content_.reset(); }
    const std::type_info& type() const noexcept { return content_ ? content_->type() : typeid(void); }

private:
    struct placeholder {
        virtual ~placeholder() = default;
        virtual const std::type_info& type() const noexcept = 0;
        virtual placeholder* clone() const = 0;
    };
    template <class T>
    struct holder final : placeholder {
        template <class U>
        explicit holder(U&& v) : held(std::forward<U>(v)) {}
        const std::type_info& type() const noexcept override { return typeid(T); }
        // Returns a raw owning pointer, which the copy constructor puts straight into its
        // unique_ptr.
        placeholder* clone() const override { return new holder(held); }
        T held;
    };

    // Types are compared by their type_info, which compares by name across
    // shared objects, so a value stored in one library casts in another.
    template <class T>
    T* get() noexcept {
        // The downcast is valid only once the type test has passed. The match is exact: a stored
        // int is not found as long, nor a derived object as its base.
        return content_ && content_->type() == typeid(T) ? &static_cast<holder<T>*>(content_.get())->held : nullptr;
    }

    template <class T>
    friend T* any_cast(any*) noexcept;

    std::unique_ptr<placeholder> content_;
};

inline void swap(any& a, any& b) noexcept { a.swap(b); }

// Gives null for a null operand, an empty any or another type. Top-level const is stripped first,
// so asking for const int finds a stored int.
template <class T>
T* any_cast(any* operand) noexcept {
    return operand ? operand->template get<typename std::remove_cv<T>::type>() : nullptr;
}

template <class T>
const T* any_cast(const any* operand) noexcept {
    // Const is cast away only to reuse the lookup; the result is a pointer to const again.
    return any_cast<T>(const_cast<any*>(operand));
}

template <class T>
T any_cast(any& operand) {
    using U = typename std::remove_cv<typename std::remove_reference<T>::type>::type;
    // Stripping the reference lets any_cast<int&> find the stored int and refer to it, while
    // any_cast<int> returns a copy.
    U* p = any_cast<U>(&operand);
    if (!p)
        throw bad_any_cast();
    return static_cast<T>(*p);
}

template <class T>
T any_cast(const any& operand) {
    using U = typename std::remove_cv<typename std::remove_reference<T>::type>::type;
    // Going through const U& means a request for a non-const reference does not compile.
    return any_cast<const U&>(const_cast<any&>(operand));
}

template <class T>
T any_cast(any&& operand) {
    using U = typename std::remove_cv<typename std::remove_reference<T>::type>::type;
    // Rejects any_cast<int&> on a temporary any, whose value would be gone once the full
    // expression ends.
    static_assert(std::is_rvalue_reference<T&&>::value || std::is_const<typename std::remove_reference<T>::type>::value,
                  "any_cast of an rvalue must not yield a non-const lvalue reference");
    U* p = any_cast<U>(&operand);
    if (!p)
        throw bad_any_cast();
    // Moves from the held value only; the operand still owns a holder with the moved-from object.
    return static_cast<T>(std::move(*p));
}

}  // namespace vantle

#endif
