// Loads a fixed object graph (polymorphic shared and unique pointers,
// containers, strings, wide text, a binary block) from arbitrary bytes as an
// XML document: only archive and dataflow exceptions may escape, with no
// crash, leak or unbounded allocation.
#include <vantle/archive.hpp>
#include <vantle/archive/xml_iarchive.hpp>
#include <vantle/archive/xml_oarchive.hpp>
#include <vantle/serialization.hpp>
#include <vantle/serialization/export.hpp>

#include <cstddef>
#include <cstdint>
#include <ios>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fuzz_xml_graph {

struct shape {
    virtual ~shape() = default;
    int id = 0;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& VANTLE_SERIALIZATION_NVP(id);
    }
};

struct circle : shape {
    double r = 0;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& VANTLE_SERIALIZATION_BASE_OBJECT_NVP(shape) & VANTLE_SERIALIZATION_NVP(r);
    }
};

struct group : shape {
    std::string name;
    std::wstring title;
    // Circles only: shared_ptr cycles leak by design and are left out.
    std::vector<std::shared_ptr<circle>> members;
    std::unique_ptr<shape> owned;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& VANTLE_SERIALIZATION_BASE_OBJECT_NVP(shape) & VANTLE_SERIALIZATION_NVP(name) &
            VANTLE_SERIALIZATION_NVP(title) & VANTLE_SERIALIZATION_NVP(members) & VANTLE_SERIALIZATION_NVP(owned);
    }
};

struct document {
    std::map<std::string, int> counts;
    std::vector<std::shared_ptr<shape>> shapes;
    std::unique_ptr<shape> root;
    unsigned char digest[8] = {};
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& VANTLE_SERIALIZATION_NVP(counts) & VANTLE_SERIALIZATION_NVP(shapes) & VANTLE_SERIALIZATION_NVP(root);
        if constexpr (A::is_saving::value) {
            ar.save_start("digest");
            ar.save_binary(digest, sizeof(digest));
            ar.save_end("digest");
        } else {
            ar.load_start("digest");
            ar.load_binary(digest, sizeof(digest));
            ar.load_end("digest");
        }
    }
};

}  // namespace fuzz_xml_graph

VANTLE_CLASS_EXPORT_GUID(fuzz_xml_graph::circle, "circle")
VANTLE_CLASS_EXPORT_GUID(fuzz_xml_graph::group, "group")

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream is(std::string(reinterpret_cast<const char*>(data), size));
    try {
        vantle::archive::xml_iarchive ia(is);
        fuzz_xml_graph::document d;
        try {
            ia >> VANTLE_SERIALIZATION_NVP(d);
        } catch (...) {
            // Objects whose smart pointer had not taken them yet.
            ia.delete_created_pointers();
            throw;
        }
    } catch (const vantle::archive::archive_exception&) {
    } catch (const vantle::archive::iterators::dataflow_exception&) {
    } catch (const std::ios_base::failure&) {
    }
    return 0;
}
