// zlib building blocks and filters: constants, result checks, the CRC over
// the uncompressed side, round trips, agreement with direct zlib calls.
#include <vantle/iostreams/apply_filter.hpp>
#include <vantle/iostreams/zlib.hpp>

#include "test_support.hpp"

#include <sys/mman.h>
#include <zlib.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

namespace io = vantle::iostreams;
namespace zl = vantle::iostreams::zlib;

namespace {

using iostreams_test::mixed_text;

// Each wrapper constant is compared with the macro from the included zlib.h, and the trace names
// the pair that has drifted apart.
TEST(ZlibConstants, EqualZlibsOwn) {
    struct constant_case {
        const char* name;
        int ours;
        int theirs;
    };
    const constant_case cases[] = {
        {"no_compression", zl::no_compression, Z_NO_COMPRESSION},
        {"best_speed", zl::best_speed, Z_BEST_SPEED},
        {"best_compression", zl::best_compression, Z_BEST_COMPRESSION},
        {"default_compression", zl::default_compression, Z_DEFAULT_COMPRESSION},
        {"deflated", zl::deflated, Z_DEFLATED},
        {"default_strategy", zl::default_strategy, Z_DEFAULT_STRATEGY},
        {"filtered", zl::filtered, Z_FILTERED},
        {"huffman_only", zl::huffman_only, Z_HUFFMAN_ONLY},
        {"okay", zl::okay, Z_OK},
        {"stream_end", zl::stream_end, Z_STREAM_END},
        {"stream_error", zl::stream_error, Z_STREAM_ERROR},
        {"data_error", zl::data_error, Z_DATA_ERROR},
        {"mem_error", zl::mem_error, Z_MEM_ERROR},
        {"buf_error", zl::buf_error, Z_BUF_ERROR},
        {"version_error", zl::version_error, Z_VERSION_ERROR},
        {"no_flush", zl::no_flush, Z_NO_FLUSH},
        {"sync_flush", zl::sync_flush, Z_SYNC_FLUSH},
        {"finish", zl::finish, Z_FINISH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.ours, c.theirs);
    }
}

// zlib_error::check sorts result codes three ways: success and end of stream return, a failed
// allocation becomes std::bad_alloc, and the other codes listed become a zlib_error. Z_NEED_DICT
// belongs to the last group although zlib gives it a positive value, so testing only for negative
// codes would not be enough.
TEST(ZlibError, CheckTable) {
    struct check_case {
        int code;
        enum { returns, throws_zlib_error, throws_bad_alloc } outcome;
    };
    const check_case cases[] = {
        {Z_OK, check_case::returns},
        {Z_STREAM_END, check_case::returns},
        {Z_NEED_DICT, check_case::throws_zlib_error},
        {Z_STREAM_ERROR, check_case::throws_zlib_error},
        {Z_DATA_ERROR, check_case::throws_zlib_error},
        {Z_BUF_ERROR, check_case::throws_zlib_error},
        {Z_VERSION_ERROR, check_case::throws_zlib_error},
        {Z_MEM_ERROR, check_case::throws_bad_alloc},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        try {
            io::zlib_error::check(c.code);
            // Reached only when check returned, so a code that had to throw is caught out here and
            // not passed over.
            EXPECT_EQ(c.outcome, check_case::returns);
        } catch (const io::zlib_error& e) {
            EXPECT_EQ(c.outcome, check_case::throws_zlib_error);
            // The exception carries zlib's own code unchanged, while the message and the
            // std::error_code are the same for every zlib_error.
            EXPECT_EQ(e.error(), c.code);
            EXPECT_EQ(iostreams_test::failure_message(e), "zlib error");
            EXPECT_EQ(e.code(), std::make_error_code(std::io_errc::stream));
            EXPECT_NE(dynamic_cast<const vantle::exception*>(&e), nullptr);
        } catch (const std::bad_alloc& e) {
            EXPECT_EQ(c.outcome, check_case::throws_bad_alloc);
            // The allocation failure must also be a vantle::exception, so it has to be thrown
            // wrapped and not as a plain std::bad_alloc.
            EXPECT_NE(dynamic_cast<const vantle::exception*>(&e), nullptr);
        }
    }
}

// Drives zlib_base by hand in the order its callers must keep: do_init, before with the two
// ranges, the zlib step, then after, which moves the caller's pointers. The flag given to after
// tells the direction, so the same CRC is expected whether the text is the input or the output.
TEST(ZlibBase, CrcIsOverTheUncompressedSide) {
    struct crc_case {
        std::string text;
        std::uint32_t crc;
    };
    // 0xCBF43926 is the well-known CRC-32 check value for "123456789". Empty text must leave the
    // CRC at 0 though the stream itself still has bytes.
    const crc_case cases[] = {{"abc", 0x352441C2u}, {"123456789", 0xCBF43926u}, {"", 0u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        io::zlib_params p;
        p.track_crc = true;
        io::detail::zlib_base comp;
        comp.do_init(p, true);
        char out[256];
        const char* src = c.text.data();
        char* dest = out;
        comp.before(src, src + c.text.size(), dest, out + sizeof out);
        // One call is enough because 256 bytes hold the whole packed form of at most nine
        // characters; with less room finish would have to be repeated.
        EXPECT_EQ(comp.xdeflate(zl::finish), Z_STREAM_END);
        comp.after(src, dest, true);
        EXPECT_EQ(src, c.text.data() + c.text.size());
        EXPECT_EQ(comp.crc(), c.crc);
        EXPECT_EQ(comp.total_in(), c.text.size());
        EXPECT_EQ(comp.total_out(), static_cast<std::uint64_t>(dest - out));

        io::detail::zlib_base dec;
        dec.do_init(p, false);
        char back[64];
        const char* s2 = out;
        char* d2 = back;
        // The input ends at dest, one past the last packed byte, and not at the end of the array,
        // whose remainder was never written.
        dec.before(s2, dest, d2, back + sizeof back);
        EXPECT_EQ(dec.xinflate(zl::no_flush), Z_STREAM_END);
        dec.after(s2, d2, false);
        EXPECT_EQ(std::string(back, d2), c.text);
        EXPECT_EQ(dec.crc(), c.crc);
        // The first argument repeats the direction given to do_init; the second is tried with both
        // values, once on each object.
        comp.reset(true, false);
        dec.reset(false, true);
    }
}

// Dropping a filter in the middle of a stream ends its zlib stream (the
// leak checker of the sanitizer build sees the difference).
TEST(ZlibBase, AbandonedStreamsAreReleased) {
    // 128 bytes of output cannot hold the packed form of 50000 bytes, so the compressor still has
    // work pending when it goes out of scope. The decompressor is stopped by the same small buffer
    // and sees only half its input.
    const std::string text = mixed_text(50000);
    const std::string packed = io::zlib_compress(text);
    io::zlib_compressor c(9);
    io::zlib_decompressor d;
    char out[128];
    const char* src = text.data();
    char* dest = out;
    c.filter(src, text.data() + text.size(), dest, out + sizeof out, false);
    const char* psrc = packed.data();
    dest = out;
    d.filter(psrc, packed.data() + packed.size() / 2, dest, out + sizeof out, false);
    io::detail::zlib_base b;
    b.do_init(io::zlib_params(), true);
    b.do_init(io::zlib_params(), false);  // a second init replaces the first stream
}

TEST(ZlibBase, BadParametersRaise) {
    io::detail::zlib_base b;
    try {
        // Memory level 0 lies outside zlib's range of 1 to 9, so the init call itself reports
        // Z_STREAM_ERROR.
        b.do_init(io::zlib_params(zl::default_compression, zl::deflated, 15, 0), true);
        ADD_FAILURE() << "memory level 0 accepted";
    } catch (const io::zlib_error& e) {
        EXPECT_EQ(e.error(), Z_STREAM_ERROR);
    }
    // A failed init must not leave the object believing that it holds a stream.
    EXPECT_FALSE(b.initialized());
}

// Ranges wider than zlib's 32-bit counters are fed in parts, not wrapped.
TEST(ZlibBase, RangesBeyondFourGigabytes) {
    const std::string text = mixed_text(1000);
    const std::string packed = io::zlib_compress(text);
    // Cut to 32 bits, the length 4294967312 becomes 16. Neither the 1000 bytes of text nor the
    // packed stream fits in that, so a wrapped counter would keep xinflate from reaching
    // Z_STREAM_END.
    const std::size_t huge = (std::size_t(1) << 32) + 16;  // wraps to 16
    // Pages of a private anonymous mapping get memory only when touched, and MAP_NORESERVE asks
    // for no swap to be set aside, so the test uses little more than the few pages it writes.
    void* mem =
        ::mmap(nullptr, huge + 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(mem, MAP_FAILED);
    char* big = static_cast<char*>(mem);

    // First the output range is the huge one. The result is compared before the next half copies
    // the packed data over the same memory.
    io::detail::zlib_base out_side;
    out_side.do_init(io::zlib_params(), false);
    const char* src = packed.data();
    char* dest = big;
    out_side.before(src, src + packed.size(), dest, big + huge);
    EXPECT_EQ(out_side.xinflate(zl::no_flush), Z_STREAM_END);
    out_side.after(src, dest, false);
    EXPECT_EQ(std::string(big, dest), text);

    // Now the input range is the huge one, with the real stream only at its start.
    std::memcpy(big, packed.data(), packed.size());
    io::detail::zlib_base in_side;
    in_side.do_init(io::zlib_params(), false);
    std::string back(2000, '\0');
    const char* s2 = big;
    char* d2 = &back[0];
    in_side.before(s2, big + huge, d2, &back[0] + back.size());
    EXPECT_EQ(in_side.xinflate(zl::no_flush), Z_STREAM_END);
    in_side.after(s2, d2, false);
    // Reading has to stop right after the stream's last byte, although the range goes on for more
    // than four gigabytes.
    EXPECT_EQ(s2, big + packed.size());
    back.resize(static_cast<std::size_t>(d2 - back.data()));
    EXPECT_EQ(back, text);
    ::munmap(mem, huge + 4096);
}

// Runs 4 levels, 3 window sizes and both framings, 24 combinations in all, each with its own
// trace.
TEST(ZlibFilters, RoundTripsAcrossParameters) {
    const std::string text = mixed_text(200000);
    const int levels[] = {0, 1, 6, 9};
    const int windows[] = {9, 12, 15};
    for (int level : levels) {
        for (int window : windows) {
            for (bool raw : {false, true}) {
                SCOPED_TRACE("level " + std::to_string(level) + " window " + std::to_string(window) +
                             (raw ? " raw" : ""));
                io::zlib_params p(level, zl::deflated, window);
                p.raw_deflate = raw;
                const std::string packed = io::zlib_compress(text, p);
                // Level 0 stores the data without compressing it, so only the higher levels can be
                // expected to halve the repetitive text.
                if (level > 0) {
                    EXPECT_LT(packed.size(), text.size() / 2);
                }
                // The low four bits of a zlib header's first byte give the method, 8 for deflate;
                // 0x78, for example, gives 8. Raw deflate has no such header to look at.
                if (!raw) {
                    EXPECT_EQ(static_cast<unsigned char>(packed[0]) & 0x0f, 8);  // the zlib wrapper
                }
                // The same parameters go to both sides, since a raw stream has no header to tell
                // the decompressor what it is.
                EXPECT_EQ(io::zlib_decompress(packed, p), text);
            }
        }
    }
    EXPECT_EQ(io::zlib_decompress(io::zlib_compress("")), "");
}

// The filter adds nothing of its own: its output is what zlib gives for the
// same parameters in one call.
TEST(ZlibFilters, OutputMatchesDirectZlib) {
    const std::string text = mixed_text(100000, 7);
    for (int level : {1, 6, 9}) {
        SCOPED_TRACE(level);
        // compressBound gives the worst-case size, so compress2 cannot run out of room. n goes in
        // as the capacity and comes back as the length used, to which the string is then cut.
        std::string direct(::compressBound(static_cast<uLong>(text.size())), '\0');
        uLongf n = static_cast<uLongf>(direct.size());
        ASSERT_EQ(::compress2(reinterpret_cast<Bytef*>(&direct[0]), &n, reinterpret_cast<const Bytef*>(text.data()),
                              static_cast<uLong>(text.size()), level),
                  Z_OK);
        direct.resize(n);
        EXPECT_EQ(io::zlib_compress(text, io::zlib_params(level)), direct);
        // Feeding the data in small pieces does not change it either.
        io::zlib_compressor c(level);
        std::string pieces;
        char buf[100];
        const char* src = text.data();
        const char* const end = src + text.size();
        bool more = true;
        while (more) {
            // Each call offers at most 777 bytes from wherever src has got to, and room for 100
            // bytes of output. The flush flag is set only once the piece reaches the end of the
            // text; set earlier it would finish the stream too soon. The loop then goes on until
            // the filter has nothing left to write.
            const char* piece_end = std::min(end, src + 777);
            char* d = buf;
            more = c.filter(src, piece_end, d, buf + sizeof buf, piece_end == end);
            pieces.append(buf, d);
        }
        EXPECT_EQ(pieces, direct);
    }
}

TEST(ZlibFilters, DamagedInputRaises) {
    const std::string packed = io::zlib_compress(mixed_text(5000));
    std::string bad_check = packed;
    // The last byte belongs to the Adler-32 trailer, so the deflate data stays intact and only the
    // final checksum comparison can notice the change.
    bad_check.back() ^= 1;
    // Input that merely stops early must be reported as a data error too, even when only two of
    // the four trailer bytes are gone. "hello, world" fails at the header: 'h' and 'e' make
    // 0x6865, or 26725, which is not a multiple of 31. Empty input is refused as well, because
    // even empty text packs to a stream with a header and trailer.
    const iostreams_test::damage_case<int> cases[] = {
        {"truncated", packed.substr(0, packed.size() / 2), Z_DATA_ERROR},
        {"no trailer", packed.substr(0, packed.size() - 2), Z_DATA_ERROR},
        {"corrupt", iostreams_test::flipped(packed, packed.size() / 2, 0x55), Z_DATA_ERROR},
        {"bad adler", bad_check, Z_DATA_ERROR},
        {"not zlib", "hello, world", Z_DATA_ERROR},
        {"empty", "", Z_DATA_ERROR},
    };
    iostreams_test::expect_refused<io::zlib_error>(cases, [](const std::string& s) { io::zlib_decompress(s); });
}

// One compressor and one decompressor serve both texts. close comes between the streams, so
// nothing of the first, such as its end state or checksum, may reach the second.
TEST(ZlibFilters, ReusableAfterClose) {
    io::zlib_compressor c;
    io::zlib_decompressor d;
    for (const char* text : {"first stream", "second, longer stream of text"}) {
        SCOPED_TRACE(text);
        const std::string packed = iostreams_test::drive(c, text);
        c.close();
        EXPECT_EQ(io::zlib_decompress(packed), text);
        EXPECT_EQ(iostreams_test::drive(d, packed), text);
        d.close();
    }
}

}  // namespace
