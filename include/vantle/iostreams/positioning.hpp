// Stream offsets of the devices: always 64 bits, whatever the platform's
// stream types are.
#ifndef VANTLE_IOSTREAMS_POSITIONING_HPP
#define VANTLE_IOSTREAMS_POSITIONING_HPP

#include <cstdint>

namespace vantle {
namespace iostreams {

using stream_offset = std::int64_t;

}  // namespace iostreams
}  // namespace vantle

#endif
