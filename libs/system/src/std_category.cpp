// The bridge to the standard library's error categories: the adapter that
// presents a category as a std::error_category, built once per category, and
// the error_code made from a standard-library code.
#include <vantle/system/error_code.hpp>

#include <sched.h>

#include <mutex>
#include <new>
#include <system_error>

namespace vantle {
namespace system {
namespace detail {

// Inside this class the plain name error_category is the standard base.
using vantle_category = vantle::system::error_category;

class VANTLE_SYSTEM_DECL std_category final : public std::error_category {
public:
    explicit std_category(const vantle_category* pc) noexcept : pc_(pc) {}

    const vantle_category& original() const noexcept { return *pc_; }

    const char* name() const noexcept override { return pc_->name(); }
    std::string message(int ev) const override { return pc_->message(ev); }
    std::error_condition default_error_condition(int ev) const noexcept override;
    bool equivalent(int code, const std::error_condition& condition) const noexcept override;
    bool equivalent(const std::error_code& code, int condition) const noexcept override;

private:
    const vantle_category* pc_;
};

namespace {

// The generic category's view is the standard generic category itself, so
// one test covers both.
bool is_generic_view(const std::error_category& c) noexcept {
    return &c == &std::generic_category();
}

}  // namespace

std::error_condition std_category::default_error_condition(int ev) const noexcept {
    // A null category (the generic one) converts to the standard generic category.
    return static_cast<std::error_condition>(pc_->default_error_condition(ev));
}

bool std_category::equivalent(int code, const std::error_condition& condition) const noexcept {
    const std::error_category& cc = condition.category();
    if (&cc == this)
        return pc_->equivalent(code, error_condition(condition.value(), *pc_));
    if (is_generic_view(cc))
        return pc_->equivalent(code, error_condition(condition.value(), generic_category()));
    if (const std_category* other = dynamic_cast<const std_category*>(&cc))
        return pc_->equivalent(code, error_condition(condition.value(), *other->pc_));
    return default_error_condition(code) == condition;
}

bool std_category::equivalent(const std::error_code& code, int condition) const noexcept {
    const std::error_category& cc = code.category();
    if (&cc == this)
        return pc_->equivalent(error_code(code.value(), *pc_), condition);
    if (is_generic_view(cc))
        return pc_->equivalent(error_code(code.value(), generic_category()), condition);
    if (const std_category* other = dynamic_cast<const std_category*>(&cc))
        return pc_->equivalent(error_code(code.value(), *other->pc_), condition);
    // No adapter stands for the generic category (it converts to the standard
    // one itself), so a foreign code matches nothing here.
    return false;
}

}  // namespace detail

static_assert(sizeof(detail::std_category) <= 2 * sizeof(void*), "adapter storage too small");
static_assert(alignof(detail::std_category) <= alignof(void*), "adapter storage misaligned");

error_category::operator const std::error_category&() const {
    if (id_ == detail::system_category_id)
        return std::system_category();
    if (id_ == detail::generic_category_id)
        return std::generic_category();
    if (sc_init_.load(std::memory_order_acquire) == 1)
        return *std::launder(reinterpret_cast<const detail::std_category*>(stdcat_));
    return init_stdcat();
}

const std::error_category& error_category::init_stdcat() const {
    static std::mutex mx_;
    std::lock_guard<std::mutex> lock(mx_);
    // The mutex belongs to this library; another library carrying its own
    // copy of this code may be converting the same category at this moment.
    // Claiming the flag (0 -> 2) lets exactly one of them build the adapter.
    unsigned expected = 0;
    if (sc_init_.compare_exchange_strong(expected, 2, std::memory_order_acquire)) {
        ::new (static_cast<void*>(stdcat_)) detail::std_category(this);
        sc_init_.store(1, std::memory_order_release);
    } else {
        while (sc_init_.load(std::memory_order_acquire) != 1)
            ::sched_yield();
    }
    return *std::launder(reinterpret_cast<const detail::std_category*>(stdcat_));
}

error_code::error_code(const std::error_code& ec) noexcept : val_(ec.value()), cat_(nullptr), lc_flags_(0) {
    const std::error_category& c = ec.category();
    const error_category* mine = nullptr;
    if (&c == &std::system_category())
        mine = &system_category();
    else if (&c == &std::generic_category())
        mine = &generic_category();
    else if (const detail::std_category* adapter = dynamic_cast<const detail::std_category*>(&c))
        mine = &adapter->original();
    if (mine) {
        *this = error_code(ec.value(), *mine);
        return;
    }
    std_cat_ = &c;
    lc_flags_ = 1;
}

}  // namespace system
}  // namespace vantle
