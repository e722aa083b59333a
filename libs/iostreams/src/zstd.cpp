// zstd building blocks: the exported constants, zstd_error, and the stream
// wrapper with its end-of-frame protocol and truncation check.
#include <vantle/iostreams/zstd.hpp>

#include <vantle/exception/wrapexcept.hpp>

#include <zstd.h>
#include <zstd_errors.h>

#include <climits>
#include <new>

namespace vantle {
namespace iostreams {

namespace zstd {

const int best_speed = 1;
const int default_compression = 3;
const int best_compression = 19;

const int okay = 0;
const int stream_end = 1;

const int finish = 0;
const int flush = 1;
const int run = 2;

}  // namespace zstd

zstd_error::zstd_error(std::size_t error) : detail::failure(ZSTD_getErrorName(error)), error_(error) {}

void zstd_error::check(std::size_t error) {
    if (ZSTD_isError(error))
        VANTLE_THROW_EXCEPTION(zstd_error(error));
}

namespace detail {

namespace {

ZSTD_CStream* cs(void* p) {
    return static_cast<ZSTD_CStream*>(p);
}
ZSTD_DStream* ds(void* p) {
    return static_cast<ZSTD_DStream*>(p);
}
ZSTD_inBuffer& ib(void* p) {
    return *static_cast<ZSTD_inBuffer*>(p);
}
ZSTD_outBuffer& ob(void* p) {
    return *static_cast<ZSTD_outBuffer*>(p);
}

// libzstd's code for input that ends before the frame does.
constexpr std::size_t truncated = static_cast<std::size_t>(-static_cast<int>(ZSTD_error_srcSize_wrong));

}  // namespace

zstd_base::zstd_base() : cstream_(ZSTD_createCStream()), dstream_(ZSTD_createDStream()), in_(nullptr), out_(nullptr) {
    if (!cstream_ || !dstream_) {
        ZSTD_freeCStream(cs(cstream_));
        ZSTD_freeDStream(ds(dstream_));
        VANTLE_THROW_EXCEPTION(std::bad_alloc());
    }
    try {
        in_ = new ZSTD_inBuffer();
        out_ = new ZSTD_outBuffer();
    } catch (...) {
        delete static_cast<ZSTD_inBuffer*>(in_);
        ZSTD_freeCStream(cs(cstream_));
        ZSTD_freeDStream(ds(dstream_));
        throw;
    }
}

zstd_base::~zstd_base() {
    ZSTD_freeCStream(cs(cstream_));
    ZSTD_freeDStream(ds(dstream_));
    delete static_cast<ZSTD_inBuffer*>(in_);
    delete static_cast<ZSTD_outBuffer*>(out_);
}

void zstd_base::do_init(const zstd_params& p, bool compress, zstd::alloc_func, zstd::free_func, void*) {
    ib(in_) = ZSTD_inBuffer();
    ob(out_) = ZSTD_outBuffer();
    eof_ = false;
    ending_ = false;
    incomplete_ = true;
    level_ = p.level;
    const int level = level_ > unsigned(INT_MAX) ? INT_MAX : static_cast<int>(level_);  // libzstd clamps
    zstd_error::check(compress ? ZSTD_initCStream(cs(cstream_), level) : ZSTD_initDStream(ds(dstream_)));
}

void zstd_base::before(const char* src_begin, const char* src_end, char* dest_begin, char* dest_end) {
    ib(in_) = ZSTD_inBuffer{src_begin, static_cast<std::size_t>(src_end - src_begin), 0};
    ob(out_) = ZSTD_outBuffer{dest_begin, static_cast<std::size_t>(dest_end - dest_begin), 0};
}

void zstd_base::after(const char*& src_begin, char*& dest_begin) {
    src_begin = static_cast<const char*>(ib(in_).src) + ib(in_).pos;
    dest_begin = static_cast<char*>(ob(out_).dst) + ob(out_).pos;
}

// The frame's end is written once, after every byte of input is taken;
// later finish steps only flush it. Ending earlier would close the frame
// before the input is in, and ending again would open a new empty frame.
int zstd_base::deflate(int action) {
    ZSTD_inBuffer& in = ib(in_);
    ZSTD_outBuffer& out = ob(out_);
    if (eof_ && in.pos == in.size)
        return zstd::stream_end;
    if (!ending_) {
        if (in.pos < in.size || action == zstd::run) {
            const std::size_t before = in.pos;
            zstd_error::check(ZSTD_compressStream(cs(cstream_), &out, &in));
            if (in.pos != before)
                eof_ = false;  // input after a finished frame starts the next one
        }
        if (action == zstd::run || in.pos < in.size)
            return zstd::okay;
    }
    std::size_t left;
    if (action == zstd::flush && !ending_) {
        left = ZSTD_flushStream(cs(cstream_), &out);
        zstd_error::check(left);
        return left == 0 ? zstd::stream_end : zstd::okay;
    }
    if (action != zstd::finish)
        return zstd::okay;  // a frame being ended takes only finish steps
    ending_ = true;
    left = ZSTD_endStream(cs(cstream_), &out);
    zstd_error::check(left);
    if (left != 0)
        return zstd::okay;
    ending_ = false;
    eof_ = true;
    return zstd::stream_end;
}

// Decoding goes on while there is input and room; without input too while
// a frame is open, since the decoder may still hold output for it.
int zstd_base::inflate(int action) {
    ZSTD_inBuffer& in = ib(in_);
    ZSTD_outBuffer& out = ob(out_);
    while (out.pos < out.size && (in.pos < in.size || incomplete_)) {
        const std::size_t in_before = in.pos, out_before = out.pos;
        const std::size_t r = ZSTD_decompressStream(ds(dstream_), &out, &in);
        zstd_error::check(r);
        if (r == 0)
            incomplete_ = false;  // a frame is decoded and flushed
        else if (in.pos != in_before)
            incomplete_ = true;
        // An empty call after a frame returns a hint too: that is no frame.
        if (in.pos == in_before && out.pos == out_before)
            break;
    }
    if (action != zstd::finish || in.size != 0 || out.size == 0)
        return zstd::okay;
    if (out.pos != 0)
        return zstd::okay;
    if (incomplete_)
        VANTLE_THROW_EXCEPTION(zstd_error(truncated));
    return zstd::stream_end;
}

void zstd_base::reset(bool compress, bool realloc) {
    if (realloc)
        do_init(zstd_params(level_), compress);
}

}  // namespace detail
}  // namespace iostreams
}  // namespace vantle
