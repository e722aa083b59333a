// Serialization of std::queue (its container, front first) and
// std::priority_queue (its container in heap order, put back in heap order
// on load so a hand-edited archive cannot break the queue). Include the
// container's header too (deque.hpp and vector.hpp for the defaults).
#ifndef VANTLE_SERIALIZATION_QUEUE_HPP
#define VANTLE_SERIALIZATION_QUEUE_HPP

#include <vantle/serialization/deque.hpp>
#include <vantle/serialization/detail/adaptors.hpp>
#include <vantle/serialization/serialization.hpp>
#include <vantle/serialization/vector.hpp>

#include <algorithm>
#include <queue>

namespace vantle {
namespace serialization {

template <class T, class C>
struct serializer_of<std::queue<T, C>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::queue<T, C>& q, unsigned) {
        detail::save_adaptor(ar, q);
    }
    template <class Archive>
    static void load(Archive& ar, std::queue<T, C>& q, unsigned) {
        detail::load_adaptor(ar, q);
    }
};

template <class T, class C, class Compare>
struct serializer_of<std::priority_queue<T, C, Compare>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::priority_queue<T, C, Compare>& q, unsigned) {
        detail::save_adaptor(ar, q);
    }
    template <class Archive>
    static void load(Archive& ar, std::priority_queue<T, C, Compare>& q, unsigned) {
        using access = detail::adaptor_access<std::priority_queue<T, C, Compare>>;
        detail::load_adaptor(ar, q);
        auto& c = access::container(q);
        std::make_heap(c.begin(), c.end(), access::compare(q));
    }
};

}  // namespace serialization
}  // namespace vantle

#endif
