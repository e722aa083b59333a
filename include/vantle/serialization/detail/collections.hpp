// Shared code of the standard-container serializers: the count and item
// version before the elements, and loads that never trust a stored count
// with one large allocation.
#ifndef VANTLE_SERIALIZATION_DETAIL_COLLECTIONS_HPP
#define VANTLE_SERIALIZATION_DETAIL_COLLECTIONS_HPP

#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/detail/iserializer.hpp>
#include <vantle/archive/detail/oserializer.hpp>
#include <vantle/serialization/serialization.hpp>
#include <vantle/serialization/singleton.hpp>
#include <vantle/serialization/version.hpp>

#include <algorithm>
#include <cstddef>
#include <type_traits>

namespace vantle {
namespace serialization {
namespace detail {

// Elements reserved ahead of the input at most: a hostile count costs no
// more memory than this before the input runs out.
template <class T>
constexpr std::size_t reserve_limit = std::max<std::size_t>(1, (std::size_t(64) << 20) / sizeof(T));

template <class Archive, class Container>
void save_collection(Archive& ar, const Container& c) {
    ar << archive::collection_size_type(c.size());
    ar << archive::item_version_type(version<typename Container::value_type>::value);
    for (const auto& e : c) {
        ar << e;
    }
}

template <class Archive>
std::size_t load_collection_header(Archive& ar) {
    archive::collection_size_type count;
    ar >> count;
    archive::item_version_type item_version;
    ar >> item_version;
    return count;
}

// Saves or loads a value through the core as an object, so that the
// movable range covers it and reset_object_address can follow it.
template <class Archive, class T>
void save_as_object(Archive& ar, const T& t) {
    ar.save_object(&t, singleton<archive::detail::oserializer<Archive, T>>::get_const_instance());
}
template <class Archive, class T>
void load_as_object(Archive& ar, T& t) {
    ar.load_object(&t, singleton<archive::detail::iserializer<Archive, T>>::get_const_instance());
}

// Sequence containers whose elements keep their address while appended to.
template <class Archive, class Container>
void load_stable_sequence(Archive& ar, Container& c) {
    const std::size_t count = load_collection_header(ar);
    c.clear();
    for (std::size_t i = 0; i < count; ++i) {
        c.emplace_back();
        ar >> c.back();
    }
}

// Sets: each key is loaded aside, then inserted and followed.
template <class Archive, class Container>
void load_set(Archive& ar, Container& c) {
    const std::size_t count = load_collection_header(ar);
    c.clear();
    for (std::size_t i = 0; i < count; ++i) {
        typename Container::value_type key{};
        ar >> key;
        auto it = c.insert(c.end(), std::move(key));
        ar.reset_object_address(&*it, &key);
    }
}

template <class Archive, class Container>
void save_map(Archive& ar, const Container& c) {
    ar << archive::collection_size_type(c.size());
    ar << archive::item_version_type(version<typename Container::value_type>::value);
    for (const auto& e : c) {
        save_as_object(ar, e);
    }
}

template <class Archive, class Container>
void load_map(Archive& ar, Container& c) {
    using key_type = typename Container::key_type;
    using mapped_type = typename Container::mapped_type;
    const std::size_t count = load_collection_header(ar);
    c.clear();
    for (std::size_t i = 0; i < count; ++i) {
        std::pair<key_type, mapped_type> element{};
        load_as_object(ar, element);
        auto it = c.insert(c.end(), std::move(element));
        ar.reset_object_address(&it->first, &element.first);
        ar.reset_object_address(&it->second, &element.second);
    }
}

}  // namespace detail
}  // namespace serialization
}  // namespace vantle

#endif
