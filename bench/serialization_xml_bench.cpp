// XML archive speed: save and load of 100,000 structs with named fields,
// beside cereal's XML archive doing the same work on the same data.
#include <vantle/archive/xml_iarchive.hpp>
#include <vantle/archive/xml_oarchive.hpp>
#include <vantle/serialization.hpp>

#include <benchmark/benchmark.h>

#if defined(VANTLE_BENCH_HAVE_CEREAL_XML)
#include <cereal/archives/xml.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>
#endif

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Measures how long an XML archive takes to write and to read back one generated data set. Each
// save benchmark builds a whole document in memory per iteration and reports its size; each load
// benchmark makes one document before timing and parses it again in every iteration. After the
// timed loop the loaded data are compared with the source, and a mismatch marks the run as failed.
// The data live in function-local statics built on first use, so the benchmarks share the same
// values. The cereal half, compiled only if its macro is defined, wraps the same records.
constexpr std::size_t record_count = 100000;

struct record {
    int id = 0;
    unsigned flags = 0;
    double value = 0;
    bool active = false;
    std::string name;

    // Compares value exactly, so a load passes only if the archive writes enough digits for a
    // double to come back unchanged. A new field has to be added here as well as in both serialize
    // functions, or the check will miss it.
    bool operator==(const record& o) const {
        return id == o.id && flags == o.flags && value == o.value && active == o.active && name == o.name;
    }

    template <class A>
    void serialize(A& ar, unsigned) {
        ar& VANTLE_SERIALIZATION_NVP(id) & VANTLE_SERIALIZATION_NVP(flags) & VANTLE_SERIALIZATION_NVP(value) &
            VANTLE_SERIALIZATION_NVP(active) & VANTLE_SERIALIZATION_NVP(name);
    }
};

const std::vector<record>& records() {
    static const std::vector<record> data = [] {
        std::vector<record> v(record_count);
        // Values follow from the index alone, so each run sees the same data. For i = 2, id is
        // -4998, flags is 5308871522 cut to 32 bits, 1013904226, and value is 0.741.
        for (std::size_t i = 0; i < v.size(); ++i) {
            v[i].id = static_cast<int>(i) - 5000;
            v[i].flags = static_cast<unsigned>(i * 2654435761u);
            v[i].value = static_cast<double>(i) * 0.37 + 0.001;
            v[i].active = i % 3 == 0;
            // Every seventh name, from record 0 on, holds an ampersand, which XML text can't carry
            // raw, so escaping and unescaping are part of the work.
            v[i].name = "record " + std::to_string(i) + (i % 7 == 0 ? " & co" : "");
        }
        return v;
    }();
    return data;
}

void check(bool ok, benchmark::State& state) {
    if (!ok) {
        state.SkipWithError("loaded data differ from the saved data");
    }
}

std::string vantle_document() {
    std::ostringstream os;
    {
        // The block ends the archive before os.str() is read, so anything its destructor writes is
        // in the result.
        vantle::archive::xml_oarchive oa(os);
        const std::vector<record>& data = records();
        oa << VANTLE_SERIALIZATION_NVP(data);
    }
    return os.str();
}

void BM_vantle_xml_save(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string document = vantle_document();
        bytes = document.size();
        benchmark::DoNotOptimize(document.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_vantle_xml_load(benchmark::State& state) {
    const std::string document = vantle_document();
    // Lives outside the loop, so each load goes into the vector the previous one filled, and the
    // check afterwards sees the last load only.
    std::vector<record> data;
    for (auto _ : state) {
        std::istringstream is(document);
        vantle::archive::xml_iarchive ia(is);
        ia >> VANTLE_SERIALIZATION_NVP(data);
        benchmark::DoNotOptimize(data.data());
    }
    check(data == records(), state);
}

BENCHMARK(BM_vantle_xml_save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_vantle_xml_load)->Unit(benchmark::kMillisecond);

#if defined(VANTLE_BENCH_HAVE_CEREAL_XML)
// The same record for cereal, which would take the versioned serialize
// above for its own and refuse the pair.
struct cereal_record {
    record r;
    template <class A>
    void serialize(A& ar) {
        // Same names in the same order as record::serialize, so both libraries store the same five
        // fields.
        ar(cereal::make_nvp("id", r.id), cereal::make_nvp("flags", r.flags), cereal::make_nvp("value", r.value),
           cereal::make_nvp("active", r.active), cereal::make_nvp("name", r.name));
    }
};

const std::vector<cereal_record>& cereal_records() {
    static const std::vector<cereal_record> data = [] {
        std::vector<cereal_record> v;
        for (const record& r : records()) {
            v.push_back(cereal_record{r});
        }
        return v;
    }();
    return data;
}

bool same(const std::vector<cereal_record>& a, const std::vector<record>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i].r == b[i])) {
            return false;
        }
    }
    return true;
}

std::string cereal_document() {
    std::ostringstream os;
    {
        // cereal's XML output archive writes its document to the stream in its destructor, so this
        // block must close before os.str().
        cereal::XMLOutputArchive oa(os);
        const std::vector<cereal_record>& data = cereal_records();
        oa(CEREAL_NVP(data));
    }
    return os.str();
}

void BM_cereal_xml_save(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string document = cereal_document();
        bytes = document.size();
        benchmark::DoNotOptimize(document.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_cereal_xml_load(benchmark::State& state) {
    const std::string document = cereal_document();
    std::vector<cereal_record> data;
    for (auto _ : state) {
        std::istringstream is(document);
        cereal::XMLInputArchive ia(is);
        ia(CEREAL_NVP(data));
        benchmark::DoNotOptimize(data.data());
    }
    check(same(data, records()), state);
}

BENCHMARK(BM_cereal_xml_save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cereal_xml_load)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
