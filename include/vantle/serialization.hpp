// Everything a caller needs to make its classes serializable: access,
// base_object, nvp, split members, traits, export, and the standard types.
#ifndef VANTLE_SERIALIZATION_HPP
#define VANTLE_SERIALIZATION_HPP

#include <vantle/serialization/access.hpp>
#include <vantle/serialization/array.hpp>
#include <vantle/serialization/base_object.hpp>
#include <vantle/serialization/bitset.hpp>
#include <vantle/serialization/chrono.hpp>
#include <vantle/serialization/complex.hpp>
#include <vantle/serialization/deque.hpp>
#include <vantle/serialization/forward_list.hpp>
#include <vantle/serialization/level.hpp>
#include <vantle/serialization/list.hpp>
#include <vantle/serialization/map.hpp>
#include <vantle/serialization/nvp.hpp>
#include <vantle/serialization/optional.hpp>
#include <vantle/serialization/queue.hpp>
#include <vantle/serialization/serialization.hpp>
#include <vantle/serialization/set.hpp>
#include <vantle/serialization/shared_ptr.hpp>
#include <vantle/serialization/split_member.hpp>
#include <vantle/serialization/stack.hpp>
#include <vantle/serialization/string.hpp>
#include <vantle/serialization/tracking.hpp>
#include <vantle/serialization/tuple.hpp>
#include <vantle/serialization/unique_ptr.hpp>
#include <vantle/serialization/unordered_map.hpp>
#include <vantle/serialization/unordered_set.hpp>
#include <vantle/serialization/utility.hpp>
#include <vantle/serialization/valarray.hpp>
#include <vantle/serialization/variant.hpp>
#include <vantle/serialization/vector.hpp>
#include <vantle/serialization/version.hpp>
#include <vantle/serialization/void_cast.hpp>
#include <vantle/serialization/weak_ptr.hpp>

#endif
