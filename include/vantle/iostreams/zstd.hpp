// zstd compression: the constants, parameters and error, the zstd stream
// wrapper the filters drive, and the zstd_compressor / zstd_decompressor
// filters used in filtering streams.
#ifndef VANTLE_IOSTREAMS_ZSTD_HPP
#define VANTLE_IOSTREAMS_ZSTD_HPP

#include <vantle/iostreams/config.hpp>
#include <vantle/iostreams/detail/failure.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vantle {
namespace iostreams {

namespace zstd {

// Levels (the zstd tool's -1 to -19; 20 to 22 are its --ultra levels).
VANTLE_IOSTREAMS_DECL extern const int best_speed;
VANTLE_IOSTREAMS_DECL extern const int default_compression;
VANTLE_IOSTREAMS_DECL extern const int best_compression;

// Results of zstd_base::deflate and inflate.
VANTLE_IOSTREAMS_DECL extern const int okay;
VANTLE_IOSTREAMS_DECL extern const int stream_end;

// Actions.
VANTLE_IOSTREAMS_DECL extern const int finish;
VANTLE_IOSTREAMS_DECL extern const int flush;
VANTLE_IOSTREAMS_DECL extern const int run;

using alloc_func = void* (*)(void* opaque, std::size_t items, std::size_t size);
using free_func = void (*)(void* opaque, void* address);

}  // namespace zstd

struct zstd_params {
    zstd_params(std::uint32_t level_ = static_cast<std::uint32_t>(zstd::default_compression)) : level(level_) {}

    std::uint32_t level;
};

// Its message is libzstd's name for the code. Input that ends inside a
// frame (or holds none) is reported with libzstd's "wrong source size" code.
class VANTLE_IOSTREAMS_DECL zstd_error : public detail::failure {
public:
    explicit zstd_error(std::size_t error);
    std::size_t error() const noexcept { return error_; }
    // Raises zstd_error for a code libzstd calls an error.
    static void check(std::size_t error);

private:
    std::size_t error_;
};

namespace detail {

// A zstd compression and decompression stream; a filter drives one of them
// with before / deflate or inflate / after.
class VANTLE_IOSTREAMS_DECL zstd_base {
public:
    using char_type = char;

    zstd_base();
    ~zstd_base();
    zstd_base(const zstd_base&) = delete;
    zstd_base& operator=(const zstd_base&) = delete;

    // Allocation callbacks are not used: libzstd's own allocator is.
    void do_init(const zstd_params& p, bool compress, zstd::alloc_func alloc = nullptr, zstd::free_func free = nullptr,
                 void* derived = nullptr);
    void before(const char* src_begin, const char* src_end, char* dest_begin, char* dest_end);
    void after(const char*& src_begin, char*& dest_begin);
    // stream_end once a finish has ended the frame and flushed it all.
    int deflate(int action);
    // stream_end on a finish without input once everything is out; raises
    // zstd_error there when the input ended inside a frame.
    int inflate(int action);
    void reset(bool compress, bool realloc);

private:
    void* cstream_;  // ZSTD_CStream
    void* dstream_;  // ZSTD_DStream
    void* in_;       // ZSTD_inBuffer
    void* out_;      // ZSTD_outBuffer
    bool eof_ = false;
    std::uint32_t level_ = 0;
    bool ending_ = false;     // the frame's end is written, maybe not all flushed
    bool incomplete_ = true;  // decoding: inside a frame, or none read yet
};

// What zstd_compressor and zstd_decompressor share; they differ only in
// direction. The stream is made on first use and never shared: a copy, and
// the target of an assignment, start without one.
template <bool Compress>
class zstd_filter {
public:
    using char_type = char;

    bool filter(const char*& src, const char* src_end, char*& dest, char* dest_end, bool flush) {
        if (done_)
            return false;
        if (dest == dest_end)
            return true;
        zstd_base& b = base();
        b.before(src, src_end, dest, dest_end);
        // The decoder is told finish only once all input is in: its
        // truncation check.
        int r = Compress ? b.deflate(flush ? zstd::finish : zstd::run)
                         : b.inflate(flush && src == src_end ? zstd::finish : zstd::run);
        b.after(src, dest);
        if (r == zstd::stream_end) {
            done_ = true;
            return false;
        }
        return true;
    }
    // Ready for the next frame.
    void close() {
        if (base_ && started_)
            base_->reset(Compress, true);
        done_ = false;
    }

protected:
    explicit zstd_filter(const zstd_params& p) : params_(p) {}
    zstd_filter(const zstd_filter& other) : params_(other.params_) {}
    zstd_filter& operator=(const zstd_filter& other) {
        if (this != &other) {
            params_ = other.params_;
            base_.reset();
            started_ = done_ = false;
        }
        return *this;
    }
    zstd_filter(zstd_filter&&) = default;
    zstd_filter& operator=(zstd_filter&&) = default;
    ~zstd_filter() = default;

private:
    zstd_base& base() {
        if (!base_)
            base_.reset(new zstd_base);
        if (!started_) {
            base_->do_init(params_, Compress);
            started_ = true;
        }
        return *base_;
    }

    zstd_params params_;
    std::unique_ptr<zstd_base> base_;
    bool started_ = false;
    bool done_ = false;
};

}  // namespace detail

// Compresses to one zstd frame per close.
class zstd_compressor : public detail::zstd_filter<true> {
public:
    zstd_compressor(const zstd_params& p = zstd_params()) : zstd_filter(p) {}
};

// Decompresses one or more concatenated zstd frames.
class zstd_decompressor : public detail::zstd_filter<false> {
public:
    zstd_decompressor() : zstd_filter(zstd_params()) {}
};

}  // namespace iostreams
}  // namespace vantle

#endif
