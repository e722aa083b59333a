// error_category: the abstract base of every error category, and the three
// shared categories (generic, system, interop) with their accessors.
#ifndef VANTLE_SYSTEM_ERROR_CATEGORY_HPP
#define VANTLE_SYSTEM_ERROR_CATEGORY_HPP

#include <vantle/system/config.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

namespace vantle {
namespace system {

class error_code;
class error_condition;

namespace detail {

// Each library holds its own category objects, so identity is decided by
// these identifiers rather than by address.
constexpr std::uint64_t generic_category_id = 0xB2AB117A257EDFD0ULL;
constexpr std::uint64_t system_category_id = 0xB2AB117A257EDFD1ULL;
constexpr std::uint64_t interop_category_id = 0xB2AB117A257EDFD2ULL;

// The C library's text for an errno value; shared by the generic and system
// categories and by default-constructed codes.
inline std::string errno_message(int ev) {
    const char* m = std::strerror(ev);
    return m ? m : "Unknown error";
}

}  // namespace detail

class VANTLE_SYSTEM_DECL error_category {
public:
    error_category(const error_category&) = delete;
    error_category& operator=(const error_category&) = delete;

    virtual const char* name() const noexcept = 0;
    virtual error_condition default_error_condition(int ev) const noexcept;
    virtual bool equivalent(int code, const error_condition& condition) const noexcept;
    virtual bool equivalent(const error_code& code, int condition) const noexcept;
    virtual std::string message(int ev) const = 0;
    // Never throws; formats into buffer (length len, terminator included) and
    // returns the text, which may be a constant instead of buffer.
    virtual const char* message(int ev, char* buffer, std::size_t len) const noexcept;
    virtual bool failed(int ev) const noexcept;

    // The standard library's view of this category: the standard system or
    // generic category for those two, otherwise an adapter built once in this
    // object's own storage. Defined in the libraries that carry the bridge.
    operator const std::error_category&() const;

    friend bool operator==(const error_category& a, const error_category& b) noexcept {
        return b.id_ == 0 ? &a == &b : a.id_ == b.id_;
    }
    friend bool operator!=(const error_category& a, const error_category& b) noexcept { return !(a == b); }

protected:
    ~error_category() = default;
    constexpr error_category() noexcept : id_(0), stdcat_{}, sc_init_(0) {}
    explicit constexpr error_category(std::uint64_t id) noexcept : id_(id), stdcat_{}, sc_init_(0) {}

private:
    friend class error_code;
    friend class error_condition;

    const std::error_category& init_stdcat() const;

    std::uint64_t id_;
    // Raw room for the adapter (a standard error_category holding one pointer).
    alignas(void*) mutable unsigned char stdcat_[2 * sizeof(void*)];
    mutable std::atomic<unsigned> sc_init_;
};

namespace detail {

class VANTLE_SYSTEM_DECL generic_error_category final : public error_category {
public:
    constexpr generic_error_category() noexcept : error_category(generic_category_id) {}
    const char* name() const noexcept override;
    std::string message(int ev) const override;
    const char* message(int ev, char* buffer, std::size_t len) const noexcept override;
};

class VANTLE_SYSTEM_DECL system_error_category final : public error_category {
public:
    constexpr system_error_category() noexcept : error_category(system_category_id) {}
    const char* name() const noexcept override;
    // (ev, null): every system value maps to the generic condition of the same number.
    error_condition default_error_condition(int ev) const noexcept override;
    std::string message(int ev) const override;
    const char* message(int ev, char* buffer, std::size_t len) const noexcept override;
};

// Reported as the category of an error_code that wraps a standard-library code.
class VANTLE_SYSTEM_DECL interop_error_category final : public error_category {
public:
    constexpr interop_error_category() noexcept : error_category(interop_category_id) {}
    const char* name() const noexcept override;
    std::string message(int ev) const override;
    const char* message(int ev, char* buffer, std::size_t len) const noexcept override;
};

// The single static objects; constant-initialised, so usable before any
// dynamic initialisation runs. Defined (and exported) by the libraries that
// carry each category.
template <class T>
struct generic_cat_holder {
    static VANTLE_SYSTEM_DECL generic_error_category instance;
};
template <class T>
struct system_cat_holder {
    static VANTLE_SYSTEM_DECL system_error_category instance;
};
template <class T>
struct interop_cat_holder {
    static VANTLE_SYSTEM_DECL interop_error_category instance;
};

template <class T>
generic_error_category generic_cat_holder<T>::instance;
template <class T>
system_error_category system_cat_holder<T>::instance;
template <class T>
interop_error_category interop_cat_holder<T>::instance;

extern template struct generic_cat_holder<void>;
extern template struct system_cat_holder<void>;
extern template struct interop_cat_holder<void>;

}  // namespace detail

constexpr const error_category& generic_category() noexcept {
    return detail::generic_cat_holder<void>::instance;
}
constexpr const error_category& system_category() noexcept {
    return detail::system_cat_holder<void>::instance;
}
constexpr const error_category& interop_category() noexcept {
    return detail::interop_cat_holder<void>::instance;
}

}  // namespace system
}  // namespace vantle

#endif
