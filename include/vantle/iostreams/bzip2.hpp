// bzip2 compression: the constants, parameters and error, the bzip2 stream
// wrapper the filters drive, and the bzip2_compressor / bzip2_decompressor
// filters used in filtering streams.
#ifndef VANTLE_IOSTREAMS_BZIP2_HPP
#define VANTLE_IOSTREAMS_BZIP2_HPP

#include <vantle/iostreams/config.hpp>
#include <vantle/iostreams/detail/failure.hpp>

#include <memory>
#include <new>

namespace vantle {
namespace iostreams {

namespace bzip2 {

// Result codes (libbzip2's own values).
VANTLE_IOSTREAMS_DECL extern const int ok;
VANTLE_IOSTREAMS_DECL extern const int run_ok;
VANTLE_IOSTREAMS_DECL extern const int flush_ok;
VANTLE_IOSTREAMS_DECL extern const int finish_ok;
VANTLE_IOSTREAMS_DECL extern const int stream_end;
VANTLE_IOSTREAMS_DECL extern const int sequence_error;
VANTLE_IOSTREAMS_DECL extern const int param_error;
VANTLE_IOSTREAMS_DECL extern const int mem_error;
VANTLE_IOSTREAMS_DECL extern const int data_error;
VANTLE_IOSTREAMS_DECL extern const int data_error_magic;
VANTLE_IOSTREAMS_DECL extern const int io_error;
VANTLE_IOSTREAMS_DECL extern const int unexpected_eof;
VANTLE_IOSTREAMS_DECL extern const int outbuff_full;
VANTLE_IOSTREAMS_DECL extern const int config_error;

// Actions.
VANTLE_IOSTREAMS_DECL extern const int run;
VANTLE_IOSTREAMS_DECL extern const int finish;

// The defaults of the bzip2 tool: 900 kB blocks (-9), work factor 30.
constexpr int default_block_size = 9;
constexpr int default_work_factor = 30;
constexpr bool default_small = false;

using alloc_func = void* (*)(void* opaque, int items, int size);
using free_func = void (*)(void* opaque, void* address);

}  // namespace bzip2

struct bzip2_params {
    // Compressing: block size 1 to 9 (the tool's -1 to -9, in 100 kB).
    bzip2_params(int block_size_ = bzip2::default_block_size, int work_factor_ = bzip2::default_work_factor)
        : block_size(block_size_), work_factor(work_factor_) {}
    // Decompressing: small asks for the slower decoder in less memory (-s).
    bzip2_params(bool small_) : work_factor(bzip2::default_work_factor) {
        block_size = 0;
        small = small_;
    }

    union {
        int block_size;  // compressing
        bool small;      // decompressing
    };
    int work_factor;
};

class VANTLE_IOSTREAMS_DECL bzip2_error : public detail::failure {
public:
    explicit bzip2_error(int error);
    int error() const noexcept { return error_; }
    // Returns for ok to stream_end; mem_error raises std::bad_alloc and
    // anything else bzip2_error.
    static void check(int error);

private:
    int error_;
};

namespace detail {

// One libbzip2 stream, compressing or decompressing; a filter drives it with
// before / compress or decompress / after.
class VANTLE_IOSTREAMS_DECL bzip2_base {
public:
    using char_type = char;

    explicit bzip2_base(const bzip2_params& p);
    ~bzip2_base();
    bzip2_base(const bzip2_base&) = delete;
    bzip2_base& operator=(const bzip2_base&) = delete;

    // Allocation callbacks are not used: libbzip2's own allocator is.
    void do_init(bool compress, bzip2::alloc_func alloc = nullptr, bzip2::free_func free = nullptr,
                 void* derived = nullptr);
    // At most 4 GiB - 1 of each range is handed over at a time (the library's
    // counters are 32-bit); the rest is taken on the next step.
    void before(const char* src_begin, const char* src_end, char* dest_begin, char* dest_end);
    void after(const char*& src_begin, char*& dest_begin);
    int compress(int action);
    int decompress();
    // unexpected_eof when the last step had no input and neither consumed
    // nor produced anything, else 0.
    int check_end(const char* src_begin, const char* dest_begin);
    // Ends the stream once; later calls (and calls before do_init) return 0.
    int end(bool compress, std::nothrow_t);
    void end(bool compress);

    bool ready() const noexcept { return ready_; }

private:
    bzip2_params params_;
    void* stream_;  // bz_stream
    bool ready_ = false;
    bool compressing_ = false;
};

}  // namespace detail

// Compresses to the bzip2 format, one stream per close.
class bzip2_compressor {
public:
    using char_type = char;

    bzip2_compressor(const bzip2_params& p = bzip2_params()) : params_(p) {}
    bzip2_compressor(const bzip2_compressor& other) : params_(other.params_) {}
    bzip2_compressor& operator=(const bzip2_compressor& other) {
        if (this != &other) {
            params_ = other.params_;
            base_.reset();
            done_ = false;
        }
        return *this;
    }
    bzip2_compressor(bzip2_compressor&&) = default;
    bzip2_compressor& operator=(bzip2_compressor&&) = default;

    // Moves src and dest; flush means no more input comes. False once done.
    bool filter(const char*& src, const char* src_end, char*& dest, char* dest_end, bool flush) {
        if (done_)
            return false;
        // A run step without input (or without room) is a parameter error
        // to libbzip2: there is simply nothing to do yet.
        if (!flush && (src == src_end || dest == dest_end))
            return true;
        detail::bzip2_base& b = base();
        b.before(src, src_end, dest, dest_end);
        int r = b.compress(flush ? bzip2::finish : bzip2::run);
        b.after(src, dest);
        bzip2_error::check(r);
        if (r == bzip2::stream_end) {
            done_ = true;
            return false;
        }
        return true;
    }
    // Ready for the next stream.
    void close() {
        if (base_)
            base_->end(true, std::nothrow);
        done_ = false;
    }

private:
    detail::bzip2_base& base() {
        if (!base_)
            base_.reset(new detail::bzip2_base(params_));
        if (!base_->ready())
            base_->do_init(true);
        return *base_;
    }

    bzip2_params params_;
    std::unique_ptr<detail::bzip2_base> base_;
    bool done_ = false;
};

// Decompresses one or more concatenated bzip2 streams; input that ends
// inside a stream (or holds none) raises bzip2_error(unexpected_eof).
class bzip2_decompressor {
public:
    using char_type = char;

    bzip2_decompressor(bool small = bzip2::default_small) : params_(small) {}
    bzip2_decompressor(const bzip2_decompressor& other) : params_(other.params_) {}
    bzip2_decompressor& operator=(const bzip2_decompressor& other) {
        if (this != &other) {
            params_ = other.params_;
            base_.reset();
            done_ = between_ = false;
        }
        return *this;
    }
    bzip2_decompressor(bzip2_decompressor&&) = default;
    bzip2_decompressor& operator=(bzip2_decompressor&&) = default;

    bool filter(const char*& src, const char* src_end, char*& dest, char* dest_end, bool flush) {
        if (done_)
            return false;
        for (;;) {
            if (between_) {
                if (src == src_end) {
                    if (!flush)
                        return true;
                    done_ = true;
                    return false;
                }
                base_->end(false);  // another stream follows
                between_ = false;
            }
            if (dest == dest_end)
                return true;
            detail::bzip2_base& b = base();
            const char* const s0 = src;
            char* const d0 = dest;
            b.before(src, src_end, dest, dest_end);
            int r = b.decompress();
            const int end = b.check_end(s0, d0);
            b.after(src, dest);
            bzip2_error::check(r);
            if (r == bzip2::stream_end) {
                ++streams_;
                between_ = true;
                continue;
            }
            if (flush && end == bzip2::unexpected_eof)
                bzip2_error::check(end);
            return true;
        }
    }
    void close() {
        if (base_)
            base_->end(false, std::nothrow);
        done_ = between_ = false;
        streams_ = 0;
    }

    // Streams read to their end so far.
    std::size_t streams() const noexcept { return streams_; }

private:
    detail::bzip2_base& base() {
        if (!base_)
            base_.reset(new detail::bzip2_base(params_));
        if (!base_->ready())
            base_->do_init(false);
        return *base_;
    }

    bzip2_params params_;
    std::unique_ptr<detail::bzip2_base> base_;
    std::size_t streams_ = 0;
    bool done_ = false;
    bool between_ = false;
};

}  // namespace iostreams
}  // namespace vantle

#endif
