// zlib compression: the constants, parameters and error, the zlib stream
// wrapper the filters drive, and the zlib_compressor / zlib_decompressor
// filters used in filtering streams.
#ifndef VANTLE_IOSTREAMS_ZLIB_HPP
#define VANTLE_IOSTREAMS_ZLIB_HPP

#include <vantle/iostreams/config.hpp>
#include <vantle/iostreams/detail/failure.hpp>

#include <cstdint>
#include <ios>
#include <memory>

namespace vantle {
namespace iostreams {

namespace zlib {

// Compression levels.
VANTLE_IOSTREAMS_DECL extern const int no_compression;
VANTLE_IOSTREAMS_DECL extern const int best_speed;
VANTLE_IOSTREAMS_DECL extern const int best_compression;
VANTLE_IOSTREAMS_DECL extern const int default_compression;

// Methods and strategies.
VANTLE_IOSTREAMS_DECL extern const int deflated;
VANTLE_IOSTREAMS_DECL extern const int default_strategy;
VANTLE_IOSTREAMS_DECL extern const int filtered;
VANTLE_IOSTREAMS_DECL extern const int huffman_only;

// Result codes.
VANTLE_IOSTREAMS_DECL extern const int okay;
VANTLE_IOSTREAMS_DECL extern const int stream_end;
VANTLE_IOSTREAMS_DECL extern const int stream_error;
VANTLE_IOSTREAMS_DECL extern const int data_error;
VANTLE_IOSTREAMS_DECL extern const int mem_error;
VANTLE_IOSTREAMS_DECL extern const int buf_error;
VANTLE_IOSTREAMS_DECL extern const int version_error;

// Flush values.
VANTLE_IOSTREAMS_DECL extern const int no_flush;
VANTLE_IOSTREAMS_DECL extern const int sync_flush;
VANTLE_IOSTREAMS_DECL extern const int finish;

// The defaults zlib itself uses.
constexpr int default_window_bits = 15;
constexpr int default_mem_level = 8;

using alloc_func = void* (*)(void* opaque, unsigned items, unsigned size);
using free_func = void (*)(void* opaque, void* address);

}  // namespace zlib

struct zlib_params {
    // Not explicit, so a level alone can stand for the parameters.
    zlib_params(int level_ = zlib::default_compression, int method_ = zlib::deflated,
                int window_bits_ = zlib::default_window_bits, int mem_level_ = zlib::default_mem_level,
                int strategy_ = zlib::default_strategy, bool raw_deflate_ = false, bool track_crc_ = false)
        : level(level_),
          method(method_),
          window_bits(window_bits_),
          mem_level(mem_level_),
          strategy(strategy_),
          raw_deflate(raw_deflate_),
          track_crc(track_crc_) {}

    int level;
    int method;
    int window_bits;
    int mem_level;
    int strategy;
    bool raw_deflate;  // deflate data without the zlib wrapper
    bool track_crc;    // keep a CRC-32 of the uncompressed side
};

class VANTLE_IOSTREAMS_DECL zlib_error : public detail::failure {
public:
    explicit zlib_error(int error);
    int error() const noexcept { return error_; }
    // Returns for okay and stream_end; mem_error raises std::bad_alloc and
    // anything else zlib_error.
    static void check(int error);

private:
    int error_;
};

namespace detail {

// One zlib stream, compressing or decompressing; a filter drives it with
// before / xdeflate or xinflate / after.
class VANTLE_IOSTREAMS_DECL zlib_base {
public:
    using char_type = char;

    zlib_base();
    ~zlib_base();
    zlib_base(const zlib_base&) = delete;
    zlib_base& operator=(const zlib_base&) = delete;

    // Allocation callbacks are not used: zlib's own allocator is.
    void do_init(const zlib_params& p, bool compress, zlib::alloc_func alloc = nullptr, zlib::free_func free = nullptr,
                 void* derived = nullptr);
    void before(const char* src_begin, const char* src_end, char* dest_begin, char* dest_end);
    int xdeflate(int flush);
    int xinflate(int flush);
    void after(const char*& src_begin, char*& dest_begin, bool compress);
    // realloc keeps the stream for the next run; otherwise it is ended.
    void reset(bool compress, bool realloc);

    std::uint32_t crc() const noexcept { return crc_; }
    std::uint64_t total_in() const noexcept { return total_in_; }
    std::uint64_t total_out() const noexcept { return total_out_; }
    bool initialized() const noexcept { return mode_ != 0; }

private:
    void* stream_;  // z_stream
    bool calculate_crc_ = false;
    std::uint32_t crc_ = 0;
    std::uint32_t crc_imp_ = 0;
    std::uint64_t total_in_ = 0;
    std::uint64_t total_out_ = 0;
    int mode_ = 0;  // 0 no stream, 1 deflating, 2 inflating
};

// What zlib_compressor and zlib_decompressor share: the stream, made on
// first use and never shared (a copy, and the target of an assignment, start
// without one), close and the counts.
template <bool Compress>
class zlib_filter {
public:
    using char_type = char;

    // Ready for the next stream.
    void close() {
        if (base_ && base_->initialized())
            base_->reset(Compress, true);
        done_ = false;
    }

    std::uint32_t crc() const noexcept { return base_ ? base_->crc() : 0; }
    std::uint64_t total_in() const noexcept { return base_ ? base_->total_in() : 0; }
    std::uint64_t total_out() const noexcept { return base_ ? base_->total_out() : 0; }

protected:
    explicit zlib_filter(const zlib_params& p) : params_(p) {}
    zlib_filter(const zlib_filter& other) : params_(other.params_) {}
    zlib_filter& operator=(const zlib_filter& other) {
        if (this != &other) {
            params_ = other.params_;
            base_.reset();
            done_ = false;
        }
        return *this;
    }
    zlib_filter(zlib_filter&&) = default;
    zlib_filter& operator=(zlib_filter&&) = default;
    ~zlib_filter() = default;

    zlib_base& base() {
        if (!base_)
            base_.reset(new zlib_base);
        if (!base_->initialized())
            base_->do_init(params_, Compress);
        return *base_;
    }

    bool done_ = false;  // decompressing: the stream's end is read

private:
    zlib_params params_;
    std::unique_ptr<zlib_base> base_;
};

}  // namespace detail

// Compresses to the zlib format (or raw deflate with raw_deflate).
class zlib_compressor : public detail::zlib_filter<true> {
public:
    zlib_compressor(const zlib_params& p = zlib_params()) : zlib_filter(p) {}

    // Moves src and dest; flush means no more input comes. False once done.
    bool filter(const char*& src, const char* src_end, char*& dest, char* dest_end, bool flush) {
        detail::zlib_base& b = base();
        b.before(src, src_end, dest, dest_end);
        int r = b.xdeflate(flush ? zlib::finish : zlib::no_flush);
        b.after(src, dest, true);
        if (r != zlib::buf_error)  // no progress possible this time: not an error
            zlib_error::check(r);
        return r != zlib::stream_end;
    }
};

// Decompresses the zlib format (or raw deflate with raw_deflate); data that
// ends before the compressed stream does raises zlib_error(data_error).
class zlib_decompressor : public detail::zlib_filter<false> {
public:
    zlib_decompressor(const zlib_params& p = zlib_params()) : zlib_filter(p) {}

    bool filter(const char*& src, const char* src_end, char*& dest, char* dest_end, bool flush) {
        if (done_)
            return false;
        detail::zlib_base& b = base();
        b.before(src, src_end, dest, dest_end);
        int r = b.xinflate(zlib::no_flush);
        b.after(src, dest, false);
        if (r == zlib::stream_end) {
            done_ = true;
            return false;
        }
        if (r == zlib::buf_error) {
            if (flush && src == src_end && dest != dest_end)
                zlib_error::check(zlib::data_error);  // the input ended inside the stream
            return true;
        }
        zlib_error::check(r);
        return true;
    }
};

}  // namespace iostreams
}  // namespace vantle

#endif
