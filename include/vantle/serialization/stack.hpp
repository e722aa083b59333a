// Serialization of std::stack: its container, bottom first. Include the
// container's header too (deque.hpp for the default).
#ifndef VANTLE_SERIALIZATION_STACK_HPP
#define VANTLE_SERIALIZATION_STACK_HPP

#include <vantle/serialization/deque.hpp>
#include <vantle/serialization/detail/adaptors.hpp>
#include <vantle/serialization/serialization.hpp>

#include <stack>

namespace vantle {
namespace serialization {

template <class T, class C>
struct serializer_of<std::stack<T, C>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::stack<T, C>& s, unsigned) {
        detail::save_adaptor(ar, s);
    }
    template <class Archive>
    static void load(Archive& ar, std::stack<T, C>& s, unsigned) {
        detail::load_adaptor(ar, s);
    }
};

}  // namespace serialization
}  // namespace vantle

#endif
