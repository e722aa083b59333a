// error_code: an error value with its category and an optional source
// location, in three words; the throw_sentinel convention for operations that
// report through an error_code reference.
#ifndef VANTLE_SYSTEM_ERROR_CODE_HPP
#define VANTLE_SYSTEM_ERROR_CODE_HPP

#include <vantle/system/config.hpp>
#include <vantle/system/errc.hpp>
#include <vantle/system/error_category.hpp>
#include <vantle/system/error_condition.hpp>
#include <vantle/system/source_location.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iosfwd>
#include <string>
#include <system_error>

namespace vantle {
namespace system {

namespace detail {

// Formats text into buffer the way every buffer form of message does.
inline const char* copy_message(const char* text, char* buffer, std::size_t len) noexcept {
    if (len == 0)
        return buffer;
    std::size_t n = std::strlen(text);
    if (n > len - 1)
        n = len - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return buffer;
}

// Buffer form shared by the generic and system categories.
inline const char* errno_message(int ev, char* buffer, std::size_t len) noexcept {
    if (len == 0)
        return buffer;
    if (len == 1) {
        buffer[0] = '\0';
        return buffer;
    }
    const char* m = std::strerror(ev);
    if (!m)
        return "Unknown error";
    copy_message(m, buffer, len);
    buffer[len - 1] = '\0';
    return buffer;
}

}  // namespace detail

class error_code {
public:
    // Flags word: 0 default, 1 wraps a standard-library code, 2/3 plain
    // (not failed/failed), above 3 the address of a source_location with
    // bit 0 = failed.
    constexpr error_code() noexcept : val_(0), cat_(nullptr), lc_flags_(0) {}
    error_code(int val, const error_category& cat) noexcept
        : val_(val), cat_(&cat), lc_flags_(2 + failed_impl(val, cat)) {}
    error_code(int val, const error_category& cat, const source_location* loc) noexcept
        : val_(val), cat_(&cat), lc_flags_(location_flags(val, cat, loc)) {}
    // From a standard-library code: codes of the standard system and generic
    // categories and of this library's adapters become ordinary codes of the
    // matching category; any other code is wrapped.
    VANTLE_SYSTEM_DECL explicit error_code(const std::error_code& ec) noexcept;

    void assign(int val, const error_category& cat) noexcept { *this = error_code(val, cat); }
    void assign(int val, const error_category& cat, const source_location* loc) noexcept {
        *this = error_code(val, cat, loc);
    }
    void clear() noexcept { *this = error_code(); }

    int value() const noexcept {
        if (lc_flags_ != 1)
            return val_;
        // Unsigned, so large addresses or values wrap instead of overflowing.
        unsigned tag = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(std_cat_) % 2097143u);
        return static_cast<int>(static_cast<unsigned>(val_) + 1000u * tag);
    }

    const error_category& category() const noexcept {
        if (lc_flags_ == 0)
            return system_category();
        if (lc_flags_ == 1)
            return interop_category();
        return *cat_;
    }

    bool failed() const noexcept {
        if ((lc_flags_ & 1) == 0)
            return false;
        return lc_flags_ != 1 || val_ != 0;
    }
    explicit operator bool() const noexcept { return failed(); }

    bool carries_location() const noexcept { return lc_flags_ > 3; }
    const source_location& location() const noexcept {
        static constexpr source_location none;
        if (lc_flags_ > 3)
            return *reinterpret_cast<const source_location*>(lc_flags_ & ~static_cast<std::uintptr_t>(1));
        return none;
    }

    std::string message() const {
        if (lc_flags_ == 0)
            return detail::errno_message(val_);
        if (lc_flags_ == 1)
            return std::error_code(val_, *std_cat_).message();
        return cat_->message(val_);
    }

    const char* message(char* buffer, std::size_t len) const noexcept {
        if (lc_flags_ == 0)
            return detail::errno_message(val_, buffer, len);
        if (lc_flags_ == 1) {
            if (len == 0)
                return buffer;
            try {
                return detail::copy_message(std::error_code(val_, *std_cat_).message().c_str(), buffer, len);
            } catch (...) {
                char text[64];
                std::snprintf(text, sizeof text, "No message text available for error %d", val_);
                return detail::copy_message(text, buffer, len);
            }
        }
        return cat_->message(val_, buffer, len);
    }

    std::string to_string() const {
        std::string r;
        if (lc_flags_ == 1) {
            r = "std:";
            r += std_cat_->name();
        } else {
            r = lc_flags_ == 0 ? "system" : cat_->name();
        }
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, ":%d", val_);
        r += buffer;
        return r;
    }

    std::string what() const {
        std::string r = message();
        r += " [";
        r += to_string();
        if (carries_location()) {
            r += " at ";
            r += location().to_string();
        }
        r += "]";
        return r;
    }

    // Needs the standard-library bridge (carried by libvantle_filesystem).
    operator std::error_code() const {
        if (lc_flags_ == 0)
            return std::error_code(0, std::system_category());
        if (lc_flags_ == 1)
            return std::error_code(val_, *std_cat_);
        return std::error_code(val_, static_cast<const std::error_category&>(*cat_));
    }

    friend bool operator==(const error_code& a, const error_code& b) noexcept {
        if ((a.lc_flags_ == 1) != (b.lc_flags_ == 1))
            return false;
        if (a.lc_flags_ == 1)
            return a.val_ == b.val_ && a.std_cat_ == b.std_cat_;
        return a.val_ == b.val_ && same_category(a.plain_category(), b.plain_category());
    }
    friend bool operator!=(const error_code& a, const error_code& b) noexcept { return !(a == b); }

    friend bool operator==(const error_code& code, const error_condition& cond) noexcept {
        if (code.lc_flags_ == 1)
            return static_cast<std::error_code>(code) == static_cast<std::error_condition>(cond);
        return code_side_equivalent(code, cond) || condition_side_equivalent(code, cond);
    }
    friend bool operator==(const error_condition& cond, const error_code& code) noexcept { return code == cond; }
    friend bool operator!=(const error_code& code, const error_condition& cond) noexcept { return !(code == cond); }
    friend bool operator!=(const error_condition& cond, const error_code& code) noexcept { return !(code == cond); }

    friend bool operator==(const error_code& code, errc e) noexcept { return code == make_error_condition(e); }
    friend bool operator==(errc e, const error_code& code) noexcept { return code == make_error_condition(e); }
    friend bool operator!=(const error_code& code, errc e) noexcept { return !(code == e); }
    friend bool operator!=(errc e, const error_code& code) noexcept { return !(code == e); }

    template <class Char, class Traits>
    friend std::basic_ostream<Char, Traits>& operator<<(std::basic_ostream<Char, Traits>& os, const error_code& ec) {
        return os << ec.to_string().c_str();
    }

private:
    friend class error_category;

    static bool failed_impl(int val, const error_category& cat) noexcept {
        // Generic and system: decided by the identifier, without a virtual call.
        if (cat.id_ - detail::generic_category_id <= 1)
            return val != 0;
        return cat.failed(val);
    }

    static std::uintptr_t location_flags(int val, const error_category& cat, const source_location* loc) noexcept {
        std::uintptr_t failed = failed_impl(val, cat) ? 1 : 0;
        // A null location must not yield 1, the wrapped-standard-code state.
        if (!loc)
            return 2 + failed;
        return reinterpret_cast<std::uintptr_t>(loc) | failed;
    }

    // The category of a code not in state 1; null stands for the system
    // category of a default code.
    const error_category* plain_category() const noexcept { return lc_flags_ == 0 ? nullptr : cat_; }

    static bool same_category(const error_category* a, const error_category* b) noexcept {
        if (!a || !b)
            return (!a || a->id_ == detail::system_category_id) && (!b || b->id_ == detail::system_category_id);
        return *a == *b;
    }

    // The code's category asked whether its value is equivalent to cond. A
    // default code is (0, system), whose default condition is (0, generic).
    static bool code_side_equivalent(const error_code& code, const error_condition& cond) noexcept {
        if (code.lc_flags_ == 0)
            return cond.val_ == 0 && error_condition::is_generic(cond.cat_);
        return code.cat_->equivalent(code.val_, cond);
    }

    // The condition's category asked whether code is equivalent to its value;
    // a null category is the generic one, whose equivalent is the default.
    static bool condition_side_equivalent(const error_code& code, const error_condition& cond) noexcept {
        if (cond.cat_)
            return cond.cat_->equivalent(code, cond.val_);
        return code.lc_flags_ != 0 && cond.val_ == code.val_ && code.cat_->id_ == detail::generic_category_id;
    }

    int val_;
    union {
        const error_category* cat_;
        const std::error_category* std_cat_;  // state 1
    };
    std::uintptr_t lc_flags_;
};

inline error_code make_error_code(errc e) noexcept {
    return error_code(static_cast<int>(e), generic_category());
}

namespace detail {
constexpr std::uintptr_t throw_sentinel_address = 8;
}

// Passed as the error_code reference of an operation, asks it to throw
// instead of storing the error. Never read or written; compare addresses
// (is_throw_sentinel).
inline error_code& throw_sentinel = *reinterpret_cast<error_code*>(detail::throw_sentinel_address);

inline bool is_throw_sentinel(const error_code& ec) noexcept {
    return reinterpret_cast<std::uintptr_t>(&ec) == detail::throw_sentinel_address;
}

}  // namespace system
}  // namespace vantle

#endif
