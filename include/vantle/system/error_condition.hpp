// error_condition: a portable condition value (for the generic category, an
// errno value) that error codes of any category can be compared with.
#ifndef VANTLE_SYSTEM_ERROR_CONDITION_HPP
#define VANTLE_SYSTEM_ERROR_CONDITION_HPP

#include <vantle/system/error_category.hpp>

#include <string>
#include <system_error>

namespace vantle {
namespace system {

class error_condition {
public:
    // A null category stands for the generic category; it lets the system
    // category name its generic conditions without referring to the generic
    // category object, which not every library carries.
    constexpr error_condition() noexcept : val_(0), cat_(nullptr) {}
    constexpr error_condition(int val, const error_category& cat) noexcept : val_(val), cat_(&cat) {}
    constexpr error_condition(int val, const error_category* cat) noexcept : val_(val), cat_(cat) {}

    void assign(int val, const error_category& cat) noexcept {
        val_ = val;
        cat_ = &cat;
    }
    void clear() noexcept {
        val_ = 0;
        cat_ = nullptr;
    }

    constexpr int value() const noexcept { return val_; }
    const error_category& category() const noexcept { return cat_ ? *cat_ : generic_category(); }
    std::string message() const { return cat_ ? cat_->message(val_) : detail::errno_message(val_); }
    bool failed() const noexcept { return cat_ ? cat_->failed(val_) : val_ != 0; }
    explicit operator bool() const noexcept { return failed(); }

    operator std::error_condition() const {
        if (!cat_)
            return std::error_condition(val_, std::generic_category());
        return std::error_condition(val_, static_cast<const std::error_category&>(*cat_));
    }

    friend bool operator==(const error_condition& a, const error_condition& b) noexcept {
        return a.val_ == b.val_ && same_category(a.cat_, b.cat_);
    }
    friend bool operator!=(const error_condition& a, const error_condition& b) noexcept { return !(a == b); }

private:
    friend class error_code;

    static bool is_generic(const error_category* c) noexcept { return !c || c->id_ == detail::generic_category_id; }
    static bool same_category(const error_category* a, const error_category* b) noexcept {
        if (!a || !b)
            return is_generic(a) && is_generic(b);
        return *a == *b;
    }

    int val_;
    const error_category* cat_;
};

}  // namespace system
}  // namespace vantle

#endif
