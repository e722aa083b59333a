// The serializer map of one archive class, one per process: instantiated in
// the library that owns the archive class, declared extern everywhere else.
#ifndef VANTLE_ARCHIVE_DETAIL_ARCHIVE_SERIALIZER_MAP_HPP
#define VANTLE_ARCHIVE_DETAIL_ARCHIVE_SERIALIZER_MAP_HPP

#include <vantle/archive/detail/basic_serializer.hpp>
#include <vantle/serialization/config.hpp>
#include <vantle/serialization/extended_type_info.hpp>

namespace vantle {
namespace archive {

// Archive classes keep default visibility so that the maps instantiated for
// them can be exported.
class VANTLE_SYMBOL_VISIBLE text_oarchive;
class VANTLE_SYMBOL_VISIBLE text_iarchive;
class VANTLE_SYMBOL_VISIBLE binary_oarchive;
class VANTLE_SYMBOL_VISIBLE binary_iarchive;
class VANTLE_SYMBOL_VISIBLE xml_oarchive;
class VANTLE_SYMBOL_VISIBLE xml_iarchive;
class VANTLE_SYMBOL_VISIBLE polymorphic_oarchive;
class VANTLE_SYMBOL_VISIBLE polymorphic_iarchive;
class VANTLE_SYMBOL_VISIBLE polymorphic_binary_oarchive;
class VANTLE_SYMBOL_VISIBLE polymorphic_binary_iarchive;
class VANTLE_SYMBOL_VISIBLE polymorphic_text_oarchive;
class VANTLE_SYMBOL_VISIBLE polymorphic_text_iarchive;
class VANTLE_SYMBOL_VISIBLE polymorphic_xml_oarchive;
class VANTLE_SYMBOL_VISIBLE polymorphic_xml_iarchive;

namespace detail {

// Default visibility on the members: whichever library instantiates the
// map of an archive class exports it, and every other module links to it.
template <class Archive>
class archive_serializer_map {
public:
    VANTLE_SYMBOL_VISIBLE static bool insert(const basic_serializer* bs);
    // Does nothing once the map has been destroyed at exit.
    VANTLE_SYMBOL_VISIBLE static void erase(const basic_serializer* bs);
    VANTLE_SYMBOL_VISIBLE static const basic_serializer* find(const serialization::extended_type_info& eti);
};

extern template class archive_serializer_map<text_oarchive>;
extern template class archive_serializer_map<text_iarchive>;
extern template class archive_serializer_map<binary_oarchive>;
extern template class archive_serializer_map<binary_iarchive>;
extern template class archive_serializer_map<xml_oarchive>;
extern template class archive_serializer_map<xml_iarchive>;
extern template class archive_serializer_map<polymorphic_oarchive>;
extern template class archive_serializer_map<polymorphic_iarchive>;
extern template class archive_serializer_map<polymorphic_binary_oarchive>;
extern template class archive_serializer_map<polymorphic_binary_iarchive>;
extern template class archive_serializer_map<polymorphic_text_oarchive>;
extern template class archive_serializer_map<polymorphic_text_iarchive>;
extern template class archive_serializer_map<polymorphic_xml_oarchive>;
extern template class archive_serializer_map<polymorphic_xml_iarchive>;

}  // namespace detail
}  // namespace archive
}  // namespace vantle

#endif
