// One-call helpers: run a filter over a whole buffer, and compress or
// decompress a buffer with zlib or gzip.
#ifndef VANTLE_IOSTREAMS_APPLY_FILTER_HPP
#define VANTLE_IOSTREAMS_APPLY_FILTER_HPP

#include <vantle/iostreams/detail/traits.hpp>
#include <vantle/iostreams/filtering_stream.hpp>
#include <vantle/iostreams/gzip.hpp>
#include <vantle/iostreams/zlib.hpp>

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
    // Starts at half the input plus 64 bytes, but at least 256: 1000 bytes of input give 564, 100
    // give 256. It must not be zero, or doubling would never grow it.
    out.resize(std::max<std::size_t>(256, input.size() / 2 + 64));
    const char* src = input.data();
    const char* const src_end = src + input.size();
    std::size_t used = 0;
    for (;;) {
        // Recomputed on each pass, because resize() may have moved the storage.
        char* const begin = &out[0] + used;
        char* dest = begin;
        const char* const s0 = src;
        // Flush is true from the first call since the whole input is already present; the filter
        // advances src and dest itself.
        bool more = filter.filter(src, src_end, dest, &out[0] + out.size(), true);
        used = static_cast<std::size_t>(dest - &out[0]);
        if (!more)
            break;
        // A full buffer doubles, say from 564 to 1128, and keeps its bytes. With room left and
        // neither pointer moved, another pass would loop forever, so it throws.
        if (used == out.size())
            out.resize(out.size() * 2);
        else if (src == s0 && dest == begin)
            detail::throw_no_progress();
    }
    // Cuts off the unused tail.
    out.resize(used);
    return out;
}

inline std::string zlib_compress(std::string_view data, const zlib_params& p = zlib_params()) {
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

}  // namespace iostreams
}  // namespace vantle

#endif
