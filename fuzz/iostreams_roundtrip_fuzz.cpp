// Fuzz target: compress -> decompress round trips through the filtering
// streams with arbitrary parameters. Header bytes: codec, level, a second
// parameter, the output chain's buffer size, the input chain's buffer size;
// the rest is the data. The data read back must equal what was written
// (through the codec's own decompressor, and through auto_decompressor).
#include <vantle/iostreams/auto_decompressor.hpp>
#include <vantle/iostreams/bzip2.hpp>
#include <vantle/iostreams/filtering_stream.hpp>
#include <vantle/iostreams/gzip.hpp>
#include <vantle/iostreams/lzma.hpp>
#include <vantle/iostreams/zlib.hpp>
#include <vantle/iostreams/zstd.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace io = vantle::iostreams;

namespace {

std::size_t buffer_size(std::uint8_t b) {
    return b < 128 ? b % 16 + 1 : std::size_t(b) * 64;
}

template <class Compressor>
std::string compress(const Compressor& c, const std::string& data, std::size_t buffer, bool flush_midway) {
    std::ostringstream sink;
    {
        io::filtering_ostream out;
        out.push(c, buffer);
        out.push(sink);
        out.exceptions(std::ios::badbit);
        const std::size_t half = data.size() / 2;
        out.write(data.data(), static_cast<std::streamsize>(half));
        if (flush_midway)
            out.flush();
        out.write(data.data() + half, static_cast<std::streamsize>(data.size() - half));
        out.reset();
    }
    return sink.str();
}

template <class Decompressor>
std::string decompress(const Decompressor& d, const std::string& packed, std::size_t buffer) {
    std::istringstream source(packed);
    io::filtering_istream in;
    in.push(d, buffer);
    in.push(source);
    in.exceptions(std::ios::badbit);
    std::ostringstream got;
    char buf[1024];
    while (in.read(buf, sizeof buf) || in.gcount() > 0)
        got.write(buf, in.gcount());
    return got.str();
}

[[noreturn]] void mismatch(const char* codec) {
    std::fprintf(stderr, "%s: the data read back differs\n", codec);
    std::abort();
}

template <class Compressor, class Decompressor>
void round_trip(const char* codec, const Compressor& c, const Decompressor& d, const std::string& data,
                std::size_t out_buffer, std::size_t in_buffer, bool flush_midway) {
    const std::string packed = compress(c, data, out_buffer, flush_midway);
    if (decompress(d, packed, in_buffer) != data)
        mismatch(codec);
    if (decompress(io::auto_decompressor(io::unknown_format::fail), packed, in_buffer) != data)
        mismatch(codec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5)
        return 0;
    const unsigned codec = data[0] % 5;
    const std::uint8_t level = data[1];
    const std::uint8_t extra = data[2];
    const std::size_t out_buffer = buffer_size(data[3]);
    const std::size_t in_buffer = buffer_size(data[4]);
    const bool flush_midway = (extra & 0x80) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 5), size - 5);
    switch (codec) {
        case 0: {
            // The zlib wrapper always (so auto_decompressor knows it): window
            // 9 to 15 bits (8 is written as 9), memory level 1 to 9, every
            // strategy.
            io::zlib_params p(level % 11 - 1, io::zlib::deflated, 9 + extra % 7, 1 + (extra >> 3) % 9,
                              (level >> 4) % 5);
            round_trip("zlib", io::zlib_compressor(p), io::zlib_decompressor(p), text, out_buffer, in_buffer,
                       flush_midway);
            break;
        }
        case 1: {
            io::gzip_params p(level % 11 - 1, extra & 1 ? "name" : "", extra & 2 ? "comment" : "", level);
            round_trip("gzip", io::gzip_compressor(p), io::gzip_decompressor(), text, out_buffer, in_buffer,
                       flush_midway);
            break;
        }
        case 2:
            round_trip("bzip2", io::bzip2_compressor(io::bzip2_params(1 + level % 9, extra % 251)),
                       io::bzip2_decompressor((level & 0x80) != 0), text, out_buffer, in_buffer, flush_midway);
            break;
        case 3: {
            // Presets above 3 need hundreds of MiB: kept to those a fuzzer
            // can run many of.
            std::uint32_t preset = level % 4;
            if (level & 0x80)
                preset |= io::lzma::preset_extreme;
            round_trip("xz", io::lzma_compressor(io::lzma_params(preset, 1 + extra % 2)), io::lzma_decompressor(), text,
                       out_buffer, in_buffer, flush_midway);
            break;
        }
        default:
            round_trip("zstd", io::zstd_compressor(io::zstd_params(level % 20)), io::zstd_decompressor(), text,
                       out_buffer, in_buffer, flush_midway);
            break;
    }
    return 0;
}
