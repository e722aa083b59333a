// The two exception objects prebuilt when the thread library loads, so that
// an allocation failure or a bad exception can be captured without
// allocating.
#ifndef VANTLE_THREAD_DETAIL_EXCEPTION_PTR_HPP
#define VANTLE_THREAD_DETAIL_EXCEPTION_PTR_HPP

#include <vantle/exception/exception.hpp>
#include <vantle/exception/wrapexcept.hpp>
#include <vantle/thread/config.hpp>
#include <vantle/thread/shared_ptr.hpp>

#include <exception>
#include <new>

namespace vantle {
namespace exception_detail {

class VANTLE_SYMBOL_VISIBLE bad_alloc_ : public vantle::exception, public std::bad_alloc {
public:
    ~bad_alloc_() noexcept override = default;
};

class VANTLE_SYMBOL_VISIBLE bad_exception_ : public vantle::exception, public std::bad_exception {
public:
    ~bad_exception_() noexcept override = default;
};

template <class T>
class VANTLE_SYMBOL_VISIBLE clone_impl final : public T, public clone_base {
public:
    clone_impl() = default;
    clone_impl(const clone_impl&) = default;
    ~clone_impl() noexcept override = default;

    clone_base* clone() const override { return new clone_impl(*this); }
    [[noreturn]] void rethrow() const override { throw *this; }
};

using exception_ptr = vantle::shared_ptr<const clone_base>;

// Built at load time, released at unload.
VANTLE_THREAD_DECL const exception_ptr& static_bad_alloc_exception() noexcept;
VANTLE_THREAD_DECL const exception_ptr& static_bad_exception_exception() noexcept;

}  // namespace exception_detail
}  // namespace vantle

#endif
