// Benchmarks of libvantle_iostreams beside the raw calls they wrap:
// sequential reads through the descriptor device and its stream adapter
// (against read(2) and std::ifstream), a checksum scan through a mapping
// (against raw mmap), and zlib, bzip2, xz and zstd compression through the
// filters (against direct library calls on the same buffers, whose output
// must be identical).
#include <vantle/iostreams.hpp>

#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <fcntl.h>
#include <lzma.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace io = vantle::iostreams;

namespace {

// Must stay a multiple of chunk: data_file() writes whole chunks until this count is reached (4096
// of them here), while the read and scan benchmarks report exactly this many bytes per pass.
constexpr std::size_t file_size = std::size_t(256) << 20;
constexpr std::size_t chunk = 64 * 1024;
// Sizes are cast to 32-bit counters for zlib and bzip2 (avail_in), so the text has to stay below 4
// GiB to go in as one input.
constexpr std::size_t text_size = std::size_t(64) << 20;

// One 256 MiB file for the whole run, removed at exit.
const std::string& data_file() {
    // The static initializer runs the lambda once, on the first call. Benchmarks call data_file()
    // ahead of their loops so that this work is not timed.
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string p = std::string(base && *base ? base : "/tmp") + "/vantle_iostreams_bench_XXXXXX";
        // mkstemp overwrites the six X characters in p with the name it created, so p is the real
        // path only after this call.
        int fd = ::mkstemp(&p[0]);
        if (fd < 0)
            std::abort();
        std::vector<char> buf(chunk);
        // A fixed seed gives the same file contents in every run. Only the low 8 bits of each
        // generated number are kept.
        std::mt19937 rng(42);
        for (std::size_t done = 0; done < file_size; done += chunk) {
            for (auto& c : buf)
                c = static_cast<char>(rng());
            // A short write counts as failure too, since continuing would leave the file smaller
            // than the file_size the throughput figures assume.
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

// Reads every byte, so a scan has to bring in all pages of a mapping rather than just set it up.
// The sum cannot overflow: 2^28 bytes of at most 255 add up to about 6.8e10, far within 64 bits.
std::uint64_t checksum(const unsigned char* p, std::size_t n) {
    std::uint64_t s = 0;
    for (std::size_t i = 0; i < n; ++i)
        s += p[i];
    return s;
}

// Call it after the timing loop, when iterations() holds the final count. Three passes over the
// 256 MiB file, for example, report 768 MiB, from which the library derives bytes per second.
void set_bytes(benchmark::State& state, std::size_t per_iteration) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * per_iteration));
}

void BM_read_raw(benchmark::State& state) {
    data_file();  // made before the clock starts
    std::vector<char> buf(chunk);
    for (auto _ : state) {
        // Opening and closing are part of the timed pass, to match the wrapper benchmark, which
        // constructs and destroys its source inside the loop.
        int fd = ::open(data_file().c_str(), O_RDONLY);
        std::size_t total = 0;
        ssize_t n;
        // The loop ends on 0 (end of file) and also on -1, so n has to be signed.
        while ((n = ::read(fd, buf.data(), chunk)) > 0)
            total += static_cast<std::size_t>(n);
        ::close(fd);
        // Uses the total as far as the compiler can tell, so the counting cannot be dropped as
        // dead code.
        benchmark::DoNotOptimize(total);
    }
    set_bytes(state, file_size);
}

void BM_read_file_descriptor_source(benchmark::State& state) {
    data_file();  // made before the clock starts
    std::vector<char> buf(chunk);
    for (auto _ : state) {
        // A new source for each pass starts again at the beginning of the file and puts setup and
        // teardown in the measurement.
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
        // A read that hits end of file part way sets failbit but still delivers bytes, which
        // gcount() reports. A 10000-byte file read in 4096s would give 4096, 4096, then 1808 with
        // the stream failed, and the next call gives 0 and ends the loop. Testing the stream alone
        // would lose the 1808.
        while (in.read(buf.data(), state.range(0)) || in.gcount() > 0)
            total += static_cast<std::size_t>(in.gcount());
        benchmark::DoNotOptimize(total);
    }
    set_bytes(state, file_size);
}

// Counterpart of BM_read_ifstream with the same piece sizes and the same loop, so the difference
// between the two is the stream implementation.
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
        // The length comes from fstat, not from file_size, and the same st_size is needed again
        // for munmap.
        void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        // The checksum runs while the mapping exists; setup, page faults and unmapping are all
        // inside the timed pass.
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
        // The cast makes bytes count as 0 to 255, as in the raw scan; summing plain char could add
        // negative values where char is signed.
        benchmark::DoNotOptimize(checksum(reinterpret_cast<const unsigned char*>(m.data()), m.size()));
    }
    set_bytes(state, file_size);
}

// Compressible input for the codec benchmarks: words picked at random from a small table, joined
// into exactly text_size bytes. The fixed seed matters because packed results are cached and
// compared with filter output byte for byte.
const std::string& mixed_text() {
    static const std::string text = [] {
        static const char* words[] = {"alpha ", "stream ", "device ", "filter ", "gzip ",   "\n",  "mapped ",
                                      "zlib ",  "buffer ", "chain ",  "member ", "footer ", "42 ", "1970-01-01 "};
        std::mt19937 rng(7);
        std::string s;
        // The loop can overshoot by at most 10 bytes, when the 11-character date is added at
        // text_size - 1, so 32 spare bytes rule out a reallocation.
        s.reserve(text_size + 32);
        while (s.size() < text_size)
            s += words[rng() % (sizeof words / sizeof *words)];
        // Cuts the overshoot, possibly in the middle of a word, so that decompression can be
        // checked against text_size exactly.
        s.resize(text_size);
        return s;
    }();
    return text;
}

// Direct zlib: the same chunked loop a filter runs, on the same buffers.
std::string zlib_direct_compress(const std::string& in, int level) {
    z_stream s{};
    // Window bits 15 select the largest window with a zlib header and trailer. Level, window,
    // memory level and strategy all shape the output, so changing one here without the filter can
    // make the comparison in BM_compress_filter fail.
    deflateInit2(&s, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    std::string out;
    out.reserve(in.size() / 2);  // as the filter's sink does
    std::vector<char> buf(chunk);
    // zlib declares next_in without const in its default build; deflate only reads from it.
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    s.avail_in = static_cast<uInt>(in.size());
    int r;
    do {
        s.next_out = reinterpret_cast<Bytef*>(buf.data());
        s.avail_out = static_cast<uInt>(buf.size());
        // The whole input is present from the start, so Z_FINISH is passed on the first call. Z_OK
        // then means the output buffer filled up and another round is needed; Z_STREAM_END leaves
        // the loop.
        r = deflate(&s, Z_FINISH);
        // avail_out is what was left unused: with 60000 of 65536 bytes left, 5536 are appended.
        out.append(buf.data(), buf.size() - s.avail_out);
    } while (r == Z_OK || r == Z_BUF_ERROR);
    deflateEnd(&s);
    return out;
}

// Counts the output instead of keeping it, so the buffer is reused and no 64 MiB string is built.
// A result other than Z_OK ends the loop, so damaged input yields the bytes produced up to then.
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
    // Block writes go straight into the string. Returning n tells the caller that everything was
    // accepted.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        data.append(s, static_cast<std::size_t>(n));
        return n;
    }
    // No put area is ever set, so single characters arrive here one at a time. An eof argument
    // carries no character to store, and not_eof turns it into another value because returning eof
    // would signal failure.
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            data.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
};

// Compresses through a filter chain into memory. The sink is declared outside the inner scope so
// that it outlives the stream, and the scope ends before the data is taken, so that whatever the
// chain writes while it is destroyed still lands in the string.
std::string filter_compress(const std::string& in, int level) {
    string_sink sink;
    sink.data.reserve(in.size() / 2);
    {
        io::filtering_ostream out;
        out.push(io::zlib_compressor(io::zlib_params(level)));
        // Pushed last because it is the end of the chain: text enters at the compressor and the
        // packed bytes leave here.
        out.push(&sink);
        out.write(in.data(), static_cast<std::streamsize>(in.size()));
    }
    // A member of a local object is not moved implicitly on return; without std::move the whole
    // compressed string would be copied inside the timed loop.
    return std::move(sink.data);
}

void BM_compress_zlib_direct(benchmark::State& state) {
    const std::string& text = mixed_text();
    for (auto _ : state)
        benchmark::DoNotOptimize(zlib_direct_compress(text, static_cast<int>(state.range(0))));
    set_bytes(state, text.size());
}

// Cache of direct zlib output by level. The level indexes the array unchecked, so it must be 0 to
// 9. An empty string means not made yet, which works because a zlib stream always has at least a
// header.
const std::string& packed_text(int level) {
    static std::string packed[10];
    if (packed[level].empty())
        packed[level] = zlib_direct_compress(mixed_text(), level);
    return packed[level];
}

void BM_compress_filter(benchmark::State& state) {
    const std::string& text = mixed_text();
    const int level = static_cast<int>(state.range(0));
    // Declared outside the loop so that the last result survives for the comparison afterwards.
    std::string out;
    for (auto _ : state) {
        out = filter_compress(text, level);
        benchmark::DoNotOptimize(out.data());
    }
    // Compared after the loop because packed_text() may have to compress the full text on its
    // first call, which must not be timed.
    if (out != packed_text(level))
        state.SkipWithError("filter output differs from direct zlib");
    set_bytes(state, text.size());
}

void BM_decompress_zlib_direct(benchmark::State& state) {
    // Fetched before the loop so that building the packed text is not timed as decompression.
    const std::string& packed = packed_text(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(zlib_direct_decompress(packed));
    set_bytes(state, text_size);
}

void BM_decompress_filter(benchmark::State& state) {
    const std::string& packed = packed_text(static_cast<int>(state.range(0)));
    std::vector<char> buf(chunk);
    for (auto _ : state) {
        // Rebuilt for each pass, since the previous pass read it to the end. Its copy of the
        // packed text is therefore part of the measured time.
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

// Direct bzip2, xz and zstd: the loops a filter runs, 64 KiB of output a
// step into the same kind of sink.
std::string bzip2_direct_compress(const std::string& in, int block) {
    bz_stream s{};
    // The block size runs from 1 to 9, in units of 100k; 0 is the verbosity and 30 the work
    // factor, which is also the library's default.
    BZ2_bzCompressInit(&s, block, 0, 30);
    std::string out;
    out.reserve(in.size() / 2);
    std::vector<char> buf(chunk);
    s.next_in = const_cast<char*>(in.data());
    s.avail_in = static_cast<unsigned>(in.size());
    int r;
    do {
        s.next_out = buf.data();
        s.avail_out = static_cast<unsigned>(buf.size());
        // BZ_FINISH_OK means compressed data is still waiting for output space; BZ_STREAM_END ends
        // the loop.
        r = BZ2_bzCompress(&s, BZ_FINISH);
        out.append(buf.data(), buf.size() - s.avail_out);
    } while (r == BZ_FINISH_OK);
    BZ2_bzCompressEnd(&s);
    return out;
}

std::size_t bzip2_direct_decompress(const std::string& in) {
    bz_stream s{};
    // The second zero selects the normal decoder over the slower one that uses less memory.
    BZ2_bzDecompressInit(&s, 0, 0);
    std::vector<char> buf(chunk);
    s.next_in = const_cast<char*>(in.data());
    s.avail_in = static_cast<unsigned>(in.size());
    std::size_t total = 0;
    int r;
    do {
        s.next_out = buf.data();
        s.avail_out = static_cast<unsigned>(buf.size());
        r = BZ2_bzDecompress(&s);
        total += buf.size() - s.avail_out;
    } while (r == BZ_OK);
    BZ2_bzDecompressEnd(&s);
    return total;
}

std::string xz_direct_compress(const std::string& in, int preset) {
    lzma_stream s = LZMA_STREAM_INIT;
    // Zeroed so that fields not set below keep their defaults: no block size and no custom filter
    // chain, which lets the preset decide both.
    lzma_mt mt{};
    // Even with one thread this encoder lays out its blocks differently from the single-threaded
    // one, so the bytes match the filter only if both use the same kind of encoder.
    mt.threads = 1;
    // In milliseconds. lzma_code may return LZMA_OK after this long with the buffer not full, even
    // empty; the loop copes because it appends only what was produced.
    mt.timeout = 1000;
    mt.preset = static_cast<std::uint32_t>(preset);
    // The check type is recorded in the stream and its values are stored there, so it is part of
    // the byte-for-byte comparison.
    mt.check = LZMA_CHECK_CRC32;
    if (lzma_stream_encoder_mt(&s, &mt) != LZMA_OK)
        std::abort();
    std::string out;
    out.reserve(in.size() / 2);
    std::vector<char> buf(chunk);
    s.next_in = reinterpret_cast<const std::uint8_t*>(in.data());
    s.avail_in = in.size();
    lzma_ret r;
    do {
        s.next_out = reinterpret_cast<std::uint8_t*>(buf.data());
        s.avail_out = buf.size();
        r = lzma_code(&s, LZMA_FINISH);
        out.append(buf.data(), buf.size() - s.avail_out);
    } while (r == LZMA_OK);
    lzma_end(&s);
    return out;
}

std::size_t xz_direct_decompress(const std::string& in) {
    lzma_stream s = LZMA_STREAM_INIT;
    // The memory limit is 104857600 bytes; a stream that needs more makes lzma_code return an
    // error, which ends the loop with a short total.
    if (lzma_stream_decoder(&s, 100 << 20, LZMA_CONCATENATED) != LZMA_OK)
        std::abort();
    std::vector<char> buf(chunk);
    s.next_in = reinterpret_cast<const std::uint8_t*>(in.data());
    s.avail_in = in.size();
    std::size_t total = 0;
    lzma_ret r;
    do {
        s.next_out = reinterpret_cast<std::uint8_t*>(buf.data());
        s.avail_out = buf.size();
        // With LZMA_CONCATENATED the decoder cannot tell whether another stream follows, so it
        // reports LZMA_STREAM_END only when told by LZMA_FINISH that no more input will come.
        r = lzma_code(&s, LZMA_FINISH);
        total += buf.size() - s.avail_out;
    } while (r == LZMA_OK);
    lzma_end(&s);
    return total;
}

// Works in two phases with a fresh output window each round: feed until src.pos reaches src.size,
// then call ZSTD_endStream until nothing is left to flush.
std::string zstd_direct_compress(const std::string& in, int level) {
    ZSTD_CStream* c = ZSTD_createCStream();
    ZSTD_initCStream(c, level);
    std::string out;
    out.reserve(in.size() / 2);
    std::vector<char> buf(chunk);
    ZSTD_inBuffer src{in.data(), in.size(), 0};
    for (;;) {
        ZSTD_outBuffer dst{buf.data(), buf.size(), 0};
        std::size_t left;
        if (src.pos < src.size) {
            ZSTD_compressStream(c, &dst, &src);
            // Any nonzero value will do: it keeps the loop going, since the frame still has to be
            // ended after the input is used up.
            left = 1;
        } else {
            // Returns the number of bytes still held back, so 0 means the frame is complete. More
            // than one round is needed if the remainder does not fit in the buffer.
            left = ZSTD_endStream(c, &dst);
        }
        out.append(buf.data(), dst.pos);
        if (left == 0)
            break;
    }
    ZSTD_freeCStream(c);
    return out;
}

std::size_t zstd_direct_decompress(const std::string& in) {
    ZSTD_DStream* d = ZSTD_createDStream();
    ZSTD_initDStream(d);
    std::vector<char> buf(chunk);
    ZSTD_inBuffer src{in.data(), in.size(), 0};
    std::size_t total = 0;
    for (;;) {
        ZSTD_outBuffer dst{buf.data(), buf.size(), 0};
        const std::size_t r = ZSTD_decompressStream(d, &dst, &src);
        total += dst.pos;
        // Three ways out: an error; a finished frame (r == 0) with no input left, so that a
        // following frame would still be decoded; or no input and no output, which stops on a
        // truncated frame instead of spinning.
        if (ZSTD_isError(r) || (r == 0 && src.pos == src.size) || (dst.pos == 0 && src.pos == src.size))
            break;
    }
    ZSTD_freeDStream(d);
    return total;
}

// The values 0, 1 and 2 are the first arguments of the VANTLE_CODEC_PAIR lines at the end, so
// reordering the names would run different codecs from those listed there.
enum codec_id { c_bzip2, c_xz, c_zstd };

// The meaning of level depends on the codec: block size for bzip2, preset for xz, compression
// level for zstd. Numbers other than the first two codecs fall through to zstd.
std::string direct_compress(int codec, const std::string& in, int level) {
    switch (codec) {
        case c_bzip2:
            return bzip2_direct_compress(in, level);
        case c_xz:
            return xz_direct_compress(in, level);
        default:
            return zstd_direct_compress(in, level);
    }
}

std::size_t direct_decompress(int codec, const std::string& in) {
    switch (codec) {
        case c_bzip2:
            return bzip2_direct_decompress(in);
        case c_xz:
            return xz_direct_decompress(in);
        default:
            return zstd_direct_decompress(in);
    }
}

// The same arrangement as filter_compress, for any filter type: the sink outlives the stream, and
// the stream is gone before the string is moved out.
template <class Filter>
std::string stream_compress(const Filter& f, const std::string& in) {
    string_sink sink;
    sink.data.reserve(in.size() / 2);
    {
        io::filtering_ostream out;
        out.push(f);
        out.push(&sink);
        out.write(in.data(), static_cast<std::streamsize>(in.size()));
    }
    return std::move(sink.data);
}

// Mirror of direct_compress. The parameters must agree with the direct functions, including the 1
// passed for xz beside the preset, because the two outputs are compared for equality.
std::string codec_filter_compress(int codec, const std::string& in, int level) {
    switch (codec) {
        case c_bzip2:
            return stream_compress(io::bzip2_compressor(io::bzip2_params(level)), in);
        case c_xz:
            return stream_compress(io::lzma_compressor(io::lzma_params(static_cast<std::uint32_t>(level), 1)), in);
        default:
            return stream_compress(io::zstd_compressor(io::zstd_params(static_cast<std::uint32_t>(level))), in);
    }
}

// Reads a string in place, as the direct calls do (an istringstream would
// copy it first).
class string_source : public std::streambuf {
public:
    // Makes the whole string the get area. There is no underflow override, so the base class
    // reports end of file once it is used up. Only pointers are kept: the string must outlive this
    // object and stay unmodified.
    explicit string_source(const std::string& s) {
        char* p = const_cast<char*>(s.data());
        setg(p, p, p + s.size());
    }
};

// Counts the decompressed bytes without keeping them. The source is declared before the stream so
// that it is destroyed after it.
template <class Filter>
std::size_t stream_decompress(const Filter& f, const std::string& packed) {
    std::vector<char> buf(chunk);
    string_source source(packed);
    io::filtering_istream in;
    in.push(f);
    in.push(&source);
    std::size_t total = 0;
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0)
        total += static_cast<std::size_t>(in.gcount());
    return total;
}

// Takes no level, because the compressed formats carry what their decoders need.
std::size_t codec_filter_decompress(int codec, const std::string& packed) {
    switch (codec) {
        case c_bzip2:
            return stream_decompress(io::bzip2_decompressor(), packed);
        case c_xz:
            return stream_decompress(io::lzma_decompressor(), packed);
        default:
            return stream_decompress(io::zstd_decompressor(), packed);
    }
}

// Each codec's compressed text at a level, made once by direct calls.
const std::string& codec_packed(int codec, int level) {
    static std::map<std::pair<int, int>, std::string> packed;
    // The lookup creates an empty entry for a new pair, and empty means not made yet. References
    // into a std::map survive later insertions, so callers may keep theirs while other codecs are
    // added.
    std::string& p = packed[{codec, level}];
    if (p.empty())
        p = direct_compress(codec, mixed_text(), level);
    return p;
}

// range(0): codec, range(1): level.
void BM_codec_compress_direct(benchmark::State& state) {
    const int codec = static_cast<int>(state.range(0)), level = static_cast<int>(state.range(1));
    const std::string& text = mixed_text();
    for (auto _ : state)
        benchmark::DoNotOptimize(direct_compress(codec, text, level));
    set_bytes(state, text.size());
    // Original size over packed size, so 64 MiB packed into 16 MiB shows 4. On first use this
    // compresses the text once more, after the loop and so outside the measurement.
    state.counters["ratio"] = double(text.size()) / double(codec_packed(codec, level).size());
}

void BM_codec_compress_filter(benchmark::State& state) {
    const int codec = static_cast<int>(state.range(0)), level = static_cast<int>(state.range(1));
    const std::string& text = mixed_text();
    std::string out;
    for (auto _ : state) {
        out = codec_filter_compress(codec, text, level);
        benchmark::DoNotOptimize(out.data());
    }
    // Checks the output of the last pass only, outside the timed loop.
    if (out != codec_packed(codec, level))
        state.SkipWithError("filter output differs from direct calls");
    set_bytes(state, text.size());
}

void BM_codec_decompress_direct(benchmark::State& state) {
    const int codec = static_cast<int>(state.range(0)), level = static_cast<int>(state.range(1));
    const std::string& packed = codec_packed(codec, level);
    // The size check also uses the result, so the decompression cannot be optimized away.
    for (auto _ : state)
        if (direct_decompress(codec, packed) != text_size)
            state.SkipWithError("short output");
    set_bytes(state, text_size);
}

void BM_codec_decompress_filter(benchmark::State& state) {
    const int codec = static_cast<int>(state.range(0)), level = static_cast<int>(state.range(1));
    const std::string& packed = codec_packed(codec, level);
    for (auto _ : state)
        if (codec_filter_decompress(codec, packed) != text_size)
            state.SkipWithError("short output");
    set_bytes(state, text_size);
}

}  // namespace

BENCHMARK(BM_read_raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_file_descriptor_source)->Unit(benchmark::kMillisecond);
// The argument is the piece size: 4096 takes 65536 reads to cover the file and 65536 takes 4096,
// which shows the cost per call.
BENCHMARK(BM_read_ifstream)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_stream_file_descriptor_source)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scan_raw_mmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scan_mapped_file_source)->Unit(benchmark::kMillisecond);
// Each level's direct run next to its filter run.
BENCHMARK(BM_compress_zlib_direct)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_compress_filter)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_compress_zlib_direct)->Arg(6)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_compress_filter)->Arg(6)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_compress_zlib_direct)->Arg(9)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_compress_filter)->Arg(9)->Iterations(1)->Unit(benchmark::kMillisecond);
// No fixed count here: the library picks the number of passes for decompression.
BENCHMARK(BM_decompress_zlib_direct)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decompress_filter)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decompress_zlib_direct)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decompress_filter)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decompress_zlib_direct)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decompress_filter)->Arg(9)->Unit(benchmark::kMillisecond);

// bzip2 (0) at block sizes 1 and 9, xz (1) at presets 1 and 3, zstd (2) at
// levels 3 and 12 (xz -6 and zstd -19 take a minute a run on this text);
// direct and filter side by side.
#define VANTLE_CODEC_PAIR(codec, level, iters) \
    BENCHMARK(BM_codec_compress_direct)        \
        ->Args({codec, level})                 \
        ->Iterations(iters)                    \
        ->UseRealTime()                        \
        ->Unit(benchmark::kMillisecond);       \
    BENCHMARK(BM_codec_compress_filter)        \
        ->Args({codec, level})                 \
        ->Iterations(iters)                    \
        ->UseRealTime()                        \
        ->Unit(benchmark::kMillisecond);       \
    BENCHMARK(BM_codec_decompress_direct)      \
        ->Args({codec, level})                 \
        ->Iterations(iters)                    \
        ->UseRealTime()                        \
        ->Unit(benchmark::kMillisecond);       \
    BENCHMARK(BM_codec_decompress_filter)      \
        ->Args({codec, level})                 \
        ->Iterations(iters)                    \
        ->UseRealTime()                        \
        ->Unit(benchmark::kMillisecond)
// Wall time is used because the xz encoder works in a thread of its own, whose CPU time the
// default main-thread clock would miss. The macro leaves off its last semicolon, which each use
// supplies.
VANTLE_CODEC_PAIR(0, 1, 1);
VANTLE_CODEC_PAIR(0, 9, 1);
VANTLE_CODEC_PAIR(1, 1, 1);
VANTLE_CODEC_PAIR(1, 3, 1);
VANTLE_CODEC_PAIR(2, 3, 1);
VANTLE_CODEC_PAIR(2, 12, 1);

// Supplies main(), which runs the registered benchmarks; the atexit handler from data_file() then
// removes the file on normal exit.
BENCHMARK_MAIN();
