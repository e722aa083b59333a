// Loads, from arbitrary text, a graph type that can form cycles and share
// objects: a node holding a shared_ptr to its own type, a raw pointer to a
// polymorphic base with two exported derived classes, a vector of tracked
// objects and a unique_ptr. Whatever the input, only archive exceptions may
// escape; after a failed load delete_created_pointers() frees what the
// archive made, and nothing is freed twice or leaked (LeakSanitizer is on).
#include <vantle/archive.hpp>
#include <vantle/serialization.hpp>
#include <vantle/serialization/export.hpp>
#include <vantle/serialization/tracking.hpp>

#include <cstddef>
#include <cstdint>
#include <ios>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace graph_fuzz {

struct node;
// Every live node, so the harness can cut the cycles a hostile archive forms
// (shared_ptr cycles leak by design; what must not leak is what the archive
// itself made and did not hand to an owner).
std::set<node*>& live_nodes() {
    static std::set<node*> nodes;
    return nodes;
}

struct node {
    node() { live_nodes().insert(this); }
    node(const node&) = delete;
    ~node() { live_nodes().erase(this); }
    int value = 0;
    std::shared_ptr<node> next;
    int tail = 0;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& value& next& tail;
    }
};

struct base {
    virtual ~base() = default;
    int id = 0;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& id;
    }
};

struct left : base {
    std::string name;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& vantle::serialization::base_object<base>(*this) & name;
    }
};

struct right : base {
    std::shared_ptr<node> link;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& vantle::serialization::base_object<base>(*this) & link;
    }
};

struct item {
    int a = 0;
    double b = 0;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& a& b;
    }
};

struct document {
    std::shared_ptr<node> head;
    base* raw = nullptr;
    std::vector<item> items;
    item* into_items = nullptr;
    std::unique_ptr<base> owned;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& head& raw& items& into_items& owned;
    }
};

void cut_cycles() {
    std::vector<std::shared_ptr<node>> links;
    const std::set<node*> nodes = live_nodes();
    for (node* n : nodes)
        links.push_back(std::move(n->next));
    links.clear();
}

}  // namespace graph_fuzz

VANTLE_CLASS_TRACKING(graph_fuzz::item, vantle::serialization::track_always)
VANTLE_CLASS_EXPORT(graph_fuzz::left)
VANTLE_CLASS_EXPORT(graph_fuzz::right)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream is(std::string(reinterpret_cast<const char*>(data), size));
    graph_fuzz::document d;
    try {
        vantle::archive::text_iarchive ia(is);
        try {
            ia >> d;
        } catch (...) {
            // The archive frees what it created and no owner holds; the
            // smart pointers keep theirs.
            d.raw = nullptr;
            d.into_items = nullptr;
            ia.delete_created_pointers();
            throw;
        }
        // The raw pointer's object, made by the archive or pointing into
        // another loaded object, is freed the same way here.
        d.raw = nullptr;
        d.into_items = nullptr;
        ia.delete_created_pointers();
    } catch (const vantle::archive::archive_exception&) {
    } catch (const std::ios_base::failure&) {
    }
    graph_fuzz::cut_cycles();
    return 0;
}
