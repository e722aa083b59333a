// bzip2 building blocks: the exported constants, bzip2_error, and the
// libbzip2 stream wrapper.
#include <vantle/iostreams/bzip2.hpp>

#include <vantle/exception/wrapexcept.hpp>

#include <bzlib.h>

#include <climits>
#include <cstddef>

namespace vantle {
namespace iostreams {

namespace bzip2 {

const int ok = BZ_OK;
const int run_ok = BZ_RUN_OK;
const int flush_ok = BZ_FLUSH_OK;
const int finish_ok = BZ_FINISH_OK;
const int stream_end = BZ_STREAM_END;
const int sequence_error = BZ_SEQUENCE_ERROR;
const int param_error = BZ_PARAM_ERROR;
const int mem_error = BZ_MEM_ERROR;
const int data_error = BZ_DATA_ERROR;
const int data_error_magic = BZ_DATA_ERROR_MAGIC;
const int io_error = BZ_IO_ERROR;
const int unexpected_eof = BZ_UNEXPECTED_EOF;
const int outbuff_full = BZ_OUTBUFF_FULL;
const int config_error = BZ_CONFIG_ERROR;

const int run = BZ_RUN;
const int finish = BZ_FINISH;

}  // namespace bzip2

bzip2_error::bzip2_error(int error) : detail::failure("bzip2 error"), error_(error) {}

void bzip2_error::check(int error) {
    if (error >= BZ_OK && error <= BZ_STREAM_END)
        return;
    if (error == BZ_MEM_ERROR)
        VANTLE_THROW_EXCEPTION(std::bad_alloc());
    VANTLE_THROW_EXCEPTION(bzip2_error(error));
}

namespace detail {

namespace {

bz_stream& bs(void* p) {
    return *static_cast<bz_stream*>(p);
}

// libbzip2's counts are unsigned int: a larger range goes in parts.
unsigned clamp(std::ptrdiff_t n) {
    return n > std::ptrdiff_t(UINT_MAX) ? UINT_MAX : static_cast<unsigned>(n);
}

}  // namespace

bzip2_base::bzip2_base(const bzip2_params& p) : params_(p), stream_(new bz_stream()) {}

// Ends a live stream rather than leaking libbzip2's state when a filter is
// dropped mid-stream.
bzip2_base::~bzip2_base() {
    end(compressing_, std::nothrow);
    delete static_cast<bz_stream*>(stream_);
}

void bzip2_base::do_init(bool compress, bzip2::alloc_func, bzip2::free_func, void* derived) {
    end(compressing_, std::nothrow);
    bz_stream& s = bs(stream_);
    s = bz_stream();
    s.bzalloc = nullptr;
    s.bzfree = nullptr;
    s.opaque = derived;
    int r = compress ? BZ2_bzCompressInit(&s, params_.block_size, 0, params_.work_factor)
                     : BZ2_bzDecompressInit(&s, 0, params_.small ? 1 : 0);
    bzip2_error::check(r);
    compressing_ = compress;
    ready_ = true;
}

void bzip2_base::before(const char* src_begin, const char* src_end, char* dest_begin, char* dest_end) {
    bz_stream& s = bs(stream_);
    s.next_in = const_cast<char*>(src_begin);
    s.avail_in = clamp(src_end - src_begin);
    s.next_out = dest_begin;
    s.avail_out = clamp(dest_end - dest_begin);
}

void bzip2_base::after(const char*& src_begin, char*& dest_begin) {
    bz_stream& s = bs(stream_);
    src_begin = s.next_in;
    dest_begin = s.next_out;
}

int bzip2_base::compress(int action) {
    return BZ2_bzCompress(&bs(stream_), action);
}

int bzip2_base::decompress() {
    return BZ2_bzDecompress(&bs(stream_));
}

int bzip2_base::check_end(const char* src_begin, const char* dest_begin) {
    bz_stream& s = bs(stream_);
    if (s.next_in == src_begin && s.avail_in == 0 && s.next_out == dest_begin)
        return BZ_UNEXPECTED_EOF;
    return 0;
}

// The stream is ended the way it was started: ending a decompressing
// state as a compressing one would free the wrong buffers.
int bzip2_base::end(bool, std::nothrow_t) {
    if (!ready_)
        return 0;
    ready_ = false;
    return compressing_ ? BZ2_bzCompressEnd(&bs(stream_)) : BZ2_bzDecompressEnd(&bs(stream_));
}

void bzip2_base::end(bool compress) {
    bzip2_error::check(end(compress, std::nothrow));
}

}  // namespace detail
}  // namespace iostreams
}  // namespace vantle
