// The container inside a standard container adaptor (stack, queue,
// priority_queue), reached through the adaptor's protected members.
#ifndef VANTLE_SERIALIZATION_DETAIL_ADAPTORS_HPP
#define VANTLE_SERIALIZATION_DETAIL_ADAPTORS_HPP

#include <vantle/serialization/serialization.hpp>

namespace vantle {
namespace serialization {
namespace detail {

template <class Adaptor>
struct adaptor_access : Adaptor {
    static typename Adaptor::container_type& container(Adaptor& a) { return a.*(&adaptor_access::c); }
    static const typename Adaptor::container_type& container(const Adaptor& a) { return a.*(&adaptor_access::c); }
    static auto& compare(Adaptor& a) { return a.*(&adaptor_access::comp); }
};

// The adaptor is written exactly as its container, with the same names.
template <class Archive, class Adaptor>
void save_adaptor(Archive& ar, const Adaptor& a) {
    using container_type = typename Adaptor::container_type;
    serializer_of<container_type>::save(ar, adaptor_access<Adaptor>::container(a), 0);
}

template <class Archive, class Adaptor>
void load_adaptor(Archive& ar, Adaptor& a) {
    using container_type = typename Adaptor::container_type;
    serializer_of<container_type>::load(ar, adaptor_access<Adaptor>::container(a), 0);
}

}  // namespace detail
}  // namespace serialization
}  // namespace vantle

#endif
