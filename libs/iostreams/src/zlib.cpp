// zlib building blocks: the exported constants, zlib_error, and the zlib
// stream wrapper with its CRC over the uncompressed side.
#include <vantle/iostreams/zlib.hpp>

#include <vantle/exception/wrapexcept.hpp>

#include <zlib.h>

#include <climits>
#include <new>

namespace vantle {
namespace iostreams {

namespace zlib {

// Wraps a zlib stream so that code using it needs neither zlib's header nor its types: constants
// are re-exported and the stream is held behind an untyped pointer. The calling order is do_init,
// then rounds of before, xdeflate or xinflate, and after, which moves the caller's pointers past
// what was used; reset prepares for the next stream. A mode field records which kind of stream is
// live, so it is ended with the matching call and only once.
const int no_compression = Z_NO_COMPRESSION;
const int best_speed = Z_BEST_SPEED;
const int best_compression = Z_BEST_COMPRESSION;
const int default_compression = Z_DEFAULT_COMPRESSION;

const int deflated = Z_DEFLATED;
const int default_strategy = Z_DEFAULT_STRATEGY;
const int filtered = Z_FILTERED;
const int huffman_only = Z_HUFFMAN_ONLY;

const int okay = Z_OK;
const int stream_end = Z_STREAM_END;
const int stream_error = Z_STREAM_ERROR;
const int data_error = Z_DATA_ERROR;
const int mem_error = Z_MEM_ERROR;
const int buf_error = Z_BUF_ERROR;
const int version_error = Z_VERSION_ERROR;

const int no_flush = Z_NO_FLUSH;
const int sync_flush = Z_SYNC_FLUSH;
const int finish = Z_FINISH;

}  // namespace zlib

zlib_error::zlib_error(int error) : detail::failure("zlib error"), error_(error) {}

// Both success codes return normally and running out of memory becomes the standard bad_alloc.
// Every other code throws, Z_BUF_ERROR included.
void zlib_error::check(int error) {
    switch (error) {
        case Z_OK:
        case Z_STREAM_END:
            return;
        case Z_MEM_ERROR:
            VANTLE_THROW_EXCEPTION(std::bad_alloc());
        default:
            VANTLE_THROW_EXCEPTION(zlib_error(error));
    }
}

namespace detail {

namespace {

z_stream& zs(void* p) {
    return *static_cast<z_stream*>(p);
}

// zlib's counters are 32-bit: a larger range is handed over in parts.
uInt clamp(std::ptrdiff_t n) {
    // A 5 GiB range is offered as 4294967295 bytes. The rest is not lost, because after advances
    // the pointer only by what zlib consumed and the next round offers what remains.
    return n > std::ptrdiff_t(UINT_MAX) ? UINT_MAX : static_cast<uInt>(n);
}

// crc32 takes a 32-bit length too.
std::uint32_t crc_over(std::uint32_t crc, const char* p, std::size_t n) {
    uLong c = crc;
    while (n > 0) {
        uInt part = n > UINT_MAX ? UINT_MAX : static_cast<uInt>(n);
        c = ::crc32(c, reinterpret_cast<const Bytef*>(p), part);
        p += part;
        n -= part;
    }
    return static_cast<std::uint32_t>(c);
}

// mode is 1 for a deflate stream, 2 for an inflate stream and 0 for none. Setting it to 0 makes a
// second call do nothing.
void end_stream(void* stream, int& mode) {
    if (mode == 1)
        ::deflateEnd(&zs(stream));
    else if (mode == 2)
        ::inflateEnd(&zs(stream));
    mode = 0;
}

}  // namespace

zlib_base::zlib_base() : stream_(new z_stream()) {}

// Ends a live stream rather than leaking zlib's state when a filter is
// dropped mid-stream.
zlib_base::~zlib_base() {
    end_stream(stream_, mode_);
    delete static_cast<z_stream*>(stream_);
}

void zlib_base::do_init(const zlib_params& p, bool compress, zlib::alloc_func, zlib::free_func, void* derived) {
    // A stream still live from an earlier init is ended first; overwriting its record below would
    // leak zlib's memory.
    end_stream(stream_, mode_);
    z_stream& s = zs(stream_);
    s = z_stream();
    calculate_crc_ = p.track_crc;
    // The allocator arguments are ignored; null here makes zlib use its own.
    s.zalloc = Z_NULL;
    s.zfree = Z_NULL;
    s.opaque = derived;
    // zlib takes negative window bits as a request for raw data without header or trailer, so 15
    // becomes -15.
    const int window_bits = p.raw_deflate ? -p.window_bits : p.window_bits;
    // The init macros pass zlib's version and this platform's record size.
    int r = compress ? deflateInit2(&s, p.level, p.method, window_bits, p.mem_level, p.strategy)
                     : inflateInit2(&s, window_bits);
    zlib_error::check(r);
    // Set only after the check, so a failed init leaves 0 and the destructor does not end a stream
    // that was never set up.
    mode_ = compress ? 1 : 2;
}

void zlib_base::before(const char* src_begin, const char* src_end, char* dest_begin, char* dest_end) {
    z_stream& s = zs(stream_);
    // zlib's input pointer is not const, but zlib only reads through it.
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(src_begin));
    s.avail_in = clamp(src_end - src_begin);
    s.next_out = reinterpret_cast<Bytef*>(dest_begin);
    s.avail_out = clamp(dest_end - dest_begin);
}

// The raw zlib code is returned unchecked, as the caller must tell the end of the stream from an
// error.
int zlib_base::xdeflate(int flush) {
    return ::deflate(&zs(stream_), flush);
}

int zlib_base::xinflate(int flush) {
    return ::inflate(&zs(stream_), flush);
}

void zlib_base::after(const char*& src_begin, char*& dest_begin, bool compress) {
    z_stream& s = zs(stream_);
    const char* next_in = reinterpret_cast<const char*>(s.next_in);
    char* next_out = reinterpret_cast<char*>(s.next_out);
    if (calculate_crc_) {
        // The CRC covers the uncompressed bytes: the input when compressing, the output otherwise.
        // It must be computed before the pointers move, because the old starts mark where this
        // round's bytes begin.
        if (compress)
            crc_imp_ = crc_over(crc_imp_, src_begin, static_cast<std::size_t>(next_in - src_begin));
        else
            crc_imp_ = crc_over(crc_imp_, dest_begin, static_cast<std::size_t>(next_out - dest_begin));
        crc_ = crc_imp_;
    }
    src_begin = next_in;
    dest_begin = next_out;
    total_in_ = s.total_in;
    total_out_ = s.total_out;
}

// With realloc the zlib state is kept and rewound for another stream. Without it the state is
// freed, and do_init must run before further use.
void zlib_base::reset(bool compress, bool realloc) {
    z_stream& s = zs(stream_);
    if (realloc) {
        if (compress)
            ::deflateReset(&s);
        else
            ::inflateReset(&s);
    } else {
        end_stream(stream_, mode_);
    }
    // Only the running value restarts; crc_ keeps the finished stream's CRC readable until after
    // is next called with CRC tracking on.
    crc_imp_ = 0;
}

}  // namespace detail
}  // namespace iostreams
}  // namespace vantle
