// One-call helpers: run a filter over a whole buffer, and compress or
// decompress a buffer with zlib, gzip, bzip2, xz or zstd.
#ifndef VANTLE_IOSTREAMS_APPLY_FILTER_HPP
#define VANTLE_IOSTREAMS_APPLY_FILTER_HPP

#include <vantle/iostreams/auto_decompressor.hpp>
#include <vantle/iostreams/bzip2.hpp>
#include <vantle/iostreams/detail/traits.hpp>
#include <vantle/iostreams/filtering_stream.hpp>
#include <vantle/iostreams/gzip.hpp>
#include <vantle/iostreams/lzma.hpp>
#include <vantle/iostreams/zlib.hpp>
#include <vantle/iostreams/zstd.hpp>

#include <algorithm>
#include <string>
#include <string_view>

namespace vantle {
namespace iostreams {

// The filter's whole output for `input`.
template <class Filter>
std::string apply_filter(Filter filter, std::string_view input) {
    static_assert(detail::is_filter<Filter>::value, "apply_filter needs a filter");
    std::string out;
    // The guess is never below 256 bytes, so there is room to write into and doubling always grows
    // it. A 100-byte input gets 256, as 114 is smaller, and a 1000-byte input gets 564.
    out.resize(std::max<std::size_t>(256, input.size() / 2 + 64));
    const char* src = input.data();
    const char* const src_end = src + input.size();
    std::size_t used = 0;
    for (;;) {
        // Rebuilt from the offset on each pass, because a resize can move the storage and leave
        // older pointers dangling.
        char* const begin = &out[0] + used;
        char* dest = begin;
        const char* const s0 = src;
        // The flag is true from the first call because the whole input is already present. Empty
        // input still gets one call, so a filter can emit output that needs no input.
        bool more = filter.filter(src, src_end, dest, &out[0] + out.size(), true);
        used = static_cast<std::size_t>(dest - &out[0]);
        if (!more)
            break;
        // A full buffer is tested first, since lack of room can explain a stalled call. With room
        // left, a call that moved neither pointer would repeat forever, so it throws.
        if (used == out.size())
            out.resize(out.size() * 2);
        else if (src == s0 && dest == begin)
            detail::throw_no_progress();
    }
    // Cuts off the unwritten tail left by the guess or the last doubling.
    out.resize(used);
    return out;
}

inline std::string zlib_compress(std::string_view data, const zlib_params& p = zlib_params()) {
    // Each call builds a new filter, so no state passes between calls.
    return apply_filter(zlib_compressor(p), data);
}
inline std::string zlib_decompress(std::string_view data, const zlib_params& p = zlib_params()) {
    return apply_filter(zlib_decompressor(p), data);
}
inline std::string gzip_compress(std::string_view data, const gzip_params& p = gzip_params()) {
    return apply_filter(gzip_compressor(p), data);
}
inline std::string gzip_decompress(std::string_view data) {
    return apply_filter(gzip_decompressor(), data);
}
inline std::string bzip2_compress(std::string_view data, const bzip2_params& p = bzip2_params()) {
    return apply_filter(bzip2_compressor(p), data);
}
inline std::string bzip2_decompress(std::string_view data, bool small = false) {
    return apply_filter(bzip2_decompressor(small), data);
}
inline std::string lzma_compress(std::string_view data, const lzma_params& p = lzma_params()) {
    return apply_filter(lzma_compressor(p), data);
}
inline std::string lzma_decompress(std::string_view data) {
    return apply_filter(lzma_decompressor(), data);
}
inline std::string zstd_compress(std::string_view data, const zstd_params& p = zstd_params()) {
    return apply_filter(zstd_compressor(p), data);
}
inline std::string zstd_decompress(std::string_view data) {
    return apply_filter(zstd_decompressor(), data);
}
// Whichever of the formats the data starts with; other data unchanged, or
// refused with unknown_format::fail.
inline std::string auto_decompress(std::string_view data, unknown_format unknown = unknown_format::pass_through) {
    // Data passed through unchanged can outgrow the first guess: 1000 bytes overflow 564 and need
    // one doubling, to 1128.
    return apply_filter(auto_decompressor(unknown), data);
}

}  // namespace iostreams
}  // namespace vantle

#endif
