// Loads a fixed object graph (polymorphic shared and unique pointers,
// containers, strings, numbers of every width) from arbitrary bytes through
// the binary archive: only archive exceptions may escape, with no crash,
// leak, invalid value or unbounded allocation.
#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/binary_iarchive.hpp>
#include <vantle/serialization.hpp>
#include <vantle/serialization/export.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fuzz_binary {

struct shape {
    virtual ~shape() = default;
    int id = 0;
    bool visible = false;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& id& visible;
    }
};

struct circle : shape {
    double r = 0;
    long double precise = 0;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& vantle::serialization::base_object<shape>(*this) & r& precise;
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
        ar& vantle::serialization::base_object<shape>(*this) & name& title& members& owned;
    }
};

struct document {
    std::map<std::string, int> counts;
    std::vector<double> samples;
    std::vector<bool> flags;
    std::vector<std::shared_ptr<shape>> shapes;
    std::unique_ptr<shape> root;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& counts& samples& flags& shapes& root;
    }
};

}  // namespace fuzz_binary

VANTLE_CLASS_EXPORT(fuzz_binary::circle)
VANTLE_CLASS_EXPORT(fuzz_binary::group)
VANTLE_CLASS_VERSION(fuzz_binary::group, 2)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::stringbuf sb(std::string(reinterpret_cast<const char*>(data), size), std::ios_base::in);
    try {
        vantle::archive::binary_iarchive ia(sb);
        fuzz_binary::document d;
        ia >> d;
        // Every bool read must be a valid one.
        volatile int sink = 0;
        for (const auto& s : d.shapes) {
            if (s) {
                sink = sink + (s->visible ? 1 : 2);
            }
        }
        (void)sink;
    } catch (const vantle::archive::archive_exception&) {
    }
    return 0;
}
