// Limits shared by the saving and loading halves of the archive core.
#ifndef VANTLE_SERIALIZATION_SRC_LIMITS_HPP
#define VANTLE_SERIALIZATION_SRC_LIMITS_HPP

#include <cstddef>

namespace vantle {
namespace archive {
namespace detail {

// Class ids are signed 16-bit and -1 is the null-pointer tag; ids stay in
// 0 .. 32766 so no count of classes can wrap into it.
constexpr std::size_t max_class_count = 32767;

// Stack kept free below the deepest accepted level of nesting: room for that
// level's own frames (text parsing, the caller's serialize code) and for
// unwinding the exception that refuses the next one. A share of the stack
// is added, as sanitizer builds use larger frames on larger stacks alike.
constexpr std::size_t stack_reserve_base = std::size_t(64) << 10;
constexpr std::size_t stack_reserve_share = 16;

}  // namespace detail
}  // namespace archive
}  // namespace vantle

#endif
