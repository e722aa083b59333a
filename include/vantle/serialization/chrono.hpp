// Serialization of std::chrono::duration (its count) and time_point (its
// duration since the clock's epoch).
#ifndef VANTLE_SERIALIZATION_CHRONO_HPP
#define VANTLE_SERIALIZATION_CHRONO_HPP

#include <vantle/serialization/nvp.hpp>
#include <vantle/serialization/serialization.hpp>

#include <chrono>

namespace vantle {
namespace serialization {

// Reduces both types to simpler values: a time_point passes its Duration to the archive, and a
// duration passes its tick count. Neither the period nor the clock is written, so saving and
// loading must agree on the types.
template <class Rep, class Period>
struct serializer_of<std::chrono::duration<Rep, Period>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::chrono::duration<Rep, Period>& d, unsigned) {
        const Rep count = d.count();
        ar << make_nvp("count", count);
    }
    template <class Archive>
    static void load(Archive& ar, std::chrono::duration<Rep, Period>& d, unsigned) {
        Rep count{};
        ar >> make_nvp("count", count);
        // The count is taken in units of Period: 1500 saved from milliseconds but loaded into a
        // duration of seconds would become 1500 seconds.
        d = std::chrono::duration<Rep, Period>(count);
    }
};

template <class Clock, class Duration>
struct serializer_of<std::chrono::time_point<Clock, Duration>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::chrono::time_point<Clock, Duration>& t, unsigned) {
        // The offset alone is stored, so the loaded value names the same instant only if Clock has
        // the same epoch when loading as it had when saving.
        const Duration since = t.time_since_epoch();
        ar << make_nvp("time_since_epoch", since);
    }
    template <class Archive>
    static void load(Archive& ar, std::chrono::time_point<Clock, Duration>& t, unsigned) {
        Duration since{};
        ar >> make_nvp("time_since_epoch", since);
        t = std::chrono::time_point<Clock, Duration>(since);
    }
};

}  // namespace serialization
}  // namespace vantle

#endif
