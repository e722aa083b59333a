// The two exception objects the thread library builds at load: an allocation
// failure and a bad exception, ready to be captured without allocating.
#include <vantle/thread/detail/exception_ptr.hpp>

namespace vantle {
namespace exception_detail {
namespace {

template <class E>
exception_ptr make_static_exception(const char* function) {
    clone_impl<E> e;
    e.set_location(function, "libs/exception/include/vantle/exception/detail/exception_ptr", 183);
    return exception_ptr(new clone_impl<E>(e));
}

}  // namespace

const exception_ptr& static_bad_alloc_exception() noexcept {
    static const exception_ptr e = make_static_exception<bad_alloc_>(
        "exception_ptr vantle::exception_detail::get_static_exception_object() [Exception = "
        "vantle::exception_detail::bad_alloc_]");
    return e;
}

const exception_ptr& static_bad_exception_exception() noexcept {
    static const exception_ptr e = make_static_exception<bad_exception_>(
        "exception_ptr vantle::exception_detail::get_static_exception_object() [Exception = "
        "vantle::exception_detail::bad_exception_]");
    return e;
}

namespace {

// Built while the library loads, before any caller can run.
struct build_at_load {
    build_at_load() noexcept {
        static_bad_alloc_exception();
        static_bad_exception_exception();
    }
} const built_at_load;

}  // namespace
}  // namespace exception_detail
}  // namespace vantle
