// gzip: the member header and footer parsers on hand-built RFC 1952 bytes,
// the gzip filters, and interoperability with the gzip tool.
#include <vantle/iostreams/apply_filter.hpp>
#include <vantle/iostreams/file_descriptor.hpp>
#include <vantle/iostreams/filtering_stream.hpp>
#include <vantle/iostreams/gzip.hpp>

#include "test_support.hpp"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace io = vantle::iostreams;
namespace gz = vantle::iostreams::gzip;
using bytes = std::vector<unsigned char>;

namespace {

// Checks gzip at three levels: parsers fed one byte at a time, the in-memory compress and
// decompress calls, and filters inside streams. Header inputs are built by appending bytes to ten
// fixed ones, so each case spells out just its optional fields. Longer texts come from a
// deterministic generator, so a failure repeats with the same data. The tool tests share a
// fixture, write their files first and then run shell commands on them.
bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 1F 8B 08, flags, mtime 0x12345678 little-endian, XFL 2, OS 3.
bytes fixed_header(unsigned char flags) {
    // The four time bytes all differ, so a parser that swaps or drops one cannot arrive at
    // 0x12345678. XFL and OS differ too, which shows up a reader that is one byte off.
    return {0x1f, 0x8b, 8, flags, 0x78, 0x56, 0x34, 0x12, 2, 3};
}

// The strings and flags are what the parser must report after the last byte of input; flags is the
// raw flag byte, reserved bits included.
struct header_case {
    const char* name;
    bytes input;
    std::string file_name;
    std::string comment;
    int flags;
};

TEST(GzipHeader, ParsesEveryOptionalField) {
    // Optional fields follow the fixed part in the order extra, name, comment, header CRC. The
    // extra field is counted, not terminated: in 3, 0, 'x', 0, 'y' the inner zero is data. Length
    // bytes 1, 1 mean 1 + 256 = 257, so a parser using one length byte would finish early.
    const header_case cases[] = {
        {"minimal", fixed_header(0), "", "", 0},
        {"text flag", fixed_header(0x01), "", "", 0x01},
        {"reserved bits ignored", fixed_header(0xe0), "", "", 0xe0},
        {"name and comment", fixed_header(0x18) + bytes{'a', 0, 'b', 0}, "a", "b", 0x18},
        {"empty name", fixed_header(0x08) + bytes{0}, "", "", 0x08},
        {"extra of 3 bytes", fixed_header(0x04) + bytes{3, 0, 'x', 0, 'y'}, "", "", 0x04},
        {"extra of 0 bytes, then name", fixed_header(0x0c) + bytes{0, 0, 'n', 0}, "n", "", 0x0c},
        {"extra of 0 bytes alone", fixed_header(0x04) + bytes{0, 0}, "", "", 0x04},
        {"extra length little-endian", fixed_header(0x04) + bytes{1, 1} + bytes(257, 0xaa), "", "", 0x04},
        {"header crc", fixed_header(0x02) + bytes{0xde, 0xad}, "", "", 0x02},
        {"everything",
         fixed_header(0x1f) + bytes{2, 0, 9, 9} + bytes{'f', '.', 'g', 'z', 0} + bytes{'h', 'i', 0} + bytes{1, 2},
         "f.gz", "hi", 0x1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        io::detail::gzip_header h;
        for (std::size_t i = 0; i < c.input.size(); ++i) {
            // Asking before each byte catches a header that ends too soon; the check after the
            // loop catches one that still waits for more.
            EXPECT_FALSE(h.done()) << "done before byte " << i;
            h.process(c.input[i]);
        }
        EXPECT_TRUE(h.done());
        EXPECT_EQ(h.file_name(), c.file_name);
        EXPECT_EQ(h.comment(), c.comment);
        EXPECT_EQ(h.flags(), c.flags);
        EXPECT_EQ(h.mtime(), 0x12345678u);
        EXPECT_EQ(h.os(), 3);
        // Bytes after the header leave it alone.
        h.process(0x1f);
        EXPECT_TRUE(h.done());
        EXPECT_EQ(h.file_name(), c.file_name);
        // After a reset the object expects the first magic byte again and holds nothing from the
        // last header, so it can parse another one.
        h.reset();
        EXPECT_FALSE(h.done());
        EXPECT_EQ(h.file_name(), "");
        EXPECT_EQ(h.comment(), "");
        EXPECT_EQ(h.mtime(), 0u);
        EXPECT_EQ(h.flags(), 0);
    }
}

// Each good prefix brings the parser to the byte under test. The bad byte must raise without being
// counted as consumed.
TEST(GzipHeader, BadBytesRaiseAndLeaveTheStateAlone) {
    struct bad_case {
        const char* name;
        bytes good_prefix;
        unsigned char bad;
        int code;
    };
    const bad_case cases[] = {
        {"first magic", {}, 0x1e, gz::wrong_magic},
        {"second magic", {0x1f}, 0x8c, gz::wrong_magic},
        {"method 7", {0x1f, 0x8b}, 7, gz::unsupported_method},
        {"method 0", {0x1f, 0x8b}, 0, gz::unsupported_method},
    };
    const bytes good = fixed_header(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        io::detail::gzip_header h;
        for (unsigned char b : c.good_prefix)
            h.process(b);
        try {
            h.process(c.bad);
            ADD_FAILURE() << "accepted";
        } catch (const io::gzip_error& e) {
            EXPECT_EQ(e.error(), c.code);
            // The parser itself refused the byte, so there is no zlib failure to pass on and the
            // zlib code stays Z_OK.
            EXPECT_EQ(e.zlib_error_code(), Z_OK);
            EXPECT_EQ(iostreams_test::failure_message(e), "gzip error");
            EXPECT_NE(dynamic_cast<const vantle::exception*>(&e), nullptr);
        }
        // The good byte is still expected where the bad one failed.
        for (std::size_t i = c.good_prefix.size(); i < good.size(); ++i)
            h.process(good[i]);
        // For "method 7" the prefix is two bytes, so feeding resumes at index 2 with the correct 8
        // and seven more bytes. Had the refused 7 been counted, the header would be out of step
        // here.
        EXPECT_TRUE(h.done());
    }
}

TEST(GzipFooter, CollectsCrcAndSize) {
    // Both numbers are little-endian: 26 39 F4 CB gives 0xCBF43926 and 09 00 00 80 gives
    // 0x80000009. The set top bit shows that the size is kept unsigned.
    const bytes f = {0x26, 0x39, 0xf4, 0xcb, 0x09, 0x00, 0x00, 0x80};
    io::detail::gzip_footer footer;
    for (unsigned char b : f) {
        EXPECT_FALSE(footer.done());
        footer.process(b);
    }
    EXPECT_TRUE(footer.done());
    EXPECT_EQ(footer.crc(), 0xCBF43926u);
    EXPECT_EQ(footer.uncompressed_size(), 0x80000009u);
    // A ninth byte must not shift into the finished values.
    footer.process(0xff);
    EXPECT_EQ(footer.crc(), 0xCBF43926u);
    footer.reset();
    EXPECT_FALSE(footer.done());
    EXPECT_EQ(footer.crc(), 0u);
    EXPECT_EQ(footer.uncompressed_size(), 0u);
}

std::string text_of(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; s.size() < n; ++i)
        s += "line " + std::to_string(i * 7919 % 1000) + " of the gzip test\n";
    s.resize(n);
    return s;
}

TEST(GzipFilters, HeaderCarriesNameCommentTimeAndFooterTheCrc) {
    // The CRC-32 of these nine digits is the well-known check value 0xCBF43926, so the expected
    // footer does not depend on the library's own arithmetic.
    const std::string text = "123456789";
    const std::string packed = io::gzip_compress(text, io::gzip_params(9, "name.txt", "a comment", 1700000000u));
    io::detail::gzip_header h;
    std::size_t i = 0;
    // at() throws if the header never completes, where plain indexing would run past the end of
    // the string.
    while (!h.done())
        h.process(static_cast<unsigned char>(packed.at(i++)));
    EXPECT_EQ(h.file_name(), "name.txt");
    EXPECT_EQ(h.comment(), "a comment");
    EXPECT_EQ(h.mtime(), 1700000000u);
    EXPECT_EQ(h.os(), gz::os_unix);
    EXPECT_EQ(static_cast<unsigned char>(packed[8]), 2);  // best compression
    io::detail::gzip_footer f;
    // With a single member the footer is the last eight bytes: CRC first, then size.
    for (std::size_t j = packed.size() - 8; j < packed.size(); ++j)
        f.process(static_cast<unsigned char>(packed[j]));
    EXPECT_EQ(f.crc(), 0xCBF43926u);
    EXPECT_EQ(f.uncompressed_size(), 9u);

    io::gzip_decompressor d;
    const char* src = packed.data();
    char out[64];
    char* dest = out;
    // All input is passed in one call with the final flag set, and 64 bytes are ample for nine
    // characters. A false return is expected once the member is finished; dest has then moved to
    // the end of the output.
    EXPECT_FALSE(d.filter(src, packed.data() + packed.size(), dest, out + sizeof out, true));
    EXPECT_EQ(std::string(out, dest), text);
    EXPECT_EQ(d.file_name(), "name.txt");
    EXPECT_EQ(d.comment(), "a comment");
    EXPECT_EQ(d.mtime(), 1700000000u);
    EXPECT_EQ(d.members(), 1u);
}

TEST(GzipFilters, RoundTripsAndConcatenatedMembers) {
    const std::string a = text_of(100000), b = text_of(33), empty;
    for (int level : {0, 1, 6, 9}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(io::gzip_decompress(io::gzip_compress(a, level)), a);
    }
    // The empty member in the middle has a header and footer but yields no text; the decoder must
    // go on to the third one.
    const std::string joined = io::gzip_compress(a) + io::gzip_compress(empty) + io::gzip_compress(b, 1);
    EXPECT_EQ(io::gzip_decompress(joined), a + b);
}

TEST(GzipFilters, DamageIsReportedWithItsCode) {
    using iostreams_test::flipped;
    const std::string good = io::gzip_compress(text_of(5000));
    // Offsets count from the ends: the CRC starts 8 bytes before the end, the size 4 before it.
    // Twelve bytes of a second member hold its whole ten-byte header and two data bytes, so the
    // cut counts as a missing footer, not a bad header. Empty input is an error, not an empty
    // text.
    const iostreams_test::damage_case<int> cases[] = {
        {"empty", "", gz::bad_header},
        {"header cut", good.substr(0, 5), gz::bad_header},
        {"data cut", good.substr(0, good.size() / 2), gz::bad_footer},
        {"footer cut", good.substr(0, good.size() - 3), gz::bad_footer},
        {"crc", flipped(good, good.size() - 8, 1), gz::bad_crc},
        {"length", flipped(good, good.size() - 4, 1), gz::bad_length},
        {"magic", flipped(good, 0, 1), gz::wrong_magic},
        {"method", flipped(good, 2, 1), gz::unsupported_method},
        {"garbage after a member", good + "junk", gz::wrong_magic},
        {"second member cut", good + good.substr(0, 12), gz::bad_footer},
    };
    iostreams_test::expect_refused<io::gzip_error>(cases, [](const std::string& s) { io::gzip_decompress(s); });
    // Corrupt deflate data is a zlib failure inside gzip.
    std::string bad_block = good;
    // Index 10 is the first deflate byte after the ten-byte header, and its low three bits hold
    // the final-block flag and the block type.
    bad_block[10] = static_cast<char>(0xff);  // reserved block type 3
    try {
        io::gzip_decompress(bad_block);
        ADD_FAILURE() << "accepted";
    } catch (const io::gzip_error& e) {
        EXPECT_EQ(e.error(), gz::zlib_error);
        EXPECT_EQ(e.zlib_error_code(), Z_DATA_ERROR);
    }
}

// The gzip tool is the oracle in both directions.
class GzipToolTest : public iostreams_test::tool_test {
protected:
    GzipToolTest() : tool_test("gzip") {}
    // Returns the status from std::system. The commands are joined by &&, so 0 means that each
    // step succeeded.
    int run(const std::string& cmd) { return std::system(cmd.c_str()); }
};

TEST_F(GzipToolTest, GzipReadsWhatTheCompressorWrites) {
    const std::string text = text_of(300000);
    const std::string gzfile = path("out.gz");
    iostreams_test::write_through(io::gzip_compressor(io::gzip_params(6, "orig.txt", "", 1234567890u)), gzfile, text);
    // Must come before gzip -dN, which removes out.gz once it has unpacked it.
    expect_tool_decodes(gzfile, text);
    // gzip -N restores the stored name.
    ASSERT_EQ(run("cd " + dir_ + " && gzip -dN out.gz"), 0);
    EXPECT_EQ(iostreams_test::read_file(path("orig.txt")), text);
}

TEST_F(GzipToolTest, DecompressorReadsWhatGzipWrites) {
    const std::string text = text_of(200000), more = text_of(999);
    iostreams_test::write_file(path("a.txt"), text);
    iostreams_test::write_file(path("b.txt"), more);
    // touch fixes the time so that the expected value is known. gzip stores the name and time of
    // a.txt; -n leaves both out, hence the empty name and zero time for b.gz.
    ASSERT_EQ(run("cd " + dir_ + " && touch -d @1600000000 a.txt && gzip -c a.txt > a.gz && gzip -nc b.txt > b.gz"), 0);
    ASSERT_EQ(run("cd " + dir_ + " && cat a.gz b.gz a.gz > all.gz"), 0);
    struct tool_case {
        const char* file;
        std::string expect;
        std::string name;  // of the last member
        std::uint32_t mtime;
        std::size_t members;
    };
    const tool_case cases[] = {
        {"a.gz", text, "a.txt", 1600000000u, 1},
        {"b.gz", more, "", 0u, 1},
        {"all.gz", text + more + text, "a.txt", 1600000000u, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        io::filtering_istream in;
        in.push(io::gzip_decompressor());
        in.push(io::file_descriptor_source(path(c.file)));
        in.exceptions(std::ios::badbit);
        std::ostringstream got;
        got << in.rdbuf();
        EXPECT_EQ(got.str(), c.expect);
        // The filter was pushed as a temporary, so its header values can be read only from the
        // chain's own component, index 0 being the first one pushed. They are asked for after the
        // whole input has been read, when all members are counted.
        const io::gzip_decompressor* d = in.component<io::gzip_decompressor>(0);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->file_name(), c.name);
        EXPECT_EQ(d->mtime(), c.mtime);
        EXPECT_EQ(d->members(), c.members);
    }
}

}  // namespace
