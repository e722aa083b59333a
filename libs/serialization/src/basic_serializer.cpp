// Out-of-line parts of the serializer interfaces and the serializer map, and
// the one map per archive class that this library owns.
#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/detail/archive_serializer_map.hpp>
#include <vantle/archive/detail/basic_serializer.hpp>
#include <vantle/archive/detail/basic_serializer_map.hpp>
#include <vantle/archive/impl/archive_serializer_map.ipp>

#include <set>

namespace vantle {
namespace archive {

// Holds the archive signature and version, the out-of-line members of the serializer base classes
// and the maps that lead from a type to its serializer. A map is a set of serializer pointers
// ordered by type info, not by address. insert() and erase() maintain it, and find() searches it
// with a temporary serializer that carries just the wanted type info. The instantiations at the
// end provide one such map for each archive class named there.
const char* VANTLE_ARCHIVE_SIGNATURE() {
    return "serialization::archive";
}

// basic_iarchive_impl starts with the same number and keeps it until set_library_version replaces
// it.
library_version_type VANTLE_ARCHIVE_VERSION() {
    return library_version_type(20);
}

namespace detail {

basic_serializer::~basic_serializer() = default;

// The link to a pointer serializer starts out null, since objects of the type may be saved without
// ever being reached through a pointer.
basic_oserializer::basic_oserializer(const serialization::extended_type_info& eti) noexcept
    : basic_serializer(eti), m_bpos(nullptr) {}
basic_oserializer::~basic_oserializer() = default;

basic_iserializer::basic_iserializer(const serialization::extended_type_info& eti) noexcept
    : basic_serializer(eti), m_bpis(nullptr) {}
basic_iserializer::~basic_iserializer() = default;

basic_pointer_oserializer::basic_pointer_oserializer(const serialization::extended_type_info& eti) noexcept
    : basic_serializer(eti) {}
basic_pointer_oserializer::~basic_pointer_oserializer() = default;

basic_pointer_iserializer::basic_pointer_iserializer(const serialization::extended_type_info& eti) noexcept
    : basic_serializer(eti) {}
basic_pointer_iserializer::~basic_pointer_iserializer() = default;

namespace {

struct descriptor_less {
    // Two serializers whose type infos compare equal count as one element, even at different
    // addresses.
    bool operator()(const basic_serializer* lhs, const basic_serializer* rhs) const {
        return lhs->get_eti() < rhs->get_eti();
    }
};

}  // namespace

struct basic_serializer_map::impl {
    std::set<const basic_serializer*, descriptor_less> map;
};

basic_serializer_map::basic_serializer_map() : m_impl(new impl) {}
basic_serializer_map::~basic_serializer_map() = default;

bool basic_serializer_map::insert(const basic_serializer* bs) {
    // If a serializer for an equal type is already present, the set keeps that one and ignores the
    // newcomer; the result is true in both cases.
    m_impl->map.insert(bs);
    return true;
}

void basic_serializer_map::erase(const basic_serializer* bs) {
    // Identity only: the serializer's descriptor may already be destroyed.
    auto& map = m_impl->map;
    // Erasing by key would run the comparator, which reads type info, so the walk compares
    // addresses instead. A serializer that insert() ignored matches nothing, and the one kept for
    // its type stays.
    for (auto it = map.begin(); it != map.end();) {
        if (*it == bs) {
            it = map.erase(it);
        } else {
            ++it;
        }
    }
}

namespace {

// A search key: a serializer that carries only a descriptor.
class serializer_probe : public basic_serializer {
public:
    explicit serializer_probe(const serialization::extended_type_info& eti) noexcept : basic_serializer(eti) {}
};

}  // namespace

const basic_serializer* basic_serializer_map::find(const serialization::extended_type_info& eti) const {
    // The set compares serializers, so the type info needs this wrapper for the lookup. It is
    // never inserted and ends with the call.
    const serializer_probe probe(eti);
    auto it = m_impl->map.find(&probe);
    return it == m_impl->map.end() ? nullptr : *it;
}

// The template's definitions come from the included .ipp, and these explicit instantiations emit
// them here for other code to link against. An archive class without such an entry gets no map
// from this list.
template class archive_serializer_map<text_oarchive>;
template class archive_serializer_map<text_iarchive>;
template class archive_serializer_map<binary_oarchive>;
template class archive_serializer_map<binary_iarchive>;
template class archive_serializer_map<xml_oarchive>;
template class archive_serializer_map<xml_iarchive>;
template class archive_serializer_map<polymorphic_oarchive>;
template class archive_serializer_map<polymorphic_iarchive>;
template class archive_serializer_map<polymorphic_binary_oarchive>;
template class archive_serializer_map<polymorphic_binary_iarchive>;
template class archive_serializer_map<polymorphic_text_oarchive>;
template class archive_serializer_map<polymorphic_text_iarchive>;
template class archive_serializer_map<polymorphic_xml_oarchive>;
template class archive_serializer_map<polymorphic_xml_iarchive>;

}  // namespace detail
}  // namespace archive
}  // namespace vantle
