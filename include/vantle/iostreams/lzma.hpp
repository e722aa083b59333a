// xz (lzma) compression: the constants, parameters and error, the liblzma
// stream wrapper the filters drive (a multithreaded encoder, a decoder of
// concatenated streams under a memory limit), and the lzma_compressor /
// lzma_decompressor filters used in filtering streams.
#ifndef VANTLE_IOSTREAMS_LZMA_HPP
#define VANTLE_IOSTREAMS_LZMA_HPP

#include <vantle/iostreams/config.hpp>
#include <vantle/iostreams/detail/failure.hpp>

#include <cstdint>
#include <memory>

namespace vantle {
namespace iostreams {

namespace lzma {

// Presets (the xz tool's -0 to -9).
VANTLE_IOSTREAMS_DECL extern const int no_compression;
VANTLE_IOSTREAMS_DECL extern const int best_speed;
VANTLE_IOSTREAMS_DECL extern const int default_compression;
VANTLE_IOSTREAMS_DECL extern const int best_compression;

// Result codes (liblzma's own values).
VANTLE_IOSTREAMS_DECL extern const int okay;
VANTLE_IOSTREAMS_DECL extern const int stream_end;
VANTLE_IOSTREAMS_DECL extern const int unsupported_check;
VANTLE_IOSTREAMS_DECL extern const int mem_error;
VANTLE_IOSTREAMS_DECL extern const int memlimit_error;  // the decoder would need more than its limit
VANTLE_IOSTREAMS_DECL extern const int format_error;    // not an xz stream
VANTLE_IOSTREAMS_DECL extern const int options_error;
VANTLE_IOSTREAMS_DECL extern const int data_error;
VANTLE_IOSTREAMS_DECL extern const int buf_error;  // no progress possible: at the end, truncated input
VANTLE_IOSTREAMS_DECL extern const int prog_error;

// Actions.
VANTLE_IOSTREAMS_DECL extern const int run;
VANTLE_IOSTREAMS_DECL extern const int sync_flush;
VANTLE_IOSTREAMS_DECL extern const int full_flush;
VANTLE_IOSTREAMS_DECL extern const int finish;

// Or-ed into a preset: slower, sometimes smaller (the tool's -e).
constexpr std::uint32_t preset_extreme = std::uint32_t(1) << 31;

// What the decoder may use; a stream that needs more raises
// lzma_error(memlimit_error).
constexpr std::uint64_t decoder_memory_limit = 100 * 1024 * 1024;

using alloc_func = void* (*)(void* opaque, std::size_t items, std::size_t size);
using free_func = void (*)(void* opaque, void* address);

}  // namespace lzma

struct lzma_params {
    // level: a preset 0 to 9, maybe with preset_extreme; threads: encoder
    // threads, 0 for one per processor (the tool's -T).
    lzma_params(std::uint32_t level_ = static_cast<std::uint32_t>(lzma::default_compression),
                std::uint32_t threads_ = 1)
        : level(level_), threads(threads_) {}

    std::uint32_t level;
    std::uint32_t threads;
};

class VANTLE_IOSTREAMS_DECL lzma_error : public detail::failure {
public:
    explicit lzma_error(int error);
    int error() const noexcept { return error_; }
    // Returns for okay and stream_end; mem_error raises std::bad_alloc and
    // anything else lzma_error.
    static void check(int error);

private:
    int error_;
};

namespace detail {

// One liblzma stream, compressing (xz, CRC-32 check, multithreaded encoder)
// or decompressing (concatenated xz streams); a filter drives it with
// before / deflate or inflate / after.
class VANTLE_IOSTREAMS_DECL lzma_base {
public:
    using char_type = char;

    lzma_base();
    ~lzma_base();
    lzma_base(const lzma_base&) = delete;
    lzma_base& operator=(const lzma_base&) = delete;

    // Allocation callbacks are not used: liblzma's own allocator is.
    void do_init(const lzma_params& p, bool compress, lzma::alloc_func alloc = nullptr, lzma::free_func free = nullptr,
                 void* derived = nullptr);
    void init_stream(bool compress);
    void before(const char* src_begin, const char* src_end, char* dest_begin, char* dest_end);
    void after(const char*& src_begin, char*& dest_begin);
    int deflate(int action);
    int inflate(int action);
    // Ends the stream (its worker threads too); realloc starts a new one.
    void reset(bool compress, bool realloc);

    std::uint32_t level() const noexcept { return level_; }
    std::uint32_t threads() const noexcept { return threads_; }
    bool initialized() const noexcept { return live_; }

private:
    void* stream_;  // lzma_stream
    std::uint32_t level_ = 2;
    std::uint32_t threads_ = 1;
    bool live_ = false;
};

// What lzma_compressor and lzma_decompressor share; they differ only in
// direction. The stream is made on first use and never shared: a copy, and
// the target of an assignment, start without one.
template <bool Compress>
class lzma_filter {
public:
    using char_type = char;

    bool filter(const char*& src, const char* src_end, char*& dest, char* dest_end, bool flush) {
        if (done_)
            return false;
        // Without input (or room) a run step has nothing to do; two such
        // calls in a row would be a buf_error to liblzma.
        if (dest == dest_end || (!flush && src == src_end))
            return true;
        lzma_base& b = base();
        const int action = flush ? lzma::finish : lzma::run;
        for (;;) {
            const char* const s0 = src;
            char* const d0 = dest;
            b.before(src, src_end, dest, dest_end);
            int r = Compress ? b.deflate(action) : b.inflate(action);
            b.after(src, dest);
            if (r == lzma::stream_end) {
                done_ = true;
                return false;
            }
            lzma_error::check(r);
            if (src != s0 || dest != d0)
                return true;
            // No progress: step again. Compressing, the threaded encoder's
            // timeout passed while the workers are busy, so this waits for
            // them. Decompressing, liblzma forgives one such step and reports
            // the second as buf_error, so this ends.
        }
    }
    // Ready for the next stream; an unfinished one is dropped.
    void close() {
        if (base_ && base_->initialized())
            base_->reset(Compress, false);
        done_ = false;
    }

protected:
    explicit lzma_filter(const lzma_params& p) : params_(p) {}
    lzma_filter(const lzma_filter& other) : params_(other.params_) {}
    lzma_filter& operator=(const lzma_filter& other) {
        if (this != &other) {
            params_ = other.params_;
            base_.reset();
            done_ = false;
        }
        return *this;
    }
    lzma_filter(lzma_filter&&) = default;
    lzma_filter& operator=(lzma_filter&&) = default;
    ~lzma_filter() = default;

private:
    lzma_base& base() {
        if (!base_)
            base_.reset(new lzma_base);
        if (!base_->initialized())
            base_->do_init(params_, Compress);
        return *base_;
    }

    lzma_params params_;
    std::unique_ptr<lzma_base> base_;
    bool done_ = false;
};

}  // namespace detail

// Compresses to the xz format, one stream per close.
class lzma_compressor : public detail::lzma_filter<true> {
public:
    lzma_compressor(const lzma_params& p = lzma_params()) : lzma_filter(p) {}
};

// Decompresses one or more concatenated xz streams; input that ends inside
// a stream (or holds none) raises lzma_error(buf_error).
class lzma_decompressor : public detail::lzma_filter<false> {
public:
    lzma_decompressor() : lzma_filter(lzma_params()) {}
};

}  // namespace iostreams
}  // namespace vantle

#endif
