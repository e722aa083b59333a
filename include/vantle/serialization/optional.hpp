// Serialization of std::optional: a flag, then the value when present.
#ifndef VANTLE_SERIALIZATION_OPTIONAL_HPP
#define VANTLE_SERIALIZATION_OPTIONAL_HPP

#include <vantle/serialization/nvp.hpp>
#include <vantle/serialization/serialization.hpp>

#include <optional>

namespace vantle {
namespace serialization {

// Loading mirrors saving: the flag is read first and decides whether the target is emptied or
// refilled, so a value it held before is dropped either way.
template <class T>
struct serializer_of<std::optional<T>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::optional<T>& o, unsigned) {
        // make_nvp takes a non-const lvalue reference, so the flag needs a named variable.
        const bool present = o.has_value();
        ar << make_nvp("initialized", present);
        if (present) {
            ar << make_nvp("value", *o);
        }
    }
    template <class Archive>
    static void load(Archive& ar, std::optional<T>& o, unsigned) {
        bool present = false;
        ar >> make_nvp("initialized", present);
        if (!present) {
            o.reset();
            return;
        }
        // Builds a fresh T to read into, which needs a default constructor; *o has no object to
        // refer to before this.
        o.emplace();
        ar >> make_nvp("value", *o);
    }
};

}  // namespace serialization
}  // namespace vantle

#endif
