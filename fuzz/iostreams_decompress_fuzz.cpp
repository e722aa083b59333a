// Fuzz target: arbitrary bytes through each decompressor in a
// filtering_istream. The first byte picks the decompressor, the second the
// chain's buffer size; the rest is the compressed input. Only the library's
// stream failures and allocation failures may escape; anything else (or a
// crash, a hang, a sanitizer report) is a finding.
#include <vantle/iostreams/auto_decompressor.hpp>
#include <vantle/iostreams/bzip2.hpp>
#include <vantle/iostreams/filtering_stream.hpp>
#include <vantle/iostreams/gzip.hpp>
#include <vantle/iostreams/lzma.hpp>
#include <vantle/iostreams/zlib.hpp>
#include <vantle/iostreams/zstd.hpp>

#include <cstddef>
#include <cstdint>
#include <ios>
#include <new>
#include <sstream>
#include <string>

namespace io = vantle::iostreams;

namespace {

// Reads everything, at most 4 MiB, so a small bomb ends quickly.
void drain(io::filtering_istream& in) {
    char buf[4096];
    std::size_t total = 0;
    while (total < (std::size_t(1) << 22) && in.read(buf, sizeof buf))
        total += sizeof buf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const unsigned which = data[0] % 8;
    const std::size_t buffer = data[1] < 128 ? data[1] % 16 + 1 : std::size_t(data[1]) * 64;
    std::istringstream source(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    try {
        io::filtering_istream in;
        switch (which) {
            case 0:
                in.push(io::zlib_decompressor(), buffer);
                break;
            case 1: {
                io::zlib_params raw;
                raw.raw_deflate = true;
                in.push(io::zlib_decompressor(raw), buffer);
                break;
            }
            case 2:
                in.push(io::gzip_decompressor(), buffer);
                break;
            case 3:
                in.push(io::bzip2_decompressor(), buffer);
                break;
            case 4:
                in.push(io::bzip2_decompressor(true), buffer);
                break;
            case 5:
                in.push(io::lzma_decompressor(), buffer);
                break;
            case 6:
                in.push(io::zstd_decompressor(), buffer);
                break;
            default:
                in.push(
                    io::auto_decompressor(data[1] & 1 ? io::unknown_format::fail : io::unknown_format::pass_through),
                    buffer);
                break;
        }
        in.push(source);
        in.exceptions(std::ios::badbit);
        drain(in);
    } catch (const std::ios_base::failure&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
