// xz building blocks: the exported constants, lzma_error, and the liblzma
// stream wrapper with its multithreaded encoder and limited decoder.
#include <vantle/iostreams/lzma.hpp>

#include <vantle/exception/wrapexcept.hpp>

#include <lzma.h>

#include <new>

namespace vantle {
namespace iostreams {

namespace lzma {

// Preset numbers: init_stream hands the chosen level to liblzma unchanged as mt.preset.
const int no_compression = 0;
const int best_speed = 1;
const int default_compression = 2;
const int best_compression = 9;

// Taken from lzma.h so that the raw codes returned by deflate and inflate compare equal to these.
const int okay = LZMA_OK;
const int stream_end = LZMA_STREAM_END;
const int unsupported_check = LZMA_UNSUPPORTED_CHECK;
const int mem_error = LZMA_MEM_ERROR;
const int memlimit_error = LZMA_MEMLIMIT_ERROR;
const int format_error = LZMA_FORMAT_ERROR;
const int options_error = LZMA_OPTIONS_ERROR;
const int data_error = LZMA_DATA_ERROR;
const int buf_error = LZMA_BUF_ERROR;
const int prog_error = LZMA_PROG_ERROR;

const int run = LZMA_RUN;
const int sync_flush = LZMA_SYNC_FLUSH;
const int full_flush = LZMA_FULL_FLUSH;
const int finish = LZMA_FINISH;

}  // namespace lzma

lzma_error::lzma_error(int error) : detail::failure("lzma error"), error_(error) {}

// Everything but LZMA_OK and LZMA_STREAM_END throws, so LZMA_BUF_ERROR, which liblzma also gives
// for repeated calls without progress, becomes an lzma_error here.
void lzma_error::check(int error) {
    switch (error) {
        case LZMA_OK:
        case LZMA_STREAM_END:
            return;
        case LZMA_MEM_ERROR:
            VANTLE_THROW_EXCEPTION(std::bad_alloc());
        default:
            VANTLE_THROW_EXCEPTION(lzma_error(error));
    }
}

namespace detail {

namespace {

lzma_stream& ls(void* p) {
    return *static_cast<lzma_stream*>(p);
}

}  // namespace

lzma_base::lzma_base() : stream_(new lzma_stream()) {}

// lzma_end frees the coder and stops the encoder's worker threads.
lzma_base::~lzma_base() {
    if (live_)
        lzma_end(&ls(stream_));
    // The cast back is needed: deleting through a void pointer is undefined.
    delete static_cast<lzma_stream*>(stream_);
}

// The allocator arguments are ignored; the zeroed stream has a null allocator, so liblzma uses
// malloc and free.
void lzma_base::do_init(const lzma_params& p, bool compress, lzma::alloc_func, lzma::free_func, void*) {
    level_ = p.level;
    threads_ = p.threads;
    // Zero asks for one thread per processor. The encoder refuses a count of 0, hence the second
    // fallback to 1.
    if (threads_ == 0)
        threads_ = lzma_cputhreads();
    if (threads_ == 0)  // the library could not tell
        threads_ = 1;
    init_stream(compress);
}

void lzma_base::init_stream(bool compress) {
    lzma_stream& s = ls(stream_);
    // The old coder must go before the struct is zeroed, or the only pointer to it is lost.
    // Clearing live_ first also keeps the object marked as not live if the init below throws.
    if (live_) {
        lzma_end(&s);
        live_ = false;
    }
    s = lzma_stream();  // all zero: LZMA_STREAM_INIT
    lzma_ret r;
    if (compress) {
        lzma_mt mt = lzma_mt();
        mt.threads = threads_;
        // In milliseconds: lzma_code may return LZMA_OK after about a second even if the workers
        // have not yet filled the output.
        mt.timeout = 1000;
        mt.preset = level_;
        mt.check = LZMA_CHECK_CRC32;
        // Zero lets liblzma derive the block size, and the null filters below make it use the
        // preset.
        mt.block_size = 0;
        mt.filters = nullptr;
        r = lzma_stream_encoder_mt(&s, &mt);
    } else {
        // With LZMA_CONCATENATED the decoder carries on into a following stream, and reports
        // LZMA_STREAM_END only once it is called with LZMA_FINISH. Needing more than the memory
        // limit gives LZMA_MEMLIMIT_ERROR.
        r = lzma_stream_decoder(&s, lzma::decoder_memory_limit, LZMA_CONCATENATED);
    }
    // A failed init has ended the stream itself.
    lzma_error::check(r);
    live_ = true;
}

void lzma_base::before(const char* src_begin, const char* src_end, char* dest_begin, char* dest_end) {
    lzma_stream& s = ls(stream_);
    s.next_in = reinterpret_cast<const std::uint8_t*>(src_begin);
    s.avail_in = static_cast<std::size_t>(src_end - src_begin);
    s.next_out = reinterpret_cast<std::uint8_t*>(dest_begin);
    s.avail_out = static_cast<std::size_t>(dest_end - dest_begin);
}

void lzma_base::after(const char*& src_begin, char*& dest_begin) {
    lzma_stream& s = ls(stream_);
    src_begin = reinterpret_cast<const char*>(s.next_in);
    dest_begin = reinterpret_cast<char*>(s.next_out);
}

int lzma_base::deflate(int action) {
    return lzma_code(&ls(stream_), static_cast<lzma_action>(action));
}

// The same call as deflate: the direction was fixed by init_stream.
int lzma_base::inflate(int action) {
    return lzma_code(&ls(stream_), static_cast<lzma_action>(action));
}

// Without realloc this only frees the coder, and a new init is needed before the next step. With
// it, the level and thread count kept by do_init are used again.
void lzma_base::reset(bool compress, bool realloc) {
    if (live_) {
        lzma_end(&ls(stream_));
        live_ = false;
    }
    if (realloc)
        init_stream(compress);
}

}  // namespace detail
}  // namespace iostreams
}  // namespace vantle
