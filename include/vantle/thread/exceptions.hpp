// The exceptions of the thread library: errors of threads, locks and
// conditions (system errors of the generic category) and thread_interrupted.
#ifndef VANTLE_THREAD_EXCEPTIONS_HPP
#define VANTLE_THREAD_EXCEPTIONS_HPP

#include <vantle/system/error_code.hpp>
#include <vantle/system/system_error.hpp>
#include <vantle/thread/config.hpp>

namespace vantle {

// What an interruption point throws. Deliberately not a std::exception, so a
// generic "catch (std::exception&)" in a thread body does not swallow it.
class VANTLE_SYMBOL_VISIBLE thread_interrupted {};

class VANTLE_THREAD_DECL thread_exception : public system::system_error {
public:
    thread_exception(int ev, const char* what_arg);
    thread_exception(const system::error_code& ec, const char* what_arg);
    thread_exception(const thread_exception&) = default;
    thread_exception& operator=(const thread_exception&) = default;
    ~thread_exception() noexcept override;

    int native_error() const noexcept { return code().value(); }
};

class VANTLE_THREAD_DECL lock_error : public thread_exception {
public:
    lock_error(int ev, const char* what_arg);
    lock_error(const lock_error&) = default;
    lock_error& operator=(const lock_error&) = default;
    ~lock_error() noexcept override;
};

class VANTLE_THREAD_DECL thread_resource_error : public thread_exception {
public:
    thread_resource_error(int ev, const char* what_arg);
    thread_resource_error(const thread_resource_error&) = default;
    thread_resource_error& operator=(const thread_resource_error&) = default;
    ~thread_resource_error() noexcept override;
};

class VANTLE_THREAD_DECL condition_error : public system::system_error {
public:
    condition_error(int ev, const char* what_arg);
    condition_error(const condition_error&) = default;
    condition_error& operator=(const condition_error&) = default;
    ~condition_error() noexcept override;
};

}  // namespace vantle

#endif
