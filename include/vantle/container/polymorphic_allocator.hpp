// vantle::container::pmr::polymorphic_allocator<T>: a standard allocator over a
// memory_resource, so the standard containers can draw from the resources.
#ifndef VANTLE_CONTAINER_POLYMORPHIC_ALLOCATOR_HPP
#define VANTLE_CONTAINER_POLYMORPHIC_ALLOCATOR_HPP

#include <vantle/container/global_resource.hpp>
#include <vantle/container/memory_resource.hpp>

#include <cstddef>
#include <memory>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vantle {
namespace container {
namespace pmr {

// Adapts a memory_resource to the standard allocator interface: allocate and deallocate turn
// element counts into byte requests, while construct decides how a new object receives the
// allocator. Non-pair types go through detail::uses_allocator_args, whose argument tuple
// std::apply feeds to the constructor. Pairs go through the construct_pair overloads, which reduce
// to the piecewise form so that each member is handled on its own. The resource is held by bare
// pointer and must outlive the storage drawn from it.
template <class T>
class polymorphic_allocator;

namespace detail {

template <class T>
struct is_pair : std::false_type {};
template <class A, class B>
struct is_pair<std::pair<A, B>> : std::true_type {};

// The arguments that build a T with the allocator passed the way T takes it
// (leading allocator_arg, trailing allocator, or not at all).
template <class T, class Alloc, class... Args>
auto uses_allocator_args(const Alloc& alloc, Args&&... args) {
    if constexpr (!std::uses_allocator<T, Alloc>::value) {
        return std::forward_as_tuple(std::forward<Args>(args)...);
    } else if constexpr (std::is_constructible<T, std::allocator_arg_t, const Alloc&, Args...>::value) {
        // The tuple type is spelled out so that its elements stay references; std::make_tuple
        // would copy them. The tuple must be used before the arguments' lifetimes end.
        return std::tuple<std::allocator_arg_t, const Alloc&, Args&&...>(std::allocator_arg, alloc,
                                                                         std::forward<Args>(args)...);
    } else {
        // Reached only when the leading form does not fit, so a type accepting both forms gets the
        // allocator first.
        static_assert(std::is_constructible<T, Args..., const Alloc&>::value,
                      "a type that uses an allocator must take it first or last");
        return std::tuple<Args&&..., const Alloc&>(std::forward<Args>(args)..., alloc);
    }
}

template <class T, class Alloc, class Tuple, std::size_t... I>
auto uses_allocator_tuple(const Alloc& alloc, Tuple&& t, std::index_sequence<I...>) {
    // Forwarding t repeatedly is sound because each std::get touches a different element.
    return uses_allocator_args<T>(alloc, std::get<I>(std::forward<Tuple>(t))...);
}

template <class T, class Alloc, class Tuple>
auto uses_allocator_tuple(const Alloc& alloc, Tuple&& t) {
    return uses_allocator_tuple<T>(alloc, std::forward<Tuple>(t),
                                   std::make_index_sequence<std::tuple_size<std::decay_t<Tuple>>::value>());
}

}  // namespace detail

template <class T>
class polymorphic_allocator {
public:
    using value_type = T;

    // Over the default resource at the time of construction.
    polymorphic_allocator() noexcept : resource_(get_default_resource()) {}
    // The resource must not be null.
    polymorphic_allocator(memory_resource* r) noexcept : resource_(r) {}  // NOLINT: implicit on purpose
    polymorphic_allocator(const polymorphic_allocator&) = default;
    // Lets a container rebind to its internal node type and still use the same resource.
    template <class U>
    polymorphic_allocator(const polymorphic_allocator<U>& other) noexcept : resource_(other.resource()) {}
    // An allocator keeps its resource for life. The propagation traits stay at their default of
    // false, so container assignment does not need this operator.
    polymorphic_allocator& operator=(const polymorphic_allocator&) = delete;

    T* allocate(std::size_t n) {
        // Keeps n * sizeof(T) from wrapping to a small request: with a 64-bit size_t and an 8-byte
        // T, the largest n is 2^61 - 1.
        if (n > max_size())
            throw std::bad_array_new_length();
        return static_cast<T*>(resource_->allocate(n * sizeof(T), alignof(T)));
    }
    // n must equal the count given to allocate, because the byte size is recomputed from it.
    void deallocate(T* p, std::size_t n) noexcept { resource_->deallocate(p, n * sizeof(T), alignof(T)); }

    // Uses-allocator construction: a nested container or pair member that
    // takes this allocator gets it, so the whole structure shares the resource.
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        // std::pair does not itself report that it uses an allocator, so the general branch would
        // build its members without one.
        if constexpr (detail::is_pair<U>::value) {
            construct_pair(p, std::forward<Args>(args)...);
        } else {
            std::apply([p](auto&&... a) { ::new (static_cast<void*>(p)) U(std::forward<decltype(a)>(a)...); },
                       detail::uses_allocator_args<U>(*this, std::forward<Args>(args)...));
        }
    }
    template <class U>
    void destroy(U* p) noexcept {
        p->~U();
    }

    // Copies of a container do not follow the original's resource.
    polymorphic_allocator select_on_container_copy_construction() const noexcept { return polymorphic_allocator(); }
    memory_resource* resource() const noexcept { return resource_; }

private:
    static constexpr std::size_t max_size() noexcept { return std::size_t(-1) / sizeof(T); }

    template <class A, class B, class X, class Y>
    void construct_pair(std::pair<A, B>* p, std::piecewise_construct_t, X&& x, Y&& y) {
        ::new (static_cast<void*>(p))
            std::pair<A, B>(std::piecewise_construct, detail::uses_allocator_tuple<A>(*this, std::forward<X>(x)),
                            detail::uses_allocator_tuple<B>(*this, std::forward<Y>(y)));
    }
    template <class A, class B>
    void construct_pair(std::pair<A, B>* p) {
        // Even empty tuples pass through uses_allocator_tuple, so a default-built member that
        // takes the allocator still receives it.
        construct_pair(p, std::piecewise_construct, std::tuple<>(), std::tuple<>());
    }
    template <class A, class B, class X, class Y>
    void construct_pair(std::pair<A, B>* p, X&& x, Y&& y) {
        construct_pair(p, std::piecewise_construct, std::forward_as_tuple(std::forward<X>(x)),
                       std::forward_as_tuple(std::forward<Y>(y)));
    }
    template <class A, class B, class X, class Y>
    void construct_pair(std::pair<A, B>* p, const std::pair<X, Y>& xy) {
        construct_pair(p, std::piecewise_construct, std::forward_as_tuple(xy.first), std::forward_as_tuple(xy.second));
    }
    template <class A, class B, class X, class Y>
    void construct_pair(std::pair<A, B>* p, std::pair<X, Y>&& xy) {
        // Forwarding as X and Y moves from value members but leaves lvalue-reference members as
        // lvalues.
        construct_pair(p, std::piecewise_construct, std::forward_as_tuple(std::forward<X>(xy.first)),
                       std::forward_as_tuple(std::forward<Y>(xy.second)));
    }

    memory_resource* resource_;
};

// Equal means that the resources are the same object or report themselves equal; the element types
// play no part.
template <class T, class U>
bool operator==(const polymorphic_allocator<T>& a, const polymorphic_allocator<U>& b) noexcept {
    return *a.resource() == *b.resource();
}
template <class T, class U>
bool operator!=(const polymorphic_allocator<T>& a, const polymorphic_allocator<U>& b) noexcept {
    return !(a == b);
}

}  // namespace pmr
}  // namespace container
}  // namespace vantle

#endif
