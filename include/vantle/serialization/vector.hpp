// Serialization of std::vector.
#ifndef VANTLE_SERIALIZATION_VECTOR_HPP
#define VANTLE_SERIALIZATION_VECTOR_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/serialization/detail/collections.hpp>
#include <vantle/serialization/nvp.hpp>
#include <vantle/serialization/serialization.hpp>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace vantle {
namespace serialization {
namespace detail {

// Makes room for more elements while loading, in steps the input has paid
// for. The object table learns where the moved elements went, so pointers
// loaded later find them. A pointer already loaded into them could not
// follow: such an archive is refused rather than left dangling.
template <class Archive, class T, class A>
void grow_loading_vector(Archive& ar, std::vector<T, A>& v, std::size_t count, std::size_t first_object) {
    const std::size_t size = v.size();
    if (size != 0 && ar.referenced_within(first_object, v.data(), v.data() + size)) {
        throw archive::archive_exception(archive::archive_exception::pointer_conflict,
                                         "vector elements referred to before the vector was whole");
    }
    const std::size_t target = std::min(count, std::max<std::size_t>(2 * size, 1));
    // Moved by hand, element by element, so members that own heap storage
    // keep it (and the objects tracked inside it) where it is.
    std::vector<T, A> bigger(v.get_allocator());
    bigger.reserve(target);
    for (T& e : v) {
        bigger.emplace_back(std::move(e));
    }
    const T* old_begin = v.data();
    ar.relocate_objects(first_object, old_begin, old_begin + size, bigger.data());
    v.swap(bigger);
}

}  // namespace detail

template <class T, class A>
struct serializer_of<std::vector<T, A>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::vector<T, A>& v, unsigned) {
        if constexpr (detail::is_block_element<T>) {
            detail::save_collection_header(ar, v.size(), version<T>::value);
            detail::save_elements(ar, v.data(), v.size());
        } else {
            detail::save_collection(ar, v);
        }
    }
    template <class Archive>
    static void load(Archive& ar, std::vector<T, A>& v, unsigned) {
        const std::size_t count = detail::load_collection_header(ar);
        v.clear();
        if constexpr (detail::is_block_element<T>) {
            detail::load_arithmetic_run(ar, v, count);
        } else {
            // Reserved up front when plausible, so elements never move while
            // loaded; a larger count grows the vector as the input proves it
            // holds the elements.
            const std::size_t first_object = ar.object_count();
            v.reserve(std::min(count, detail::reserve_limit<T>));
            for (std::size_t i = 0; i < count; ++i) {
                if (v.size() == v.capacity()) {
                    detail::grow_loading_vector(ar, v, count, first_object);
                }
                v.emplace_back();
                ar >> make_nvp("item", v.back());
            }
        }
    }
};

template <class A>
struct serializer_of<std::vector<bool, A>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::vector<bool, A>& v, unsigned) {
        detail::save_collection_header(ar, v.size(), 0);
        for (bool b : v) {
            ar << make_nvp("item", b);
        }
    }
    template <class Archive>
    static void load(Archive& ar, std::vector<bool, A>& v, unsigned) {
        const std::size_t count = detail::load_collection_header(ar);
        v.clear();
        for (std::size_t i = 0; i < count; ++i) {
            bool b = false;
            ar >> make_nvp("item", b);
            v.push_back(b);
        }
    }
};

}  // namespace serialization
}  // namespace vantle

#endif
