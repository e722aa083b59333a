// Loads a fixed object graph (polymorphic shared and unique pointers,
// containers, strings, wide text, a binary block) from arbitrary bytes with
// the wide XML and wide text readers: the bytes are read as UTF-8 when they
// are, one byte a character otherwise. Only archive and dataflow exceptions
// may escape, with no crash, leak or unbounded allocation.
#include <vantle/archive.hpp>
#include <vantle/archive/detail/wide_utf8.hpp>
#include <vantle/serialization.hpp>
#include <vantle/serialization/export.hpp>
#include <vantle/wserialization.hpp>

#include <cstddef>
#include <cstdint>
#include <ios>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fuzz_wide_graph {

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

}  // namespace fuzz_wide_graph

VANTLE_CLASS_EXPORT_GUID(fuzz_wide_graph::circle, "circle")
VANTLE_CLASS_EXPORT_GUID(fuzz_wide_graph::group, "group")

namespace {

template <class IArchive>
void load(const std::wstring& text) {
    std::wistringstream is(text);
    try {
        IArchive ia(is);
        fuzz_wide_graph::document d;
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    std::wstring text;
    try {
        vantle::archive::detail::utf8_to_wide(bytes, size, text);
    } catch (const vantle::archive::iterators::dataflow_exception&) {
        text.assign(data, data + size);
    }
    load<vantle::archive::xml_wiarchive>(text);
    load<vantle::archive::text_wiarchive>(text);
    return 0;
}
