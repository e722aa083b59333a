// Lets each archive header announce its archive class, so that the export
// macro instantiates pointer serializers for every archive included before it.
#ifndef VANTLE_ARCHIVE_DETAIL_REGISTER_ARCHIVE_HPP
#define VANTLE_ARCHIVE_DETAIL_REGISTER_ARCHIVE_HPP

namespace vantle {
namespace archive {
namespace detail {

struct adl_tag {};

template <void (*)()>
struct instantiate_function {};

// Naming &instantiate instantiates its body, whose singletons are then built
// while the module loads; instantiate itself is never called.
template <class Archive, class Serializable>
struct ptr_serialization_support {
    static void instantiate();
    using x = instantiate_function<&ptr_serialization_support::instantiate>;
    using type = int;
};

// The overload every call resolves to; the announced archives' overloads
// are only considered, which is what instantiates their support.
template <class Serializable>
void instantiate_ptr_serialization(Serializable*, int, adl_tag) {}

}  // namespace detail
}  // namespace archive
}  // namespace vantle

#define VANTLE_SERIALIZATION_REGISTER_ARCHIVE(Archive)                                                                \
    namespace vantle {                                                                                                \
    namespace archive {                                                                                               \
    namespace detail {                                                                                                \
    template <class Serializable>                                                                                     \
    typename ptr_serialization_support<Archive, Serializable>::type instantiate_ptr_serialization(Serializable*,      \
                                                                                                  Archive*, adl_tag); \
    }                                                                                                                 \
    }                                                                                                                 \
    }

#endif
