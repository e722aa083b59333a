// Shared code of the standard-container serializers: the count and item
// version before the elements, and loads that never trust a stored count
// with one large allocation.
//
// Every part is written under a name, for the formats that name what they
// hold (XML); the others ignore the names:
//   containers        "count", "item_version", then each element as "item"
//   std::array        "count", then "item"s
//   valarray          "count", then "item"s
//   pair, map items   "first", "second"
//   optional          "initialized", then "value" when present
//   smart pointers    "px"
//   tuple             "element" for each member in order
//   variant           "which" (the index), then "value"
//   bitset            "bits" (a text of '0' and '1', highest bit first)
//   complex           "real", "imag"
//   chrono            duration "count"; time_point "time_since_epoch"
//   stack, queue and priority_queue write their container's parts.
#ifndef VANTLE_SERIALIZATION_DETAIL_COLLECTIONS_HPP
#define VANTLE_SERIALIZATION_DETAIL_COLLECTIONS_HPP

#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/detail/iserializer.hpp>
#include <vantle/archive/detail/oserializer.hpp>
#include <vantle/serialization/detail/array_optimization.hpp>
#include <vantle/serialization/nvp.hpp>
#include <vantle/serialization/serialization.hpp>
#include <vantle/serialization/singleton.hpp>
#include <vantle/serialization/version.hpp>

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace vantle {
namespace serialization {
namespace detail {

// Elements reserved ahead of the input at most: a hostile count costs no
// more memory than this before the input runs out.
template <class T>
constexpr std::size_t reserve_limit = std::max<std::size_t>(1, (std::size_t(64) << 20) / sizeof(T));

// Runs f(archive) as the value of a named pair, for parts that are not a
// plain value (a pointer load that keeps what it learns, an object load
// through the core).
template <class F>
class value_action {
public:
    using is_wrapper = void;
    explicit value_action(F f) : m_f(f) {}
    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        m_f(ar);
    }

private:
    F m_f;
};

template <class Archive, class F>
void named_action(Archive& ar, const char* name, F f) {
    value_action<F> action(f);
    ar& make_nvp(name, action);
}

template <class Archive>
void save_collection_header(Archive& ar, std::size_t size, unsigned item_version) {
    const archive::collection_size_type count(size);
    const archive::item_version_type version(item_version);
    ar << make_nvp("count", count);
    ar << make_nvp("item_version", version);
}

template <class Archive, class Container>
void save_collection(Archive& ar, const Container& c) {
    save_collection_header(ar, c.size(), version<typename Container::value_type>::value);
    for (const auto& e : c) {
        ar << make_nvp("item", e);
    }
}

template <class Archive>
std::size_t load_collection_header(Archive& ar) {
    archive::collection_size_type count;
    ar >> make_nvp("count", count);
    archive::item_version_type item_version;
    ar >> make_nvp("item_version", item_version);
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
        ar >> make_nvp("item", c.back());
    }
}

// Sets: each key is loaded aside, then inserted and followed.
template <class Archive, class Container>
void load_set(Archive& ar, Container& c) {
    const std::size_t count = load_collection_header(ar);
    c.clear();
    for (std::size_t i = 0; i < count; ++i) {
        typename Container::value_type key{};
        ar >> make_nvp("item", key);
        auto it = c.insert(c.end(), std::move(key));
        ar.reset_object_address(&*it, &key);
    }
}

template <class Archive, class Container>
void save_map(Archive& ar, const Container& c) {
    save_collection_header(ar, c.size(), version<typename Container::value_type>::value);
    for (const auto& e : c) {
        named_action(ar, "item", [&e](Archive& a) { save_as_object(a, e); });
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
        named_action(ar, "item", [&element](Archive& a) { load_as_object(a, element); });
        auto it = c.insert(c.end(), std::move(element));
        ar.reset_object_address(&it->first, &element.first);
        ar.reset_object_address(&it->second, &element.second);
    }
}

// Arithmetic elements in one block call where the archive has one.
template <class Archive, class T>
void save_elements(Archive& ar, const T* p, std::size_t n) {
    if constexpr (uses_array_block<Archive, T>) {
        if (n != 0) {
            ar.save_array(p, n);
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            ar << make_nvp("item", p[i]);
        }
    }
}

template <class Archive, class T>
void load_elements(Archive& ar, T* p, std::size_t n) {
    if constexpr (uses_array_block<Archive, T>) {
        if (n != 0) {
            ar.load_array(p, n);
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            ar >> make_nvp("item", p[i]);
        }
    }
}

// Loads count arithmetic values into a vector-like buffer, grown in bounded
// steps as the input proves to hold them.
template <class Archive, class Vector>
void load_arithmetic_run(Archive& ar, Vector& v, std::size_t count) {
    using T = typename Vector::value_type;
    std::size_t done = 0;
    while (done < count) {
        const std::size_t step = std::min(count - done, reserve_limit<T>);
        v.resize(done + step);
        load_elements(ar, v.data() + done, step);
        done += step;
    }
}

}  // namespace detail
}  // namespace serialization
}  // namespace vantle

#endif
