// Path handling, status queries, directory walks and path resolution of
// vantle::filesystem beside the standard library's std::filesystem on the
// same inputs, and beside the bare system calls (readdir, nftw, realpath).
#include <vantle/filesystem.hpp>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace vfs = vantle::filesystem;
namespace sfs = std::filesystem;

namespace {

// The 10,000 paths shared by the path benchmarks, built on the first call and kept until exit. The
// fixed seed gives both libraries the same list in each run. With 8 roots, 8 folders and 8 names
// there are at most 512 different paths, so the list holds many duplicates.
const std::vector<std::string>& inputs() {
    static const std::vector<std::string> paths = [] {
        // The roots mix absolute and relative forms, a doubled slash, a trailing slash and dot
        // segments, so splitting and normalising meet their special cases and not just plain
        // names.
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
            // Unsigned arithmetic wraps modulo 2^32, which this generator relies on; a signed seed
            // would overflow.
            seed = seed * 1103515245u + 12345u;
            // The low bits of such a generator repeat after a few steps, so the three indices come
            // from separate higher bits. The first seed is 3554416254, which gives indices 6, 1
            // and 4 and thus "/opt/tools/../share/doc/net/archive.tar.gz".
            std::string p = roots[(seed >> 8) % 8];
            // A separator is added even after the root that already ends in a slash, so that root
            // yields another doubled slash for the parsers to collapse.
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
    // Fetched before the loop, so generating the list is not timed.
    const auto& in = inputs();
    for (auto _ : state) {
        std::size_t n = 0;
        for (const std::string& s : in) {
            // The path is built from the string inside the loop, so construction and the append
            // both count towards the result.
            Path p = Path(s) / "extra.txt";
            // Adding up the lengths makes each returned path used, and the total handed to
            // DoNotOptimize keeps the compiler from dropping the calls.
            n += p.parent_path().native().size() + p.filename().native().size() + p.stem().native().size() +
                 p.extension().native().size();
            for (const auto& e : p)
                n += e.native().size();
            n += p.lexically_normal().native().size();
        }
        benchmark::DoNotOptimize(n);
    }
    // Items are input paths, so the reported rate is paths per second whatever number of
    // iterations the library picks.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

// Times conversion from a string plus one append. The append yields a second path and leaves p as
// it was, so each input costs two path objects.
template <class Path>
void construct_and_append(benchmark::State& state) {
    const auto& in = inputs();
    for (auto _ : state) {
        for (const std::string& s : in) {
            Path p(s);
            Path q = p / "extra.txt";
            benchmark::DoNotOptimize(q);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

// Times the five accessors alone: the paths are converted before the loop, so whatever a path type
// computes at construction is left out here.
template <class Path>
void decompose(benchmark::State& state) {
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

// Walks the elements of paths that outlive the timed loop, so anything a path type stores about
// its elements can serve later iterations too. construct_and_iterate is the counterpart that
// starts from a fresh path each time.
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

// Building a path and walking its elements once: the standard path splits
// itself when built, this one when first iterated.
template <class Path>
void construct_and_iterate(benchmark::State& state) {
    const auto& in = inputs();
    for (auto _ : state) {
        std::size_t n = 0;
        for (const std::string& s : in) {
            Path p(s);
            for (const auto& e : p)
                n += e.native().size();
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

// The single most common accessor on its own, without the other four calls of decompose hiding its
// cost.
template <class Path>
void filename(benchmark::State& state) {
    std::vector<Path> paths(inputs().begin(), inputs().end());
    for (auto _ : state) {
        std::size_t n = 0;
        for (const Path& p : paths)
            n += p.filename().native().size();
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}

// Covers the purely textual clean-up of dot segments and repeated slashes. No file is looked up,
// so the inputs need not exist.
template <class Path>
void normalise(benchmark::State& state) {
    std::vector<Path> paths(inputs().begin(), inputs().end());
    for (auto _ : state) {
        for (const Path& p : paths)
            benchmark::DoNotOptimize(p.lexically_normal());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}

// Orders each path against its predecessor, which is why the index starts at 1: 10,000 paths give
// 9,999 comparisons. The bool results are summed so that none can be optimised away.
template <class Path>
void compare(benchmark::State& state) {
    std::vector<Path> paths(inputs().begin(), inputs().end());
    for (auto _ : state) {
        int n = 0;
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
    // Creates the folder and its empty files, and aborts on a failure, since a status benchmark
    // over missing files would time the error path instead.
    file_set() {
        const char* tmp = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp; without the test for empty, the folder
        // would be created directly under the root directory.
        dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantle-fs-bench-XXXXXX";
        // mkdtemp replaces the six X characters in the string's own buffer, so afterwards dir
        // holds the real folder name and the file names below can be built from it.
        if (!::mkdtemp(&dir[0]))
            std::abort();
        for (int i = 0; i < 10000; ++i) {
            files.push_back(dir + "/file" + std::to_string(i) + ".dat");
            int fd = ::open(files.back().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0)
                std::abort();
            ::close(fd);
        }
    }
    // The files go first because rmdir only removes an empty folder.
    ~file_set() {
        for (const std::string& f : files)
            ::unlink(f.c_str());
        ::rmdir(dir.c_str());
    }
};

// The set is built by the first benchmark that asks for it, so a run filtered down to path
// handling does not create 10,000 files.
const file_set& files() {
    static const file_set set;
    return set;
}

void vantle_status(benchmark::State& state) {
    // Asking for the files here creates them and converts their names before timing starts,
    // leaving only the status calls in the loop.
    std::vector<vfs::path> paths(files().files.begin(), files().files.end());
    for (auto _ : state) {
        for (const vfs::path& p : paths) {
            // The overload taking an error code reports failures through ec instead of throwing;
            // std_status uses the matching one so both sides do comparable work.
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

// Parent folder for the walk and link trees, with the same fallback to /tmp as file_set.
std::string temp_base() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp");
}

// Deletes a file, a link or a whole folder, children before parents. It uses plain system calls,
// so cleaning up does not depend on either library being measured. A path that does not exist is
// silently skipped.
void remove_all_below(const std::string& p) {
    struct ::stat st;
    // lstat looks at a link itself, so links are unlinked and not entered. With stat, the link
    // "top" in link_tree, which points at its own folder, would send the recursion back into the
    // same tree.
    if (::lstat(p.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* d = ::opendir(p.c_str())) {
            // The names are collected and the stream closed before anything is deleted, so the
            // folder does not change while it is being read and no descriptor stays open across
            // the recursion.
            std::vector<std::string> names;
            // The two dot entries must be left out, or the recursion would reenter this folder and
            // climb into its parent.
            while (dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.push_back(e->d_name);
            ::closedir(d);
            for (const std::string& n : names)
                remove_all_below(p + "/" + n);
        }
        ::rmdir(p.c_str());
    } else {
        ::unlink(p.c_str());
    }
}

// Creates an empty file, or leaves the contents of an existing one alone as there is no
// truncation. It aborts on failure because the walks compare against an exact number of entries.
void touch(const std::string& p) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        std::abort();
    ::close(fd);
}

// 100,000 entries: 100 folders of 10 folders of 98 files (plus the
// folders themselves), made once and removed at exit.
struct walk_tree {
    std::string root;
    // Works out to 100 * (1 + 10 * 99) = 99,100: 100 outer folders, 1,000 inner ones and 98,000
    // files. The root is not included, so each walk has to leave it out of its count. Change this
    // together with the loops below.
    static constexpr std::size_t entries = 100 * (1 + 10 * (1 + 98));
    walk_tree() {
        root = temp_base() + "/vantle-fs-walk-XXXXXX";
        if (!::mkdtemp(&root[0]))
            std::abort();
        for (int i = 0; i < 100; ++i) {
            const std::string a = root + "/dir" + std::to_string(i);
            ::mkdir(a.c_str(), 0755);
            for (int j = 0; j < 10; ++j) {
                const std::string b = a + "/sub" + std::to_string(j);
                ::mkdir(b.c_str(), 0755);
                for (int k = 0; k < 98; ++k)
                    touch(b + "/file" + std::to_string(k) + ".txt");
            }
        }
    }
    ~walk_tree() { remove_all_below(root); }
};

// The four walks share one tree, built by whichever of them runs first, so they visit the same
// entries.
const walk_tree& tree() {
    static const walk_tree t;
    return t;
}

// Marks the run as failed when a walk missed or repeated entries, so that a faster time cannot
// come from doing less work.
void check_count(benchmark::State& state, std::size_t n) {
    if (n != walk_tree::entries)
        state.SkipWithError("walk saw a different number of entries");
}

void walk_vantle(benchmark::State& state) {
    // Taking the root before the loop forces the tree to be built outside the timing.
    const std::string& root = tree().root;
    for (auto _ : state) {
        std::size_t n = 0;
        // Reading the path of each entry makes its construction part of the measured work. The
        // comparison adds 0 for a normal entry; an empty path would add 1 and make check_count
        // fail.
        for (vfs::recursive_directory_iterator it(root), end; it != end; ++it)
            n += 1 + (it->path().native().size() == 0);
        check_count(state, n);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(walk_tree::entries));
}

// Same loop as walk_vantle, with the same use of each path, so the difference between the two lies
// in the iterators.
void walk_std(benchmark::State& state) {
    const std::string& root = tree().root;
    for (auto _ : state) {
        std::size_t n = 0;
        for (sfs::recursive_directory_iterator it(root), end; it != end; ++it)
            n += 1 + (it->path().native().size() == 0);
        check_count(state, n);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(walk_tree::entries));
}

// The floor: the same system calls with no paths built (openat relative to
// the parent, the stream's type field to find folders).
std::size_t walk_fd(int dirfd) {
    // The function owns dirfd from the start. On success the stream takes it over and closedir
    // closes it; on failure it still has to be closed here. A failed open in the caller arrives as
    // -1, ends in this branch as a count of 0 and is then reported by check_count.
    DIR* d = ::fdopendir(dirfd);
    if (!d) {
        ::close(dirfd);
        return 0;
    }
    std::size_t n = 0;
    while (dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        // Skips exactly "." and "..", by characters and not by any leading dot, so a hidden file
        // would still be counted.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        ++n;
        // Needs a filesystem that fills in the entry type. Where it is unknown the folder is
        // counted but not entered, and check_count reports the short total.
        if (e->d_type == DT_DIR) {
            // Opening relative to the parent's descriptor spares building a full path. The
            // recursive call takes over the new descriptor, while the parent's stream stays open;
            // with this tree at most three are open at once.
            const int fd = ::openat(::dirfd(d), name, O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            if (fd >= 0)
                n += walk_fd(fd);
        }
    }
    ::closedir(d);
    return n;
}

void walk_readdir(benchmark::State& state) {
    const std::string& root = tree().root;
    for (auto _ : state) {
        const int fd = ::open(root.c_str(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
        check_count(state, walk_fd(fd));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(walk_tree::entries));
}

// A global because nftw offers no argument for passing the caller's data to the callback.
std::size_t nftw_count;
int nftw_visit(const char*, const struct ::stat*, int, struct FTW* f) {
    // Level 0 is the root itself, which walk_tree::entries leaves out. Returning 0 tells nftw to
    // go on; any other value would end the walk.
    nftw_count += f->level > 0;
    return 0;
}

// nftw stats every entry: a floor for a walk that wants each entry's status.
void walk_nftw(benchmark::State& state) {
    const std::string& root = tree().root;
    for (auto _ : state) {
        // Reset for each iteration, or the second walk would report twice the entries. FTW_PHYS
        // keeps nftw from following links, and 64 limits the descriptors it may hold open.
        nftw_count = 0;
        ::nftw(root.c_str(), nftw_visit, 64, FTW_PHYS);
        check_count(state, nftw_count);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(walk_tree::entries));
}

// 10,000 files reached through two links each: "top" -> "." and
// "lI" -> "dI" (100 folders of 100 files).
struct link_tree {
    std::string root;
    // Runs parallel to expected: entry i, reached through the links, must resolve to expected[i].
    std::vector<std::string> paths;
    std::vector<std::string> expected;
    link_tree() {
        root = temp_base() + "/vantle-fs-links-XXXXXX";
        if (!::mkdtemp(&root[0]))
            std::abort();
        // The temporary folder may itself lie behind a link. Resolving the root first makes the
        // expected names fully canonical; otherwise correct results would be counted as wrong.
        char real[PATH_MAX];
        if (!::realpath(root.c_str(), real))
            std::abort();
        root = real;
        // A relative target is resolved against the folder that holds the link, so "top" leads
        // back to the root.
        if (::symlink(".", (root + "/top").c_str()) != 0)
            std::abort();
        for (int i = 0; i < 100; ++i) {
            const std::string d = root + "/d" + std::to_string(i);
            ::mkdir(d.c_str(), 0755);
            if (::symlink(("d" + std::to_string(i)).c_str(), (root + "/l" + std::to_string(i)).c_str()) != 0)
                std::abort();
            // For i = 3 and j = 7 the input is root/top/l3/f7 and the expected answer is
            // root/d3/f7.
            for (int j = 0; j < 100; ++j) {
                touch(d + "/f" + std::to_string(j));
                paths.push_back(root + "/top/l" + std::to_string(i) + "/f" + std::to_string(j));
                expected.push_back(d + "/f" + std::to_string(j));
            }
        }
    }
    ~link_tree() { remove_all_below(root); }
};

const link_tree& links() {
    static const link_tree t;
    return t;
}

void canonical_vantle(benchmark::State& state) {
    const link_tree& t = links();
    std::vector<vfs::path> in(t.paths.begin(), t.paths.end());
    for (auto _ : state) {
        std::size_t ok = 0;
        // Each result is compared within the timed loop. The other two canonical benchmarks do the
        // same, so the comparison weighs on all three.
        for (std::size_t i = 0; i < in.size(); ++i)
            ok += vfs::canonical(in[i]).native() == t.expected[i];
        if (ok != in.size())
            state.SkipWithError("wrong result");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

void canonical_std(benchmark::State& state) {
    const link_tree& t = links();
    std::vector<sfs::path> in(t.paths.begin(), t.paths.end());
    for (auto _ : state) {
        std::size_t ok = 0;
        for (std::size_t i = 0; i < in.size(); ++i)
            ok += sfs::canonical(in[i]).native() == t.expected[i];
        if (ok != in.size())
            state.SkipWithError("wrong result");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

void canonical_realpath(benchmark::State& state) {
    const link_tree& t = links();
    for (auto _ : state) {
        std::size_t ok = 0;
        // A buffer supplied by the caller saves realpath an allocation per call. A null return
        // stops the test before the buffer is read, so a failed lookup counts as a wrong result.
        char buf[PATH_MAX];
        for (std::size_t i = 0; i < t.paths.size(); ++i)
            ok += ::realpath(t.paths[i].c_str(), buf) && t.expected[i] == buf;
        if (ok != t.paths.size())
            state.SkipWithError("wrong result");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.paths.size()));
}

}  // namespace

// The names follow the pattern operation/implementation, so a filter on the first part picks all
// the rows to be compared.
BENCHMARK_TEMPLATE(pipeline, vfs::path)->Name("pipeline/vantle");
BENCHMARK_TEMPLATE(pipeline, sfs::path)->Name("pipeline/std");
BENCHMARK_TEMPLATE(construct_and_append, vfs::path)->Name("construct_append/vantle");
BENCHMARK_TEMPLATE(construct_and_append, sfs::path)->Name("construct_append/std");
BENCHMARK_TEMPLATE(decompose, vfs::path)->Name("decompose/vantle");
BENCHMARK_TEMPLATE(decompose, sfs::path)->Name("decompose/std");
BENCHMARK_TEMPLATE(iterate, vfs::path)->Name("iterate/vantle");
BENCHMARK_TEMPLATE(iterate, sfs::path)->Name("iterate/std");
BENCHMARK_TEMPLATE(construct_and_iterate, vfs::path)->Name("construct_iterate/vantle");
BENCHMARK_TEMPLATE(construct_and_iterate, sfs::path)->Name("construct_iterate/std");
BENCHMARK_TEMPLATE(filename, vfs::path)->Name("filename/vantle");
BENCHMARK_TEMPLATE(filename, sfs::path)->Name("filename/std");
BENCHMARK_TEMPLATE(normalise, vfs::path)->Name("lexically_normal/vantle");
BENCHMARK_TEMPLATE(normalise, sfs::path)->Name("lexically_normal/std");
BENCHMARK_TEMPLATE(compare, vfs::path)->Name("compare/vantle");
BENCHMARK_TEMPLATE(compare, sfs::path)->Name("compare/std");
BENCHMARK(vantle_status)->Name("status/vantle");
BENCHMARK(std_status)->Name("status/std");
BENCHMARK(walk_vantle)->Name("walk/vantle")->Unit(benchmark::kMillisecond);
BENCHMARK(walk_std)->Name("walk/std")->Unit(benchmark::kMillisecond);
BENCHMARK(walk_readdir)->Name("walk/readdir")->Unit(benchmark::kMillisecond);
BENCHMARK(walk_nftw)->Name("walk/nftw")->Unit(benchmark::kMillisecond);
BENCHMARK(canonical_vantle)->Name("canonical/vantle")->Unit(benchmark::kMillisecond);
BENCHMARK(canonical_std)->Name("canonical/std")->Unit(benchmark::kMillisecond);
BENCHMARK(canonical_realpath)->Name("canonical/realpath")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
