// auto_decompressor: the format told from the magic numbers, every codec
// read through one chain (ours and the tools' files), pass-through and
// refusal of other input, and the held-back bytes with tiny buffers.
#include <vantle/iostreams/apply_filter.hpp>
#include <vantle/iostreams/auto_decompressor.hpp>
#include <vantle/iostreams/filtering_stream.hpp>

#include "test_support.hpp"

#include <sstream>
#include <string>

namespace io = vantle::iostreams;
using fmt = io::compression_format;
using iostreams_test::mixed_text;

namespace {

TEST(DetectCompressionFormat, MagicNumbers) {
    struct detect_case {
        const char* name;
        std::string bytes;
        fmt expect;
    };
    // A zlib header has no fixed magic: its two bytes, read as a big-endian number, must divide by
    // 31. 0x789c is 30876 = 31 * 996 and passes; 0x789d is one more and fails. 0x8898 = 31 * 1128
    // passes that check, so only its window size rules it out. The xz literals are split because
    // \xfd7 would be read as one longer hex escape, and the full one is given its length because
    // it contains zero bytes.
    const detect_case cases[] = {
        {"gzip", "\x1f\x8b\x08", fmt::gzip},
        {"gzip, two bytes", "\x1f\x8b", fmt::gzip},
        {"bzip2", "BZh91AY", fmt::bzip2},
        {"bzip2 block size 1", "BZh1", fmt::bzip2},
        {"not bzip2: digit 0", "BZh0", fmt::none},
        {"not bzip2: cut", "BZh", fmt::none},
        {"xz",
         std::string("\xfd"
                     "7zXZ\0\0",
                     7),
         fmt::xz},
        {"not xz: cut",
         "\xfd"
         "7zXZ",
         fmt::none},
        {"zstd", "\x28\xb5\x2f\xfd\x24", fmt::zstd},
        {"zstd skippable frame", "\x5a\x2a\x4d\x18", fmt::zstd},
        {"zlib, default", "\x78\x9c", fmt::zlib},
        {"zlib, fastest", "\x78\x01", fmt::zlib},
        {"zlib, best", "\x78\xda", fmt::zlib},
        {"zlib, 256-byte window", "\x08\x1d", fmt::zlib},
        {"not zlib: check", "\x78\x9d", fmt::none},
        {"not zlib: window 64 KiB", "\x88\x98", fmt::none},
        {"text", "hello", fmt::none},
        {"one byte", "\x1f", fmt::none},
        {"nothing", "", fmt::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(io::detect_compression_format(c.bytes.data(), c.bytes.size()), c.expect);
    }
}

// Drains data through an auto_decompressor with the given buffer size and returns what came out;
// found may be null when the format is of no interest.
std::string read_all(const std::string& data, std::size_t buffer, io::unknown_format unknown, fmt* found) {
    std::istringstream source(data);
    io::filtering_istream in;
    in.push(io::auto_decompressor(unknown), buffer);
    in.push(source);
    // Without this the stream would swallow a codec's exception and just set badbit, and a failure
    // would look like a short result.
    in.exceptions(std::ios::badbit);
    std::string out;
    char c;
    while (in.get(c))
        out.push_back(c);
    // Asked after the reading, since the format is told from the first bytes of the input.
    if (found)
        *found = in.component<io::auto_decompressor>(0)->format();
    return out;
}

TEST(AutoDecompressor, EveryFormatThroughOneChain) {
    const std::string text = mixed_text(40000);
    struct format_case {
        const char* name;
        std::string packed;
        fmt expect;
    };
    // Each entry must decode to the text twice. Most join two complete streams, which also tests
    // going on after the first one ends; zlib packs the doubled text as a single stream.
    const format_case cases[] = {
        {"gzip", io::gzip_compress(text) + io::gzip_compress(text), fmt::gzip},
        {"zlib", io::zlib_compress(text + text), fmt::zlib},
        {"bzip2", io::bzip2_compress(text) + io::bzip2_compress(text), fmt::bzip2},
        {"xz", io::lzma_compress(text) + io::lzma_compress(text), fmt::xz},
        {"zstd", io::zstd_compress(text) + io::zstd_compress(text), fmt::zstd},
        {"plain", text + text, fmt::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sizes 1 and 3 are smaller than the bzip2, xz and zstd magic numbers, so no single
        // bufferful is enough to tell those formats.
        for (std::size_t buffer : {std::size_t(1), std::size_t(3), std::size_t(4096)}) {
            SCOPED_TRACE(buffer);
            fmt found = fmt::none;
            EXPECT_EQ(read_all(c.packed, buffer, io::unknown_format::pass_through, &found), text + text);
            EXPECT_EQ(found, c.expect);
        }
        EXPECT_EQ(io::auto_decompress(c.packed), text + text);
    }
}

TEST(AutoDecompressor, ShortAndUnknownInput) {
    // "BZ", "\x1f" and the cut xz magic are beginnings of known formats. The filter cannot decide
    // on them until the input ends, and must then give back the bytes it held.
    for (const std::string s : {"", "a", "BZ", "\x1f", "hello",
                                "\xfd"
                                "7zX"}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(io::auto_decompress(s), s);
        EXPECT_EQ(read_all(s, 1, io::unknown_format::pass_through, nullptr), s);
        // In fail mode the empty input is refused as well.
        iostreams_test::expect_failure([&] { io::auto_decompress(s, io::unknown_format::fail); },
                                       "unknown compression format");
    }
    // A known magic number with damage behind it is that codec's failure.
    EXPECT_THROW(io::auto_decompress("BZh9junk"), io::bzip2_error);
    // The magic number alone is recognised as zstd, so the missing rest of the frame is a zstd
    // error, not an unknown format.
    EXPECT_THROW(io::auto_decompress(std::string("\x28\xb5\x2f\xfd", 4)), io::zstd_error);
}

TEST(AutoDecompressor, ReusedAfterClose) {
    const std::string text = mixed_text(1000);
    io::auto_decompressor d;
    // Neighbouring inputs differ in format, so a format or decoder kept over close would spoil the
    // next round.
    const std::string inputs[] = {io::zstd_compress(text), text, io::bzip2_compress(text)};
    for (const auto& in : inputs) {
        std::string out(4096, '\0');
        const char* src = in.data();
        char* dest = &out[0];
        // filter moves src and dest forward itself and returns true while it has more to do, so
        // the body is empty. The final true says that no input follows this range.
        while (d.filter(src, in.data() + in.size(), dest, &out[0] + out.size(), true)) {
        }
        EXPECT_EQ(std::string(&out[0], dest), text);
        // Makes the filter forget the finished input, so that the next one is detected afresh.
        d.close();
    }
}

// Every compressor takes flushes with nothing new buffered, and its stream
// reads back through auto_decompressor.
template <class Compressor>
void flushes_then_reads_back(const Compressor& c, fmt expect) {
    const std::string text = mixed_text(30000, 11);
    std::ostringstream sink;
    io::filtering_ostream out;
    out.push(c, 1000);
    out.push(sink);
    out.exceptions(std::ios::badbit);
    // Nothing has been written yet; the second of the two flushes further down also finds nothing
    // new.
    out.flush();
    out.write(text.data(), 20000);
    out.flush();
    out.flush();
    out.write(text.data() + 20000, 10000);
    // Closes the chain, which makes the compressor write the end of its stream. Only after this is
    // sink complete.
    out.reset();
    EXPECT_EQ(io::detect_compression_format(sink.str().data(), sink.str().size()), expect);
    // Fail mode, so that unrecognised output is an error rather than being passed through.
    EXPECT_EQ(io::auto_decompress(sink.str(), io::unknown_format::fail), text);
}

TEST(AutoDecompressor, EveryCompressorFlushesAndReadsBack) {
    {
        SCOPED_TRACE("zlib");
        flushes_then_reads_back(io::zlib_compressor(), fmt::zlib);
    }
    {
        SCOPED_TRACE("gzip");
        flushes_then_reads_back(io::gzip_compressor(), fmt::gzip);
    }
    {
        SCOPED_TRACE("bzip2");
        flushes_then_reads_back(io::bzip2_compressor(), fmt::bzip2);
    }
    {
        SCOPED_TRACE("xz");
        flushes_then_reads_back(io::lzma_compressor(io::lzma_params(1, 2)), fmt::xz);
    }
    {
        SCOPED_TRACE("zstd");
        flushes_then_reads_back(io::zstd_compressor(), fmt::zstd);
    }
}

class AutoToolTest : public iostreams_test::temp_dir_test {};

TEST_F(AutoToolTest, ReadsTheToolsFiles) {
    const std::string text = mixed_text(100000, 7);
    iostreams_test::write_file(path("t"), text);
    const std::pair<const char*, const char*> tools[] = {{"gzip", "gzip -c t > t.gz"},
                                                         {"bzip2", "bzip2 -c t > t.bz2"},
                                                         {"xz", "xz -c t > t.xz"},
                                                         {"zstd", "zstd -q -c t > t.zst"}};
    // Parallel to tools: the entry at an index is the file that command writes.
    const char* names[] = {"t.gz", "t.bz2", "t.xz", "t.zst"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(tools[i].first);
        // A missing tool skips just its own format; GTEST_SKIP would leave the whole test.
        if (!iostreams_test::have_tool(tools[i].first)) {
            std::printf("%s is not installed: skipped\n", tools[i].first);
            continue;
        }
        // The commands use relative names, hence the cd. An assertion, because without the file
        // the read below means nothing.
        ASSERT_EQ(iostreams_test::run_command("cd " + dir_ + " && " + tools[i].second), 0);
        EXPECT_EQ(iostreams_test::read_through(io::auto_decompressor(io::unknown_format::fail), path(names[i])), text);
    }
}

}  // namespace
