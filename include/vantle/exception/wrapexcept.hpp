// wrapexcept<E> and the throw helper every library raises through.
#ifndef VANTLE_EXCEPTION_WRAPEXCEPT_HPP
#define VANTLE_EXCEPTION_WRAPEXCEPT_HPP

#include <vantle/config/export.hpp>
#include <vantle/exception/exception.hpp>

#include <exception>
#include <type_traits>
#include <utility>

namespace vantle {

namespace exception_detail {

// Lets code holding only a base reference copy the whole exception and
// rethrow it with its dynamic type.
class VANTLE_SYMBOL_VISIBLE clone_base {
public:
    virtual clone_base* clone() const = 0;
    [[noreturn]] virtual void rethrow() const = 0;
    virtual ~clone_base() = default;

protected:
    clone_base() = default;
    clone_base(const clone_base&) = default;
    clone_base& operator=(const clone_base&) = default;
};

}  // namespace exception_detail

template <class E>
class VANTLE_SYMBOL_VISIBLE wrapexcept final : public exception_detail::clone_base, public E, public vantle::exception {
    static_assert(std::is_base_of<std::exception, E>::value || std::is_class<E>::value,
                  "wrapexcept needs a class type");

public:
    explicit wrapexcept(const E& e) : E(e) {}
    explicit wrapexcept(E&& e) : E(std::move(e)) {}
    wrapexcept(const E& e, const char* function, const char* file, int line) : E(e) {
        set_location(function, file, line);
    }
    wrapexcept(const wrapexcept&) = default;
    wrapexcept& operator=(const wrapexcept&) = default;
    ~wrapexcept() noexcept override = default;

    exception_detail::clone_base* clone() const override { return new wrapexcept(*this); }
    [[noreturn]] void rethrow() const override { throw *this; }
};

// Raise e as wrapexcept<E>, recording where. An E that already is a
// vantle::exception is wrapped again so the rule "catch as E or any base"
// holds uniformly.
template <class E>
[[noreturn]] void throw_exception(const E& e, const char* function, const char* file, int line) {
    throw wrapexcept<typename std::decay<E>::type>(e, function, file, line);
}

template <class E>
[[noreturn]] void throw_exception(const E& e) {
    throw wrapexcept<typename std::decay<E>::type>(e);
}

}  // namespace vantle

#define VANTLE_THROW_EXCEPTION(e) ::vantle::throw_exception((e), __func__, __FILE__, __LINE__)

#endif
