// copy_file of a 1 GiB file and remove_all of a 100,000-entry tree with
// vantle::filesystem, beside std::filesystem and beside cp / rm -r as the
// floor, on the same files. Each result is checked (size copied, tree gone).
#include <vantle/filesystem.hpp>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vfs = vantle::filesystem;
namespace sfs = std::filesystem;

namespace {

// Working folder for both the copy and the removal benchmarks, created on the first call. All
// paths used below lie inside it.
const std::string& scratch() {
    static const std::string dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string t = std::string(base && *base ? base : "/tmp") + "/vantle-modify-bench-XXXXXX";
        if (!::mkdtemp(&t[0]))
            std::abort();
        return t;
    }();
    return dir;
}

// 2^30 bytes, a whole multiple of the 1 MiB block in big_file, so 1,024 full writes reach it
// exactly.
constexpr std::uintmax_t big_size = std::uintmax_t(1) << 30;

// Written once with real (non-zero, non-sparse) data, then page-cached.
const std::string& big_file() {
    static const std::string p = [] {
        const std::string f = scratch() + "/big";
        const int fd = ::open(f.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string block(1 << 20, '\0');
        // The cast keeps the low eight bits, so the block starts 7, 138, 13. As 131 is odd, each
        // run of 256 bytes holds every byte value once, and no stretch of zeros invites a sparse
        // copy.
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 131 + 7);
        // A short write counts as a failure too, since the file must have exactly the size that
        // check_copy expects.
        for (std::uintmax_t done = 0; done < big_size; done += block.size())
            if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
                std::abort();
        ::close(fd);
        return f;
    }();
    return p;
}

// Compares the size only, not the contents, then removes the copy so that the next iteration
// starts without a target.
void check_copy(benchmark::State& state, const std::string& to) {
    struct stat st;
    if (::stat(to.c_str(), &st) != 0 || static_cast<std::uintmax_t>(st.st_size) != big_size)
        state.SkipWithError("copy has the wrong size");
    ::unlink(to.c_str());
}

template <class Copy>
void copy_big(benchmark::State& state, Copy copy) {
    // The source is written here at the latest, before timing starts.
    const std::string from = big_file(), to = scratch() + "/copy";
    // The target is removed before each copy because std::filesystem::copy_file without options
    // refuses to overwrite an existing file.
    for (auto _ : state) {
        ::unlink(to.c_str());
        copy(from, to);
        // Checking and deleting a copy of 1 GiB would otherwise be added to the copy's time.
        state.PauseTiming();
        check_copy(state, to);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_size));
}

void copy_file_vantle(benchmark::State& state) {
    copy_big(state, [](const std::string& f, const std::string& t) { vfs::copy_file(f, t); });
}
void copy_file_std(benchmark::State& state) {
    copy_big(state, [](const std::string& f, const std::string& t) { sfs::copy_file(f, t); });
}
void copy_file_cp(benchmark::State& state) {
    copy_big(state, [](const std::string& f, const std::string& t) {
        // The time includes starting a shell and the cp process, which is small beside copying 1
        // GiB.
        if (std::system(("cp '" + f + "' '" + t + "'").c_str()) != 0)
            std::abort();
    });
}
BENCHMARK(copy_file_vantle)->Name("copy_file_1GiB/vantle")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(copy_file_std)->Name("copy_file_1GiB/std")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(copy_file_cp)->Name("copy_file_1GiB/cp")->Unit(benchmark::kMillisecond)->Iterations(3);

// 100 directories of 999 files each: 100,000 entries with the directories.
void make_tree(const std::string& root) {
    ::mkdir(root.c_str(), 0755);
    // Gives 100 * (1 + 999) = 100,000 entries below the root; the removal checks depend on these
    // two loop limits.
    for (int d = 0; d < 100; ++d) {
        const std::string dir = root + "/d" + std::to_string(d);
        ::mkdir(dir.c_str(), 0755);
        for (int f = 0; f < 999; ++f) {
            const int fd = ::open((dir + "/f" + std::to_string(f)).c_str(), O_WRONLY | O_CREAT, 0644);
            ::close(fd);
        }
    }
}

// Each removal destroys its input, so the tree is rebuilt at the same path in every iteration with
// the clock stopped.
template <class Remove>
void remove_tree(benchmark::State& state, Remove remove) {
    const std::string root = scratch() + "/tree";
    for (auto _ : state) {
        state.PauseTiming();
        make_tree(root);
        state.ResumeTiming();
        remove(root);
        state.PauseTiming();
        struct stat st;
        // Here a successful lstat is the failure: the root should no longer exist.
        if (::lstat(root.c_str(), &st) == 0)
            state.SkipWithError("tree still there");
        state.ResumeTiming();
    }
}

void remove_all_vantle(benchmark::State& state) {
    remove_tree(state, [](const std::string& p) {
        // The return value counts the root as well, hence 100,000 entries plus one.
        if (vfs::remove_all(p) != 100001)
            std::abort();
    });
}
void remove_all_std(benchmark::State& state) {
    remove_tree(state, [](const std::string& p) {
        if (sfs::remove_all(p) != 100001)
            std::abort();
    });
}
void remove_all_rm(benchmark::State& state) {
    remove_tree(state, [](const std::string& p) {
        // rm gives no count, so its exit status and the check in remove_tree stand in for it.
        if (std::system(("rm -r '" + p + "'").c_str()) != 0)
            std::abort();
    });
}
BENCHMARK(remove_all_vantle)->Name("remove_all_100k/vantle")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(remove_all_std)->Name("remove_all_100k/std")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(remove_all_rm)->Name("remove_all_100k/rm")->Unit(benchmark::kMillisecond)->Iterations(3);

struct cleanup {
    ~cleanup() { sfs::remove_all(scratch()); }
} const at_exit;

}  // namespace

BENCHMARK_MAIN();
