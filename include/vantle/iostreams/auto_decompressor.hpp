// auto_decompressor: reads the first bytes of its input and decompresses it
// as gzip, zlib, bzip2, xz or zstd by their magic numbers, so .gz, .bz2,
// .xz and .zst files read through one filter chain. Anything else is passed
// through unchanged or refused, as asked.
//
//   filtering_istream in;
//   in.push(auto_decompressor());
//   in.push(file_descriptor_source(name));
#ifndef VANTLE_IOSTREAMS_AUTO_DECOMPRESSOR_HPP
#define VANTLE_IOSTREAMS_AUTO_DECOMPRESSOR_HPP

#include <vantle/exception/wrapexcept.hpp>
#include <vantle/iostreams/bzip2.hpp>
#include <vantle/iostreams/detail/failure.hpp>
#include <vantle/iostreams/gzip.hpp>
#include <vantle/iostreams/lzma.hpp>
#include <vantle/iostreams/zlib.hpp>
#include <vantle/iostreams/zstd.hpp>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <variant>

namespace vantle {
namespace iostreams {

enum class compression_format { none, gzip, zlib, bzip2, xz, zstd };

// What to do with input of no known format.
enum class unknown_format { pass_through, fail };

// The longest magic number looked at (xz's).
constexpr std::size_t format_magic_size = 6;

// The format whose magic number starts the n bytes at p; none when they
// show no known one. Fewer than format_magic_size bytes are judged as they
// are, so give that many when the input has them.
inline compression_format detect_compression_format(const char* p, std::size_t n) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    auto starts = [&](const char* magic, std::size_t len) { return n >= len && std::memcmp(b, magic, len) == 0; };
    if (starts("\x1f\x8b", 2))
        return compression_format::gzip;
    if (starts("BZh", 3) && n >= 4 && b[3] >= '1' && b[3] <= '9')
        return compression_format::bzip2;
    if (starts("\xfd"
               "7zXZ\0",
               6))
        return compression_format::xz;
    // A zstd frame, or a skippable frame (0x184D2A50 to 5F, little-endian).
    if (starts("\x28\xb5\x2f\xfd", 4) ||
        (n >= 4 && (b[0] & 0xf0) == 0x50 && b[1] == 0x2a && b[2] == 0x4d && b[3] == 0x18))
        return compression_format::zstd;
    // zlib: deflate with a window of at most 32 KiB and a header check that
    // makes the first two bytes, big-endian, a multiple of 31.
    if (n >= 2 && (b[0] & 0x0f) == 8 && (b[0] >> 4) <= 7 && ((b[0] << 8) | b[1]) % 31 == 0)
        return compression_format::zlib;
    return compression_format::none;
}

class auto_decompressor {
public:
    using char_type = char;

    explicit auto_decompressor(unknown_format unknown = unknown_format::pass_through, bool bzip2_small = false)
        : unknown_(unknown), bzip2_small_(bzip2_small) {}
    auto_decompressor(const auto_decompressor& other) : unknown_(other.unknown_), bzip2_small_(other.bzip2_small_) {}
    auto_decompressor& operator=(const auto_decompressor& other) {
        if (this != &other) {
            unknown_ = other.unknown_;
            bzip2_small_ = other.bzip2_small_;
            close();
        }
        return *this;
    }
    auto_decompressor(auto_decompressor&&) = default;
    auto_decompressor& operator=(auto_decompressor&&) = default;

    bool filter(const char*& src, const char* src_end, char*& dest, char* dest_end, bool flush) {
        if (!chosen_) {
            while (held_ < format_magic_size && src != src_end)
                magic_[held_++] = *src++;
            if (held_ < format_magic_size && !flush)
                return true;
            choose();
        }
        // The bytes held back to look at go first.
        while (pos_ < held_) {
            const char* s = magic_ + pos_;
            const bool more = run(s, magic_ + held_, dest, dest_end, flush && src == src_end);
            pos_ = static_cast<std::size_t>(s - magic_);
            if (!more)
                return false;
            if (pos_ < held_)
                return true;  // no room for more now
        }
        return run(src, src_end, dest, dest_end, flush);
    }

    // Ready for the next input, whose format is looked at afresh.
    void close() {
        codec_ = std::monostate();
        chosen_ = false;
        held_ = pos_ = 0;
        format_ = compression_format::none;
    }

    // The format found; none before the first bytes are seen or when the
    // input was passed through.
    compression_format format() const noexcept { return format_; }

private:
    struct pass {
        bool filter(const char*& src, const char* src_end, char*& dest, char* dest_end, bool flush) {
            const std::size_t n =
                std::min(static_cast<std::size_t>(src_end - src), static_cast<std::size_t>(dest_end - dest));
            std::memcpy(dest, src, n);
            src += n;
            dest += n;
            return !(flush && src == src_end);
        }
    };
    using codec = std::variant<std::monostate, pass, gzip_decompressor, zlib_decompressor, bzip2_decompressor,
                               lzma_decompressor, zstd_decompressor>;

    void choose() {
        format_ = detect_compression_format(magic_, held_);
        switch (format_) {
            case compression_format::gzip:
                codec_.emplace<gzip_decompressor>();
                break;
            case compression_format::zlib:
                codec_.emplace<zlib_decompressor>();
                break;
            case compression_format::bzip2:
                codec_.emplace<bzip2_decompressor>(bzip2_small_);
                break;
            case compression_format::xz:
                codec_.emplace<lzma_decompressor>();
                break;
            case compression_format::zstd:
                codec_.emplace<zstd_decompressor>();
                break;
            case compression_format::none:
                if (unknown_ == unknown_format::fail)
                    VANTLE_THROW_EXCEPTION(detail::failure("unknown compression format"));
                codec_.emplace<pass>();
                break;
        }
        chosen_ = true;
    }

    bool run(const char*& src, const char* src_end, char*& dest, char* dest_end, bool flush) {
        return std::visit(
            [&](auto& c) -> bool {
                if constexpr (std::is_same<std::decay_t<decltype(c)>, std::monostate>::value)
                    return false;
                else
                    return c.filter(src, src_end, dest, dest_end, flush);
            },
            codec_);
    }

    unknown_format unknown_;
    bool bzip2_small_;
    codec codec_;
    char magic_[format_magic_size] = {};
    std::size_t held_ = 0;
    std::size_t pos_ = 0;
    bool chosen_ = false;
    compression_format format_ = compression_format::none;
};

}  // namespace iostreams
}  // namespace vantle

#endif
