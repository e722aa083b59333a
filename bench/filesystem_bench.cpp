// Path handling and status queries of vantle::filesystem beside the standard
// library's std::filesystem, on the same 10,000 realistic inputs.
#include <vantle/filesystem.hpp>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vfs = vantle::filesystem;
namespace sfs = std::filesystem;

namespace {

const std::vector<std::string>& inputs() {
    static const std::vector<std::string> paths = [] {
        const char* roots[] = {
            "/usr/lib/x86_64-linux-gnu", "/home/alice/projects/vantle", "src/detail", "../include", "/var/log//nginx/",
            "./build/release",           "/opt/tools/../share/doc",     "docs"};
        const char* dirs[] = {"core", "net", "io/streams", ".", "..", "third_party/zlib", "tests", "a/b/c/d"};
        const char* names[] = {"main.cpp",       "libfoo.so.1.2", "README",    ".profile",
                               "archive.tar.gz", "config.yaml",   "image.PNG", "x"};
        std::vector<std::string> out;
        out.reserve(10000);
        unsigned seed = 12345;
        while (out.size() < 10000) {
            // Unsigned arithmetic wraps, and the seed is fixed, so both libraries get the same
            // paths in every run.
            seed = seed * 1103515245u + 12345u;
            // The three picks use separate bits of the seed, and each modulus equals the length of
            // its array. The first seed is 3554416254, which picks entries 6, 1 and 4:
            // /opt/tools/../share/doc/net/archive.tar.gz. With 8 * 8 * 8 combinations there are at
            // most 512 different paths among the 10,000.
            std::string p = roots[(seed >> 8) % 8];
            // A separator is added even after the root that already ends in one, so some inputs
            // contain a doubled slash in the middle.
            p += '/';
            p += dirs[(seed >> 12) % 8];
            p += '/';
            p += names[(seed >> 16) % 8];
            out.push_back(p);
        }
        return out;
    }();
    return paths;
}

// The whole road a caller usually takes with a path, once per input.
template <class Path>
void pipeline(benchmark::State& state) {
    const auto& in = inputs();
    for (auto _ : state) {
        std::size_t n = 0;
        for (const std::string& s : in) {
            // Unlike most tests below, this one starts from the plain string, so building the path
            // is part of the time.
            Path p = Path(s) / "extra.txt";
            // The lengths are summed so that each result is really used and the compiler cannot
            // drop the work that produced it.
            n += p.parent_path().native().size() + p.filename().native().size() + p.stem().native().size() +
                 p.extension().native().size();
            for (const auto& e : p)
                n += e.native().size();
            n += p.lexically_normal().native().size();
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

template <class Path>
void construct_and_append(benchmark::State& state) {
    const auto& in = inputs();
    for (auto _ : state) {
        for (const std::string& s : in) {
            Path p(s);
            // The append makes a new path and leaves p as it is, so each item pays for two path
            // objects.
            Path q = p / "extra.txt";
            benchmark::DoNotOptimize(q);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

template <class Path>
void decompose(benchmark::State& state) {
    // The paths are built before the timed loop. Whatever work a path type does on construction is
    // therefore left out here, and likewise in iterate, normalise and compare.
    std::vector<Path> paths(inputs().begin(), inputs().end());
    for (auto _ : state) {
        for (const Path& p : paths) {
            benchmark::DoNotOptimize(p.root_path());
            benchmark::DoNotOptimize(p.parent_path());
            benchmark::DoNotOptimize(p.filename());
            benchmark::DoNotOptimize(p.stem());
            benchmark::DoNotOptimize(p.extension());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}

template <class Path>
void iterate(benchmark::State& state) {
    std::vector<Path> paths(inputs().begin(), inputs().end());
    for (auto _ : state) {
        std::size_t n = 0;
        for (const Path& p : paths)
            for (const auto& e : p)
                n += e.native().size();
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}

template <class Path>
void normalise(benchmark::State& state) {
    std::vector<Path> paths(inputs().begin(), inputs().end());
    for (auto _ : state) {
        for (const Path& p : paths)
            benchmark::DoNotOptimize(p.lexically_normal());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}

template <class Path>
void compare(benchmark::State& state) {
    std::vector<Path> paths(inputs().begin(), inputs().end());
    for (auto _ : state) {
        int n = 0;
        // Neighbours are compared, which gives 9,999 comparisons per iteration. Summing the
        // outcomes keeps them from being optimised away.
        for (std::size_t i = 1; i < paths.size(); ++i)
            n += paths[i - 1] < paths[i];
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}

// 10,000 files in a temporary folder, made once and removed at exit.
struct file_set {
    std::string dir;
    std::vector<std::string> files;
    file_set() {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset and falls back to /tmp. The six X at the end are
        // required by mkdtemp.
        dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantle-fs-bench-XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so it needs the string's own
        // writable buffer. From then on dir holds the real folder name.
        if (!::mkdtemp(&dir[0]))
            std::abort();
        for (int i = 0; i < 10000; ++i) {
            files.push_back(dir + "/file" + std::to_string(i) + ".dat");
            // The files are left empty, since a status query reads metadata and not content. Each
            // descriptor is closed at once, so 10,000 files do not run into the limit on open
            // ones.
            int fd = ::open(files.back().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0)
                std::abort();
            ::close(fd);
        }
    }
    ~file_set() {
        // The files have to go first, because rmdir removes only an empty folder. Errors are
        // ignored, as nothing more can be done at exit.
        for (const std::string& f : files)
            ::unlink(f.c_str());
        ::rmdir(dir.c_str());
    }
};

const file_set& files() {
    // The folder is made on the first call, so a run filtered to the path benchmarks never creates
    // it. The static's destructor removes it on a normal exit.
    static const file_set set;
    return set;
}

void vantle_status(benchmark::State& state) {
    // Converting the names and, on first use, creating the files both happen before the timed
    // loop.
    std::vector<vfs::path> paths(files().files.begin(), files().files.end());
    for (auto _ : state) {
        for (const vfs::path& p : paths) {
            // A fresh error_code for each call is part of the measured cost, and std_status does
            // the same with its own type.
            vantle::system::error_code ec;
            benchmark::DoNotOptimize(vfs::status(p, ec));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}

void std_status(benchmark::State& state) {
    std::vector<sfs::path> paths(files().files.begin(), files().files.end());
    for (auto _ : state) {
        for (const sfs::path& p : paths) {
            std::error_code ec;
            benchmark::DoNotOptimize(sfs::status(p, ec));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}

}  // namespace

// Both sides run the same template and differ only in the path type. The shared prefix puts the
// pair side by side in the report and lets a filter choose a workload or a library.
BENCHMARK_TEMPLATE(pipeline, vfs::path)->Name("pipeline/vantle");
BENCHMARK_TEMPLATE(pipeline, sfs::path)->Name("pipeline/std");
BENCHMARK_TEMPLATE(construct_and_append, vfs::path)->Name("construct_append/vantle");
BENCHMARK_TEMPLATE(construct_and_append, sfs::path)->Name("construct_append/std");
BENCHMARK_TEMPLATE(decompose, vfs::path)->Name("decompose/vantle");
BENCHMARK_TEMPLATE(decompose, sfs::path)->Name("decompose/std");
BENCHMARK_TEMPLATE(iterate, vfs::path)->Name("iterate/vantle");
BENCHMARK_TEMPLATE(iterate, sfs::path)->Name("iterate/std");
BENCHMARK_TEMPLATE(normalise, vfs::path)->Name("lexically_normal/vantle");
BENCHMARK_TEMPLATE(normalise, sfs::path)->Name("lexically_normal/std");
BENCHMARK_TEMPLATE(compare, vfs::path)->Name("compare/vantle");
BENCHMARK_TEMPLATE(compare, sfs::path)->Name("compare/std");
BENCHMARK(vantle_status)->Name("status/vantle");
BENCHMARK(std_status)->Name("status/std");

BENCHMARK_MAIN();
