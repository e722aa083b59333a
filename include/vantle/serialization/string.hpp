// Serialization of std::string and std::wstring: primitives every format
// writes itself; this header is here so callers include one per type.
#ifndef VANTLE_SERIALIZATION_STRING_HPP
#define VANTLE_SERIALIZATION_STRING_HPP

#include <vantle/serialization/level.hpp>

#include <string>

#endif
