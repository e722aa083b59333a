// Text archive speed: save and load of many ints, of small structs with a
// string, and of tracked objects linked by shared_ptr, beside plain stream
// insertion and extraction of the same data as the floor.
#include <vantle/archive.hpp>
#include <vantle/archive/detail/basic_serializer_map.hpp>
#include <vantle/serialization.hpp>
#include <vantle/serialization/export.hpp>
#include <vantle/serialization/extended_type_info_no_rtti.hpp>
#include <vantle/serialization/void_cast.hpp>

#include <benchmark/benchmark.h>

// cereal's JSON archive, header-only, as the comparison (skipped if absent).
#if __has_include(<cereal/archives/json.hpp>)
#include <cereal/archives/json.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>
// Switches on the cereal rows, both their functions and their registrations at the end.
#define VANTLE_BENCH_HAVE_CEREAL 1
#endif

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct item {
    int id = 0;
    std::string label;
    template <class A>
    void serialize(A& ar, unsigned) {
        // The same function saves and loads: & writes to an output archive and reads from an input
        // archive. The member order is thus the stored order. The cereal rows use this function
        // too.
        ar& id& label;
    }
};

struct link {
    int value = 0;
    std::shared_ptr<link> next;
    template <class A>
    void serialize(A& ar, unsigned) {
        // Following next leads to another link, which is serialized by this same function if the
        // archive has not met it yet.
        ar& value& next;
    }
};

std::vector<int> make_ints() {
    std::vector<int> v(1000000);
    for (std::size_t i = 0; i < v.size(); ++i) {
        // The product is formed in std::size_t and then narrowed. With 32-bit int it fits up to i
        // = 271181 (2,147,482,339); the next one wraps to -2,147,477,038. The data so mix signs
        // and digit counts, which affects the length of the text.
        v[i] = static_cast<int>(i * 7919);
    }
    return v;
}

std::vector<item> make_items() {
    std::vector<item> v(100000);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i].id = static_cast<int>(i);
        // The label contains a space, so it cannot be read back with a plain >> into a string.
        v[i].label = "item " + std::to_string(i);
    }
    return v;
}

// A list of 100,000 tracked objects, each also pointed to by its successor
// in a second vector, so every object is shared.
std::vector<std::shared_ptr<link>> make_links() {
    std::vector<std::shared_ptr<link>> v(100000);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = std::make_shared<link>();
        v[i]->value = static_cast<int>(i);
        // Each object points back to the one before it. Saving the vector from the front, a
        // tracking archive has already met next when it gets there, so the recursion stays
        // shallow. Links pointing forward would lead it through all 100,000 objects from the first
        // element.
        if (i > 0) {
            v[i]->next = v[i - 1];
        }
    }
    return v;
}

// What was loaded equals what was saved (checked on the first pass only, so
// the timed work stays the save and the load).
bool same_data(const std::vector<int>& a, const std::vector<int>& b) {
    return a == b;
}
// Compares field by field because item has no operator== here.
bool same_data(const std::vector<item>& a, const std::vector<item>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].label != b[i].label) {
            return false;
        }
    }
    return true;
}
bool same_data(const std::vector<std::shared_ptr<link>>& a, const std::vector<std::shared_ptr<link>>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Compares the address of next with the previous element, not just its value. An archive
        // that loaded a separate copy for each pointer would have the right values and still fail.
        // The null test comes first, so that the later parts can dereference b[i].
        if (!b[i] || a[i]->value != b[i]->value || (i > 0 && b[i]->next != b[i - 1])) {
            return false;
        }
    }
    return true;
}

// checked is set whether or not the data agree, so a benchmark run compares at most once. The
// caller keeps the flag outside its loop.
template <class T>
void check_result(benchmark::State& state, bool& checked, const T& data, const T& back) {
    if (!checked && !same_data(data, back)) {
        state.SkipWithError("loaded data differ from the saved data");
    }
    checked = true;
}

template <class T>
void save_load(benchmark::State& state, const T& data) {
    std::size_t bytes = 0;
    bool checked = false;
    for (auto _ : state) {
        std::stringstream ss;
        {
            // The inner block ends the output archive before the stream is measured or read, so
            // whatever it still writes on destruction is included.
            vantle::archive::text_oarchive oa(ss);
            oa << data;
        }
        bytes = ss.str().size();
        // Loaded into a new object each time; filling it from empty and destroying it are both
        // part of the pass.
        T back;
        vantle::archive::text_iarchive ia(ss);
        ia >> back;
        benchmark::DoNotOptimize(back);
        check_result(state, checked, data, back);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_text_ints(benchmark::State& state) {
    save_load(state, make_ints());
}
void BM_text_items(benchmark::State& state) {
    save_load(state, make_items());
}
void BM_text_shared_links(benchmark::State& state) {
    const auto links = make_links();
    save_load(state, links);
}

void BM_floor_ints(benchmark::State& state) {
    const auto data = make_ints();
    bool checked = false;
    for (auto _ : state) {
        std::stringstream ss;
        // Writes the count and then each value after a space: {5, 7} becomes "2 5 7". The count
        // lets the reader allocate the vector once.
        ss << data.size();
        for (int i : data) {
            ss << ' ' << i;
        }
        std::size_t n = 0;
        ss >> n;
        std::vector<int> back(n);
        for (int& i : back) {
            ss >> i;
        }
        benchmark::DoNotOptimize(back);
        check_result(state, checked, data, back);
    }
}

void BM_floor_items(benchmark::State& state) {
    const auto data = make_items();
    bool checked = false;
    for (auto _ : state) {
        std::stringstream ss;
        ss << data.size();
        for (const item& i : data) {
            // Writes id, label length and label, as in "7 6 item 7" for item 7. The length is what
            // allows the label to contain a space.
            ss << ' ' << i.id << ' ' << i.label.size() << ' ' << i.label;
        }
        std::size_t n = 0;
        ss >> n;
        std::vector<item> back(n);
        for (item& i : back) {
            std::size_t len = 0;
            ss >> i.id >> len;
            // Extracting len stops at the space behind it, and read does not skip whitespace.
            // Without this get, "item 7" would come back as " item ".
            ss.get();
            // The string needs its final size before read copies len characters straight into it.
            i.label.resize(len);
            ss.read(&i.label[0], static_cast<std::streamsize>(len));
        }
        benchmark::DoNotOptimize(back);
        check_result(state, checked, data, back);
    }
}

#ifdef VANTLE_BENCH_HAVE_CEREAL
template <class T>
void cereal_save_load(benchmark::State& state, const T& data) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::stringstream ss;
        {
            // cereal's JSON archive writes the closing of the document in its destructor, so the
            // block has to end before the text is measured and parsed.
            cereal::JSONOutputArchive oa(ss);
            oa(data);
        }
        bytes = ss.str().size();
        T back;
        cereal::JSONInputArchive ia(ss);
        ia(back);
        benchmark::DoNotOptimize(back);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
void BM_cereal_json_ints(benchmark::State& state) {
    cereal_save_load(state, make_ints());
}
void BM_cereal_json_items(benchmark::State& state) {
    cereal_save_load(state, make_items());
}
void BM_cereal_json_shared_links(benchmark::State& state) {
    const auto links = make_links();
    cereal_save_load(state, links);
}
#endif

// Registered so that each archive row stands next to its floor in the report.
BENCHMARK(BM_text_ints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_floor_ints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_text_items)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_floor_items)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_text_shared_links)->Unit(benchmark::kMillisecond);
#ifdef VANTLE_BENCH_HAVE_CEREAL
BENCHMARK(BM_cereal_json_ints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cereal_json_items)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cereal_json_shared_links)->Unit(benchmark::kMillisecond);
#endif

// Registry lookups: void_upcast through a derived shortcut and a
// serializer-map find among 1,000 registered classes.
struct level0 {
    virtual ~level0() = default;
    long a = 0;
};
struct level1 : level0 {
    long b = 0;
};
struct level2 : level1 {
    long c = 0;
};
struct level3 : level2 {
    long d = 0;
};

void BM_void_upcast_shortcut(benchmark::State& state) {
    using namespace vantle::serialization;
    // Only neighbouring levels are registered. The cast from level3 to level0 timed below has no
    // registration of its own and has to be derived from these three steps, which must come before
    // the first void_upcast.
    void_cast_register<level1, level0>();
    void_cast_register<level2, level1>();
    void_cast_register<level3, level2>();
    const auto& from = extended_type_info_typeid<level3>::get_const_instance();
    const auto& to = extended_type_info_typeid<level0>::get_const_instance();
    level3 object;
    void* p = &object;
    for (auto _ : state) {
        benchmark::DoNotOptimize(void_upcast(from, to, p));
    }
}
BENCHMARK(BM_void_upcast_shortcut);

template <int N>
struct numbered {};

class bench_descriptor : public vantle::serialization::no_rtti_system::extended_type_info_no_rtti_0 {
public:
    explicit bench_descriptor(const char* key) : extended_type_info_no_rtti_0(key) {}
    const char* debug_name() const override { return get_key(); }
    // The descriptor stands for a key without a class behind it. There is nothing to create or
    // destroy, and the lookup below asks for neither.
    void* create_instance(int, ...) const override { return nullptr; }
    void destroy_instance(void const*) const override {}
};

// Adds nothing to the base but a public constructor, enough to have an object to put into the map.
class bench_serializer : public vantle::archive::detail::basic_serializer {
public:
    explicit bench_serializer(const vantle::serialization::extended_type_info& eti) : basic_serializer(eti) {}
};

void BM_serializer_map_find(benchmark::State& state) {
    std::vector<std::string> keys;
    for (int i = 0; i < 1000; ++i) {
        keys.push_back("bench::class_" + std::to_string(i));
    }
    // The map gets raw pointers and each serializer refers to its descriptor. unique_ptr keeps
    // their addresses fixed while the vectors grow, and the reverse order of destruction removes
    // the map first, then the serializers, then the descriptors.
    std::vector<std::unique_ptr<bench_descriptor>> etis;
    std::vector<std::unique_ptr<bench_serializer>> serializers;
    vantle::archive::detail::basic_serializer_map map;
    // Starts after keys is complete, so the c_str() pointers handed to the descriptors are not
    // invalidated by a growing vector.
    for (const auto& k : keys) {
        etis.push_back(std::make_unique<bench_descriptor>(k.c_str()));
        serializers.push_back(std::make_unique<bench_serializer>(*etis.back()));
        map.insert(serializers.back().get());
    }
    // A separate object with the same key text as the entry for i = 517, so its address equals
    // none of the registered descriptors.
    const bench_descriptor probe("bench::class_517");
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(probe));
    }
}
BENCHMARK(BM_serializer_map_find);

}  // namespace

BENCHMARK_MAIN();
