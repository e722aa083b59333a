// Serialization of std::valarray: the count, then the values.
#ifndef VANTLE_SERIALIZATION_VALARRAY_HPP
#define VANTLE_SERIALIZATION_VALARRAY_HPP

#include <vantle/serialization/detail/collections.hpp>
#include <vantle/serialization/nvp.hpp>
#include <vantle/serialization/serialization.hpp>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <valarray>
#include <vector>

namespace vantle {
namespace serialization {

template <class T>
struct serializer_of<std::valarray<T>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::valarray<T>& v, unsigned) {
        const archive::collection_size_type count(v.size());
        ar << make_nvp("count", count);
        if (v.size() != 0) {
            detail::save_elements(ar, &v[0], v.size());
        }
    }
    template <class Archive>
    static void load(Archive& ar, std::valarray<T>& v, unsigned) {
        archive::collection_size_type count;
        ar >> make_nvp("count", count);
        // Gathered in bounded steps first: a valarray can only be sized at
        // once, which a hostile count must not decide.
        std::vector<T> values;
        if constexpr (detail::is_block_element<T>) {
            detail::load_arithmetic_run(ar, values, count);
        } else {
            values.reserve(std::min<std::size_t>(count, detail::reserve_limit<T>));
            for (std::size_t i = 0; i < count; ++i) {
                values.emplace_back();
                ar >> make_nvp("item", values.back());
            }
        }
        v.resize(values.size());
        std::copy(values.begin(), values.end(), std::begin(v));
    }
};

}  // namespace serialization
}  // namespace vantle

#endif
