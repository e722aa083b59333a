// Benchmarks of libvantle_iostreams beside the raw calls they wrap:
// sequential reads through the descriptor device and its stream adapter
// (against read(2) and std::ifstream), a checksum scan through a mapping
// (against raw mmap), and zlib compression through the filters (against
// direct zlib calls on the same buffers, whose output must be identical).
#include <vantle/iostreams.hpp>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace io = vantle::iostreams;

namespace {

// The cast comes before the shift, so the value is computed in size_t: 268,435,456 bytes.
// data_file() writes whole chunks until it reaches this size, so it has to stay a multiple of
// chunk, or the file would be longer than the figure given to set_bytes.
constexpr std::size_t file_size = std::size_t(256) << 20;
constexpr std::size_t chunk = 64 * 1024;
constexpr std::size_t text_size = std::size_t(64) << 20;

// One 256 MiB file for the whole run, removed at exit.
const std::string& data_file() {
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string p = std::string(base && *base ? base : "/tmp") + "/vantle_iostreams_bench_XXXXXX";
        // mkstemp overwrites the six X characters in place, so it needs the string's own writable
        // buffer; afterwards p holds the real name.
        int fd = ::mkstemp(&p[0]);
        if (fd < 0)
            std::abort();
        std::vector<char> buf(chunk);
        std::mt19937 rng(42);
        for (std::size_t done = 0; done < file_size; done += chunk) {
            for (auto& c : buf)
                c = static_cast<char>(rng());
            if (::write(fd, buf.data(), chunk) != static_cast<ssize_t>(chunk))
                std::abort();
        }
        ::close(fd);
        return p;
    }();
    // Registered after the name exists, so it runs before the name is destroyed.
    static const bool cleanup = (std::atexit([] { ::unlink(data_file().c_str()); }), true);
    (void)cleanup;
    return path;
}

// Sums the bytes, which touches every page of a mapping. The 64-bit total has room to spare: 256
// MiB of 255s comes to about 6.8e10, which would overflow 32 bits.
std::uint64_t checksum(const unsigned char* p, std::size_t n) {
    std::uint64_t s = 0;
    for (std::size_t i = 0; i < n; ++i)
        s += p[i];
    return s;
}

// Call this after the timing loop, when state.iterations() is final. Three passes over 64 MiB, for
// example, report 201,326,592 bytes, from which the library derives the rate.
void set_bytes(benchmark::State& state, std::size_t per_iteration) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * per_iteration));
}

void BM_read_raw(benchmark::State& state) {
    data_file();  // made before the clock starts
    std::vector<char> buf(chunk);
    for (auto _ : state) {
        int fd = ::open(data_file().c_str(), O_RDONLY);
        std::size_t total = 0;
        ssize_t n;
        // read(2) returns 0 at end of file, which ends the loop.
        while ((n = ::read(fd, buf.data(), chunk)) > 0)
            total += static_cast<std::size_t>(n);
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
    set_bytes(state, file_size);
}

void BM_read_file_descriptor_source(benchmark::State& state) {
    data_file();  // made before the clock starts
    std::vector<char> buf(chunk);
    for (auto _ : state) {
        // src is built and destroyed in each iteration, so its setup and teardown are timed like
        // the open and close in BM_read_raw.
        io::file_descriptor_source src(data_file());
        std::size_t total = 0;
        std::streamsize n;
        while ((n = src.read(buf.data(), chunk)) > 0)
            total += static_cast<std::size_t>(n);
        benchmark::DoNotOptimize(total);
    }
    set_bytes(state, file_size);
}

// Reads in pieces of range(0) bytes, the way a parser pulls from a stream.
void BM_read_ifstream(benchmark::State& state) {
    data_file();  // made before the clock starts
    std::vector<char> buf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::ifstream in(data_file(), std::ios::binary);
        std::size_t total = 0;
        // A read that runs into the end sets failbit even if it delivered some bytes, so gcount()
        // decides whether a short last piece still counts. With 4,096-byte pieces there are 65,536
        // full reads, then one that yields 0 and stops the loop.
        while (in.read(buf.data(), state.range(0)) || in.gcount() > 0)
            total += static_cast<std::size_t>(in.gcount());
        benchmark::DoNotOptimize(total);
    }
    set_bytes(state, file_size);
}

void BM_read_stream_file_descriptor_source(benchmark::State& state) {
    data_file();  // made before the clock starts
    std::vector<char> buf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        io::stream<io::file_descriptor_source> in(data_file());
        std::size_t total = 0;
        while (in.read(buf.data(), state.range(0)) || in.gcount() > 0)
            total += static_cast<std::size_t>(in.gcount());
        benchmark::DoNotOptimize(total);
    }
    set_bytes(state, file_size);
}

void BM_scan_raw_mmap(benchmark::State& state) {
    data_file();  // made before the clock starts
    for (auto _ : state) {
        int fd = ::open(data_file().c_str(), O_RDONLY);
        struct stat st;
        ::fstat(fd, &st);
        // Mapping anew in each iteration keeps the cost of mapping, page faults and unmapping in
        // the result, not just the scan.
        void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        benchmark::DoNotOptimize(checksum(static_cast<const unsigned char*>(p), static_cast<std::size_t>(st.st_size)));
        ::munmap(p, static_cast<std::size_t>(st.st_size));
        ::close(fd);
    }
    set_bytes(state, file_size);
}

void BM_scan_mapped_file_source(benchmark::State& state) {
    data_file();  // made before the clock starts
    for (auto _ : state) {
        io::mapped_file_source m(data_file());
        benchmark::DoNotOptimize(checksum(reinterpret_cast<const unsigned char*>(m.data()), m.size()));
    }
    set_bytes(state, file_size);
}

const std::string& mixed_text() {
    static const std::string text = [] {
        static const char* words[] = {"alpha ", "stream ", "device ", "filter ", "gzip ",   "\n",  "mapped ",
                                      "zlib ",  "buffer ", "chain ",  "member ", "footer ", "42 ", "1970-01-01 "};
        std::mt19937 rng(7);
        std::string s;
        // The loop stops at the first size at or past text_size, so the longest word (11
        // characters) overshoots by at most 10 and the 32 spare bytes prevent a reallocation.
        // resize() then cuts to the exact length that BM_decompress_filter expects back.
        s.reserve(text_size + 32);
        while (s.size() < text_size)
            s += words[rng() % (sizeof words / sizeof *words)];
        s.resize(text_size);
        return s;
    }();
    return text;
}

// Direct zlib: the same chunked loop a filter runs, on the same buffers.
std::string zlib_direct_compress(const std::string& in, int level) {
    z_stream s{};
    // Window bits 15 and memory level 8 are what plain deflateInit uses, and they give a zlib
    // header and trailer. The filter has to run with equal settings, because BM_compress_filter
    // compares the two outputs byte for byte.
    deflateInit2(&s, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    std::string out;
    out.reserve(in.size() / 2);  // as the filter's sink does
    std::vector<char> buf(chunk);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    // The whole input is handed over at once through a uInt, usually 32 bits, so it must be
    // smaller than 4 GiB; the 64 MiB text fits.
    s.avail_in = static_cast<uInt>(in.size());
    int r;
    do {
        s.next_out = reinterpret_cast<Bytef*>(buf.data());
        s.avail_out = static_cast<uInt>(buf.size());
        // Z_FINISH is right from the first call, since no more input follows. Z_OK means the
        // buffer filled before the stream was complete, so the loop empties it and calls again;
        // Z_STREAM_END leaves the loop.
        r = deflate(&s, Z_FINISH);
        // avail_out is the unused room: a full buffer leaves 0 and appends 65,536 bytes, while the
        // last pass appends just what was written.
        out.append(buf.data(), buf.size() - s.avail_out);
    } while (r == Z_OK || r == Z_BUF_ERROR);
    deflateEnd(&s);
    return out;
}

std::size_t zlib_direct_decompress(const std::string& in) {
    z_stream s{};
    inflateInit2(&s, 15);
    std::vector<char> buf(chunk);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    s.avail_in = static_cast<uInt>(in.size());
    std::size_t total = 0;
    int r;
    do {
        s.next_out = reinterpret_cast<Bytef*>(buf.data());
        s.avail_out = static_cast<uInt>(buf.size());
        r = inflate(&s, Z_NO_FLUSH);
        total += buf.size() - s.avail_out;
    } while (r == Z_OK);
    inflateEnd(&s);
    return total;
}

// A stream buffer that only collects what it is given.
class string_sink : public std::streambuf {
public:
    std::string data;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        data.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int_type overflow(int_type c) override {
        // An eof argument carries no character to store. not_eof() turns it into some other value,
        // because returning eof would report a failure.
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            data.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
};

std::string filter_compress(const std::string& in, int level) {
    string_sink sink;
    sink.data.reserve(in.size() / 2);
    {
        // zlib holds output back until its stream is finished, so out has to be destroyed before
        // sink.data is taken; the inner scope does that. sink is declared outside it and so
        // outlives the pointer pushed below.
        io::filtering_ostream out;
        out.push(io::zlib_compressor(io::zlib_params(level)));
        out.push(&sink);
        out.write(in.data(), static_cast<std::streamsize>(in.size()));
    }
    // sink.data is a member, not a local variable, so without std::move the return would copy it.
    return std::move(sink.data);
}

void BM_compress_zlib_direct(benchmark::State& state) {
    const std::string& text = mixed_text();
    for (auto _ : state)
        benchmark::DoNotOptimize(zlib_direct_compress(text, static_cast<int>(state.range(0))));
    set_bytes(state, text.size());
}

// Compressed text by level, made on first use and kept for the rest of the run. level is the array
// index, so it must be 0 to 9. An empty string can mean "not made yet" because a zlib stream has
// at least a header and a trailer. Callers use it outside their timing loops.
const std::string& packed_text(int level) {
    static std::string packed[10];
    if (packed[level].empty())
        packed[level] = zlib_direct_compress(mixed_text(), level);
    return packed[level];
}

void BM_compress_filter(benchmark::State& state) {
    const std::string& text = mixed_text();
    const int level = static_cast<int>(state.range(0));
    std::string out;
    for (auto _ : state) {
        out = filter_compress(text, level);
        benchmark::DoNotOptimize(out.data());
    }
    if (out != packed_text(level))
        state.SkipWithError("filter output differs from direct zlib");
    set_bytes(state, text.size());
}

void BM_decompress_zlib_direct(benchmark::State& state) {
    const std::string& packed = packed_text(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(zlib_direct_decompress(packed));
    set_bytes(state, text_size);
}

void BM_decompress_filter(benchmark::State& state) {
    const std::string& packed = packed_text(static_cast<int>(state.range(0)));
    std::vector<char> buf(chunk);
    for (auto _ : state) {
        // The string stream copies packed, so that copy is part of the timed work. source is
        // declared before in and is therefore destroyed after the stream that reads from it.
        std::istringstream source(packed);
        io::filtering_istream in;
        in.push(io::zlib_decompressor());
        in.push(source);
        std::size_t total = 0;
        while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0)
            total += static_cast<std::size_t>(in.gcount());
        if (total != text_size)
            state.SkipWithError("short output");
        benchmark::DoNotOptimize(total);
    }
    set_bytes(state, text_size);
}

}  // namespace

BENCHMARK(BM_read_raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_file_descriptor_source)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_ifstream)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_stream_file_descriptor_source)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scan_raw_mmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scan_mapped_file_source)->Unit(benchmark::kMillisecond);
// Each level's direct run next to its filter run.
BENCHMARK(BM_compress_zlib_direct)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
// Fixed counts, three passes at level 1, two at 6 and one at 9, bound the run time as the levels
// get slower.
BENCHMARK(BM_compress_filter)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_compress_zlib_direct)->Arg(6)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_compress_filter)->Arg(6)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_compress_zlib_direct)->Arg(9)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_compress_filter)->Arg(9)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decompress_zlib_direct)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decompress_filter)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decompress_zlib_direct)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decompress_filter)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decompress_zlib_direct)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decompress_filter)->Arg(9)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
