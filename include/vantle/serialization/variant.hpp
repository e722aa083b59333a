// Serialization of std::variant: the index of the alternative held ("which"),
// then its value. A variant without a value cannot be saved.
#ifndef VANTLE_SERIALIZATION_VARIANT_HPP
#define VANTLE_SERIALIZATION_VARIANT_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/serialization/nvp.hpp>
#include <vantle/serialization/serialization.hpp>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <variant>

namespace vantle {
namespace serialization {
namespace detail {

template <std::size_t I, class Archive, class... Ts>
void load_alternative(Archive& ar, std::variant<Ts...>& v, std::size_t which) {
    if constexpr (I < sizeof...(Ts)) {
        if (which == I) {
            // The alternative is value-initialized first and then loaded in place, so it needs a
            // default constructor. The old value is already gone if the read throws.
            auto& value = v.template emplace<I>();
            ar >> make_nvp("value", value);
            return;
        }
        load_alternative<I + 1>(ar, v, which);
    }
}

}  // namespace detail

template <class... Ts>
struct serializer_of<std::variant<Ts...>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::variant<Ts...>& v, unsigned) {
        // Checked before anything is written, since there is no index to store and std::visit
        // would throw.
        if (v.valueless_by_exception()) {
            throw archive::archive_exception(archive::archive_exception::output_stream_error,
                                             "variant without a value");
        }
        const std::uint32_t which = static_cast<std::uint32_t>(v.index());
        ar << make_nvp("which", which);
        std::visit([&ar](const auto& value) { ar << make_nvp("value", value); }, v);
    }
    template <class Archive>
    static void load(Archive& ar, std::variant<Ts...>& v, unsigned) {
        std::uint32_t which = 0;
        ar >> make_nvp("which", which);
        // For two alternatives only 0 and 1 pass; without this check load_alternative would return
        // with v unchanged.
        if (which >= sizeof...(Ts)) {
            throw archive::archive_exception(archive::archive_exception::input_stream_error,
                                             "variant index out of range");
        }
        detail::load_alternative<0>(ar, v, which);
    }
};

// Writes and reads no data, so an empty alternative goes through the same path as the others.
template <>
struct serializer_of<std::monostate> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive&, const std::monostate&, unsigned) {}
    template <class Archive>
    static void load(Archive&, std::monostate&, unsigned) {}
};

}  // namespace serialization
}  // namespace vantle

#endif
