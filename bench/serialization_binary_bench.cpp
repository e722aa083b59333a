// Binary archive speed: save and load of 1,000,000 ints, of 100,000 small
// structs with a string, and of 100,000 tracked objects shared through
// shared_ptr, beside cereal's binary archive and a raw sputn/sgetn floor
// doing the same work on the same stream type. Every row checks what it
// loaded.
#include <vantle/archive/binary_iarchive.hpp>
#include <vantle/archive/binary_oarchive.hpp>
#include <vantle/serialization.hpp>

#include <benchmark/benchmark.h>

#ifdef VANTLE_BENCH_HAVE_CEREAL_BINARY
#include <cereal/archives/binary.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>
#endif

#include <malloc.h>

#include <cstddef>
#include <cstring>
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
        // Used for saving and loading alike, so the member order is the order in the archive.
        ar& id& label;
    }
    // Lets same compare whole vectors of items with ==.
    bool operator==(const item& o) const { return id == o.id && label == o.label; }
};

struct link {
    int value = 0;
    std::shared_ptr<link> next;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& value& next;
    }
};

std::vector<int> make_ints() {
    std::vector<int> v(1000000);
    for (std::size_t i = 0; i < v.size(); ++i) {
        // Multiplied as std::size_t and then narrowed, so beyond i = 271181 the values wrap around
        // in a 32-bit int and negative numbers occur as well.
        v[i] = static_cast<int>(i * 7919);
    }
    return v;
}

std::vector<item> make_items() {
    std::vector<item> v(100000);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i].id = static_cast<int>(i);
        v[i].label = "item " + std::to_string(i);
    }
    return v;
}

// 100,000 tracked objects, each also the next of its successor, so every
// object but the last is reached twice.
std::vector<std::shared_ptr<link>> make_links() {
    std::vector<std::shared_ptr<link>> v(100000);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = std::make_shared<link>();
        v[i]->value = static_cast<int>(i);
        // Pointing backwards means next has already been saved when the vector is walked from the
        // front, so a tracking archive writes a reference instead of descending the whole chain.
        // The floor row relies on this layout when it writes i - 1 as the index of next.
        if (i > 0) {
            v[i]->next = v[i - 1];
        }
    }
    return v;
}

bool same(const std::vector<int>& a, const std::vector<int>& b) {
    return a == b;
}
bool same(const std::vector<item>& a, const std::vector<item>& b) {
    return a == b;
}
// Link is the node type of the loaded side, link or cereal_link, so both libraries are held to the
// same source data.
template <class Link>
bool same(const std::vector<std::shared_ptr<link>>& a, const std::vector<std::shared_ptr<Link>>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Next must be the very object in the preceding slot, so unshared copies fail even with
        // equal values, and the chain must end at element 0. The entries of b are dereferenced
        // without a test and must not be null.
        if (b[i]->value != a[i]->value || (i > 0 && b[i]->next != b[i - 1]) || (i == 0 && b[i]->next != nullptr)) {
            return false;
        }
    }
    return true;
}

// Common loop for the rows whose loaded type has a matching same overload. save and load each
// receive the stream and must have finished with it on return. back lives outside the loop, so the
// comparison can look at the last pass after the timing has ended.
template <class T, class Save, class Load>
void run(benchmark::State& state, const T& data, Save save, Load load) {
    std::size_t bytes = 0;
    T back;
    for (auto _ : state) {
        std::stringstream ss;
        save(ss, data);
        // The stream began empty, so the write position is the number of bytes saved, found
        // without copying the buffer.
        bytes = static_cast<std::size_t>(ss.tellp());
        // Releases the previous result, so each load starts with a vector that has no capacity;
        // the release is timed with the pass.
        back = T();
        load(ss, back);
        benchmark::DoNotOptimize(back);
        // Makes the compiler treat memory as observed here, so the stores into back cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    if (!same(data, back)) {
        state.SkipWithError("loaded data differ");
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// ---- vantle --------------------------------------------------------------

template <class T>
void vantle_save(std::stringstream& ss, const T& data) {
    // The archive is local and gone when the function returns, before run reads tellp or starts
    // the load.
    vantle::archive::binary_oarchive oa(ss);
    oa << data;
}
template <class T>
void vantle_load(std::stringstream& ss, T& back) {
    vantle::archive::binary_iarchive ia(ss);
    ia >> back;
}

void BM_vantle_binary_ints(benchmark::State& state) {
    const auto data = make_ints();
    // The template arguments are spelled out because run takes save and load as deduced types,
    // which a bare function template name cannot supply.
    run(state, data, vantle_save<std::vector<int>>, vantle_load<std::vector<int>>);
}
void BM_vantle_binary_items(benchmark::State& state) {
    const auto data = make_items();
    run(state, data, vantle_save<std::vector<item>>, vantle_load<std::vector<item>>);
}
void BM_vantle_binary_shared_links(benchmark::State& state) {
    const auto data = make_links();
    run(state, data, vantle_save<std::vector<std::shared_ptr<link>>>, vantle_load<std::vector<std::shared_ptr<link>>>);
}

// ---- the floor: the same bytes moved by hand ------------------------------

template <class T>
void put(std::streambuf& sb, const T& t) {
    // Copies the object's bytes as they lie in memory, in the byte order and type sizes of this
    // machine. That suits the plain integers used here, not types that own memory.
    sb.sputn(reinterpret_cast<const char*>(&t), sizeof t);
}
template <class T>
void get(std::streambuf& sb, T& t) {
    // Mirror of put: the variable must have the type that was written, or all later reads are
    // shifted.
    sb.sgetn(reinterpret_cast<char*>(&t), sizeof t);
}

void BM_floor_ints(benchmark::State& state) {
    const auto data = make_ints();
    run(
        state, data,
        [](std::stringstream& ss, const std::vector<int>& v) {
            // Count first, then the whole array in a single call. With 4-byte int and 8-byte
            // std::size_t that is 4,000,008 bytes.
            put(*ss.rdbuf(), v.size());
            ss.rdbuf()->sputn(reinterpret_cast<const char*>(v.data()),
                              static_cast<std::streamsize>(v.size() * sizeof(int)));
        },
        [](std::stringstream& ss, std::vector<int>& v) {
            std::size_t n = 0;
            get(*ss.rdbuf(), n);
            // sgetn writes into existing elements, so the vector must have its full size before
            // the call.
            v.resize(n);
            ss.rdbuf()->sgetn(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(n * sizeof(int)));
        });
}

void BM_floor_items(benchmark::State& state) {
    const auto data = make_items();
    run(
        state, data,
        [](std::stringstream& ss, const std::vector<item>& v) {
            auto& sb = *ss.rdbuf();
            put(sb, v.size());
            // Per item: id, label length, label characters. "item 7" takes 4 + 8 + 6 = 18 bytes
            // with the usual 64-bit sizes.
            for (const item& i : v) {
                put(sb, i.id);
                put(sb, i.label.size());
                sb.sputn(i.label.data(), static_cast<std::streamsize>(i.label.size()));
            }
        },
        [](std::stringstream& ss, std::vector<item>& v) {
            auto& sb = *ss.rdbuf();
            std::size_t n = 0;
            get(sb, n);
            v.resize(n);
            for (item& i : v) {
                std::size_t len = 0;
                get(sb, i.id);
                get(sb, len);
                // Sized to the stored length first, since the characters are written directly into
                // the string.
                i.label.resize(len);
                sb.sgetn(&i.label[0], static_cast<std::streamsize>(len));
            }
        });
}

// Each object once, with the index of its next (or -1).
void BM_floor_shared_links(benchmark::State& state) {
    const auto data = make_links();
    run(
        state, data,
        [](std::stringstream& ss, const std::vector<std::shared_ptr<link>>& v) {
            auto& sb = *ss.rdbuf();
            put(sb, v.size());
            for (std::size_t i = 0; i < v.size(); ++i) {
                put(sb, v[i]->value);
                // Derived from the position instead of following the pointer: element 0 gets -1,
                // element 5 gets 4. This holds only for the chain make_links builds.
                put(sb, static_cast<int>(i) - 1);
            }
        },
        [](std::stringstream& ss, std::vector<std::shared_ptr<link>>& v) {
            auto& sb = *ss.rdbuf();
            std::size_t n = 0;
            get(sb, n);
            v.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                v[i] = std::make_shared<link>();
                int next = 0;
                get(sb, v[i]->value);
                get(sb, next);
                // A stored index is always smaller than i, so the object it names was created in
                // an earlier step. -1 leaves next null, which same demands for element 0.
                if (next >= 0) {
                    v[i]->next = v[static_cast<std::size_t>(next)];
                }
            }
        });
}

// ---- cereal ----------------------------------------------------------------

#ifdef VANTLE_BENCH_HAVE_CEREAL_BINARY
struct cereal_item {
    int id = 0;
    std::string label;
    template <class A>
    void serialize(A& ar) {
        // The form without a version parameter, for which cereal stores no class version. id and
        // label are written and read in this order.
        ar(id, label);
    }
};
struct cereal_link {
    int value = 0;
    std::shared_ptr<cereal_link> next;
    template <class A>
    void serialize(A& ar) {
        // cereal tracks shared_ptr targets, so a next that was saved before is stored as a
        // reference to it.
        ar(value, next);
    }
};

template <class T>
void cereal_save(std::stringstream& ss, const T& data) {
    // Local for the same reason as in vantle_save: the archive has to be finished before the
    // caller measures the stream.
    cereal::BinaryOutputArchive oa(ss);
    oa(data);
}
template <class T>
void cereal_load(std::stringstream& ss, T& back) {
    cereal::BinaryInputArchive ia(ss);
    ia(back);
}

void BM_cereal_binary_ints(benchmark::State& state) {
    const auto data = make_ints();
    run(state, data, cereal_save<std::vector<int>>, cereal_load<std::vector<int>>);
}
void BM_cereal_binary_items(benchmark::State& state) {
    const auto source = make_items();
    // The conversion to cereal's own item type happens before the loop and is not timed.
    std::vector<cereal_item> data(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        data[i].id = source[i].id;
        data[i].label = source[i].label;
    }
    std::size_t bytes = 0;
    std::vector<cereal_item> back;
    // The loop is written out here instead of calling run, because same has no overload for
    // vectors of cereal_item.
    for (auto _ : state) {
        std::stringstream ss;
        cereal_save(ss, data);
        bytes = static_cast<std::size_t>(ss.tellp());
        // clear destroys the elements but keeps the capacity, so from the second pass on the
        // vector itself need not be allocated again. run differs here, as it assigns a new T.
        back.clear();
        cereal_load(ss, back);
        benchmark::DoNotOptimize(back);
        benchmark::ClobberMemory();
    }
    bool ok = back.size() == source.size();
    // The size is compared first, which keeps source[i] in range, and ok in the condition stops at
    // the first difference.
    for (std::size_t i = 0; ok && i < back.size(); ++i) {
        ok = back[i].id == source[i].id && back[i].label == source[i].label;
    }
    if (!ok) {
        state.SkipWithError("loaded data differ");
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
void BM_cereal_binary_shared_links(benchmark::State& state) {
    const auto source = make_links();
    std::vector<std::shared_ptr<cereal_link>> data(source.size());
    // Rebuilds the same backward chain with cereal_link objects; data[i - 1] already exists when
    // it is linked.
    for (std::size_t i = 0; i < source.size(); ++i) {
        data[i] = std::make_shared<cereal_link>();
        data[i]->value = source[i]->value;
        if (i > 0) {
            data[i]->next = data[i - 1];
        }
    }
    std::size_t bytes = 0;
    std::vector<std::shared_ptr<cereal_link>> back;
    for (auto _ : state) {
        std::stringstream ss;
        cereal_save(ss, data);
        bytes = static_cast<std::size_t>(ss.tellp());
        back.clear();
        cereal_load(ss, back);
        benchmark::DoNotOptimize(back);
        benchmark::ClobberMemory();
    }
    // Compared with the original links instead of the converted copy, so the conversion is
    // verified too. Link is deduced as cereal_link.
    if (!same(source, back)) {
        state.SkipWithError("loaded data differ");
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
#endif

// The rows are grouped by data set: vantle, the floor, then cereal where it is built in.
BENCHMARK(BM_vantle_binary_ints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_floor_ints)->Unit(benchmark::kMillisecond);
#ifdef VANTLE_BENCH_HAVE_CEREAL_BINARY
BENCHMARK(BM_cereal_binary_ints)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_vantle_binary_items)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_floor_items)->Unit(benchmark::kMillisecond);
#ifdef VANTLE_BENCH_HAVE_CEREAL_BINARY
BENCHMARK(BM_cereal_binary_items)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_vantle_binary_shared_links)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_floor_shared_links)->Unit(benchmark::kMillisecond);
#ifdef VANTLE_BENCH_HAVE_CEREAL_BINARY
BENCHMARK(BM_cereal_binary_shared_links)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

// Written out instead of BENCHMARK_MAIN() so that the malloc settings are made before any
// benchmark allocates.
int main(int argc, char** argv) {
    // Big buffers are kept by malloc instead of being mapped and unmapped
    // each pass: otherwise every row measures the kernel's page faults on
    // the 4 MB stream and vector more than the archives.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    // The free memory malloc may hold at the top of the heap before returning it to the system. At
    // 512 MB, what one pass frees remains available to the next.
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    // Removes the flags it knows from argc and argv, so whatever is left afterwards is
    // unrecognized. In that case the program ends with 1 before running a benchmark.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
