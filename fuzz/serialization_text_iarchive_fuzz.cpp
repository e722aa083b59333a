// Loads a fixed object graph (polymorphic shared and unique pointers,
// containers, strings) from arbitrary text: only archive exceptions may
// escape, with no crash, leak or unbounded allocation.
#include <vantle/archive.hpp>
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

namespace fuzz_graph {

struct shape {
    virtual ~shape() = default;
    int id = 0;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& id;
    }
};

struct circle : shape {
    double r = 0;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& vantle::serialization::base_object<shape>(*this) & r;
    }
};

struct group : shape {
    std::string name;
    // Circles only: shared_ptr cycles leak by design and are left out.
    std::vector<std::shared_ptr<circle>> members;
    std::unique_ptr<shape> owned;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& vantle::serialization::base_object<shape>(*this) & name& members& owned;
    }
};

struct document {
    std::map<std::string, int> counts;
    std::vector<std::shared_ptr<shape>> shapes;
    std::unique_ptr<shape> root;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& counts& shapes& root;
    }
};

}  // namespace fuzz_graph

VANTLE_CLASS_EXPORT(fuzz_graph::circle)
VANTLE_CLASS_EXPORT(fuzz_graph::group)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream is(std::string(reinterpret_cast<const char*>(data), size));
    try {
        vantle::archive::text_iarchive ia(is);
        fuzz_graph::document d;
        ia >> d;
    } catch (const vantle::archive::archive_exception&) {
    } catch (const std::ios_base::failure&) {
    }
    return 0;
}
