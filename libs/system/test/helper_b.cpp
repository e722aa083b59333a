// The second shared object: carries the whole error facility and, linked
// symbolically, uses its own category objects.
#include "helpers.hpp"

#include <cerrno>
#include <string>

namespace system_test_b {

namespace {

// Runs name lookups, construction and comparison in one go, so it is true only if every one of
// them already works. The last term relies on a default code being value 0 in the system category.
bool probe() {
    using namespace vantle::system;
    return std::string(generic_category().name()) == "generic" && std::string(system_category().name()) == "system" &&
           error_code(EINVAL, generic_category()).failed() && error_code(0, system_category()) == error_code();
}

// Initialised dynamically while this object loads; the result is stored because a later call could
// no longer show how things stood then.
const bool early = probe();

}  // namespace

const vantle::system::error_category& category(kind k) {
    switch (k) {
        case generic_kind:
            return vantle::system::generic_category();
        case system_kind:
            return vantle::system::system_category();
        // Takes interop_kind and any out-of-range value, so every path returns a reference.
        default:
            return vantle::system::interop_category();
    }
}

vantle::system::error_code make_code(int value, kind k) {
    return vantle::system::error_code(value, category(k));
}

bool equal(const vantle::system::error_code& a, const vantle::system::error_code& b) {
    return a == b;
}

bool equal(const vantle::system::error_code& a, const vantle::system::error_condition& b) {
    return a == b;
}

// For categories other than generic and system the result lives inside c, so it must not outlive
// c.
const std::error_category& std_view(const vantle::system::error_category& c) {
    return c;
}

bool usable_during_static_init() {
    return early;
}

}  // namespace system_test_b
