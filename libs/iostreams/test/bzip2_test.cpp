// bzip2 building blocks and filters: constants, result checks, the stream
// wrapper's end and check_end, round trips, damaged input, and
// interoperability with the bzip2 tool.
#include <vantle/iostreams/apply_filter.hpp>
#include <vantle/iostreams/bzip2.hpp>
#include <vantle/iostreams/filtering_stream.hpp>

#include "test_support.hpp"

#include <bzlib.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <sstream>
#include <string>

namespace io = vantle::iostreams;
namespace bz = vantle::iostreams::bzip2;
using iostreams_test::mixed_text;

namespace {

// Codes from libbzip2 are passed on as plain ints, so callers can compare them with these names
// only if the values match.
TEST(Bzip2Constants, EqualLibbzip2sOwn) {
    struct constant_case {
        const char* name;
        int ours;
        int theirs;
    };
    const constant_case cases[] = {
        {"ok", bz::ok, BZ_OK},
        {"run_ok", bz::run_ok, BZ_RUN_OK},
        {"flush_ok", bz::flush_ok, BZ_FLUSH_OK},
        {"finish_ok", bz::finish_ok, BZ_FINISH_OK},
        {"stream_end", bz::stream_end, BZ_STREAM_END},
        {"sequence_error", bz::sequence_error, BZ_SEQUENCE_ERROR},
        {"param_error", bz::param_error, BZ_PARAM_ERROR},
        {"mem_error", bz::mem_error, BZ_MEM_ERROR},
        {"data_error", bz::data_error, BZ_DATA_ERROR},
        {"data_error_magic", bz::data_error_magic, BZ_DATA_ERROR_MAGIC},
        {"io_error", bz::io_error, BZ_IO_ERROR},
        {"unexpected_eof", bz::unexpected_eof, BZ_UNEXPECTED_EOF},
        {"outbuff_full", bz::outbuff_full, BZ_OUTBUFF_FULL},
        {"config_error", bz::config_error, BZ_CONFIG_ERROR},
        {"run", bz::run, BZ_RUN},
        {"finish", bz::finish, BZ_FINISH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.ours, c.theirs);
    }
}

TEST(Bzip2Error, CheckTable) {
    // Runs from BZ_CONFIG_ERROR, -9, to one past BZ_STREAM_END, 4. The extra 5 shows that check
    // also refuses positive codes it does not know.
    for (int code = -9; code <= 5; ++code) {
        SCOPED_TRACE(code);
        if (code >= 0 && code <= 4) {
            EXPECT_NO_THROW(io::bzip2_error::check(code));
        } else if (code == BZ_MEM_ERROR) {
            // Running out of memory surfaces as the standard exception, not as a bzip2_error.
            EXPECT_THROW(io::bzip2_error::check(code), std::bad_alloc);
        } else {
            try {
                io::bzip2_error::check(code);
                // Reached only if check returned instead of throwing.
                ADD_FAILURE() << "returned";
            } catch (const io::bzip2_error& e) {
                EXPECT_EQ(e.error(), code);
            }
            iostreams_test::expect_failure([&] { io::bzip2_error::check(code); }, "bzip2 error");
        }
    }
}

TEST(Bzip2Base, EndIsIdempotentAndCheckEndSeesAnEmptyStep) {
    io::detail::bzip2_base b{io::bzip2_params(false)};
    // With no stream started, end returns 0 without calling libbzip2. The throwing form on the
    // next line passes that 0 through check.
    EXPECT_EQ(b.end(false, std::nothrow), 0);  // before do_init
    EXPECT_NO_THROW(b.end(false));
    b.do_init(false);
    EXPECT_TRUE(b.ready());
    char out[16];
    const char* none = "";
    b.before(none, none, out, out + sizeof out);
    // libbzip2 reports plain success for a step with no input, so the return code alone cannot
    // reveal a truncated stream. That is what check_end is for: no input left and neither pointer
    // moved.
    EXPECT_EQ(b.decompress(), BZ_OK);
    EXPECT_EQ(b.check_end(none, out), BZ_UNEXPECTED_EOF);
    const char* s = none;
    char* d = out;
    b.after(s, d);
    EXPECT_EQ(s, none);
    EXPECT_EQ(d, out);
    EXPECT_EQ(b.end(false, std::nothrow), BZ_OK);
    EXPECT_FALSE(b.ready());
    // The first end cleared the ready flag, so this one does not touch the state already freed.
    EXPECT_EQ(b.end(false, std::nothrow), 0);
}

TEST(Bzip2Base, CheckEndIsZeroOnceSomethingMoved) {
    const std::string packed = io::bzip2_compress("abc");
    io::detail::bzip2_base b{io::bzip2_params(false)};
    b.do_init(false);
    char out[16];
    const char* src = packed.data();
    // The four header bytes are consumed without producing output. The input is used up and the
    // output pointer has not moved, but next_in is now src + 4, so check_end returns 0.
    b.before(src, src + 4, out, out + sizeof out);  // the stream header only
    EXPECT_EQ(b.decompress(), BZ_OK);
    EXPECT_EQ(b.check_end(src, out), 0);
}

// The library's counts are 32-bit: ranges of 4 GiB and more go in parts
// instead of being cut to their low 32 bits (which makes 4 GiB + 1 one byte).
TEST(Bzip2Base, RangesOf4GiBAndMoreAreNotCutShort) {
    // 4294967297: cut to 32 bits it would be 1, while clamp makes it 4294967295.
    const std::size_t big = (std::size_t(1) << 32) + 1;
    // Anonymous memory without reservation: only pages actually touched take up RAM, so mapping
    // over 8 GiB in total is cheap.
    void* in_map = ::mmap(nullptr, big, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    void* out_map = ::mmap(nullptr, big, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (in_map == MAP_FAILED || out_map == MAP_FAILED)
        GTEST_SKIP() << "no room for 4 GiB of address space";
    const std::string text = mixed_text(10000);
    const std::string packed = io::bzip2_compress(text);
    char* in = static_cast<char*>(in_map);
    char* out = static_cast<char*>(out_map);
    std::memcpy(in, packed.data(), packed.size());

    io::detail::bzip2_base b{io::bzip2_params(false)};
    b.do_init(false);
    b.before(in, in + big, out, out + big);
    // Reaching the end in one call proves the count was not cut: a single input byte could not
    // complete the stream.
    EXPECT_EQ(b.decompress(), BZ_STREAM_END);
    const char* s = in;
    char* d = out;
    b.after(s, d);
    // The decoder stops right behind the stream and leaves the zero bytes that follow unread.
    EXPECT_EQ(s, in + packed.size());
    // An assertion, since the string below is built from this range and a wrong end could make it
    // huge.
    ASSERT_EQ(d, out + text.size());
    EXPECT_EQ(std::string(out, d), text);
    ::munmap(in_map, big);
    ::munmap(out_map, big);
}

TEST(Bzip2Filters, RoundTripsAtEveryBlockSize) {
    const std::string text = mixed_text(150000), empty;
    // Block size 1 means blocks of 100,000 bytes, fewer than the length asked of mixed_text, while
    // 9 means 900,000.
    for (int block : {1, 2, 5, 9}) {
        SCOPED_TRACE(block);
        // 0 selects libbzip2's default work factor, 30, and 250 is the largest it accepts.
        for (int work : {0, 1, 30, 250}) {
            SCOPED_TRACE(work);
            const std::string packed = io::bzip2_compress(text, io::bzip2_params(block, work));
            // The fourth byte of a bzip2 stream is its block size as a digit, so this shows that
            // the parameter reached the library.
            EXPECT_EQ(packed.substr(0, 4), "BZh" + std::to_string(block));
            EXPECT_EQ(io::bzip2_decompress(packed), text);
            EXPECT_EQ(io::bzip2_decompress(packed, true), text);  // the small decoder
        }
    }
    // Empty text still packs to a real stream with a header and an end mark, which is why it can
    // be read back.
    EXPECT_EQ(io::bzip2_decompress(io::bzip2_compress(empty)), empty);
}

TEST(Bzip2Filters, BadParametersRaiseParamError) {
    // 0 and 10 lie just outside the valid range of 1 to 9. libbzip2 refuses them when the stream
    // is set up, and the check in do_init throws the code.
    for (int block : {0, 10, -1}) {
        SCOPED_TRACE(block);
        try {
            io::bzip2_compress("x", io::bzip2_params(block));
            ADD_FAILURE() << "accepted";
        } catch (const io::bzip2_error& e) {
            EXPECT_EQ(e.error(), BZ_PARAM_ERROR);
        }
    }
}

// libbzip2 answers a BZ_RUN step that makes no progress with BZ_PARAM_ERROR. A flush that finds no
// new input must not turn that into a failure.
TEST(Bzip2Filters, FlushWithNothingBufferedIsNoError) {
    std::ostringstream sink;
    io::filtering_ostream out;
    out.push(io::bzip2_compressor());
    out.push(sink);
    // Lets an exception from the filter reach the test instead of only setting badbit.
    out.exceptions(std::ios::badbit);
    out.flush();  // nothing written yet
    out << "some text";
    out.flush();
    out.flush();  // all of it taken already
    out << " and more";
    out.reset();
    EXPECT_EQ(io::bzip2_decompress(sink.str()), "some text and more");
}

TEST(Bzip2Filters, ConcatenatedStreamsAndSmallBuffers) {
    const std::string a = mixed_text(50000, 2), b = mixed_text(77, 3);
    // The middle stream is empty: it adds no output, but it must neither end the decoding early
    // nor go uncounted.
    const std::string joined = io::bzip2_compress(a) + io::bzip2_compress("") + io::bzip2_compress(b, 1);
    EXPECT_EQ(io::bzip2_decompress(joined), a + b);
    for (std::size_t size : {std::size_t(1), std::size_t(7), std::size_t(4096)}) {
        SCOPED_TRACE(size);
        std::ostringstream sink;
        {
            // Destroying the chain at the end of this scope closes it and completes the stream in
            // sink, so the check must come after the scope.
            io::filtering_ostream out;
            out.push(io::bzip2_compressor(io::bzip2_params(1)), size);
            out.push(sink);
            out << a;
        }
        EXPECT_EQ(io::bzip2_decompress(sink.str()), a);
        std::istringstream source(joined);
        io::filtering_istream in;
        in.push(io::bzip2_decompressor(), size);
        in.push(source);
        std::ostringstream got;
        // Copies everything the chain yields until end of file.
        got << in.rdbuf();
        EXPECT_EQ(got.str(), a + b);
        // Three, because the empty stream in the middle counts too.
        EXPECT_EQ(in.component<io::bzip2_decompressor>(0)->streams(), 3u);
    }
}

TEST(Bzip2Filters, DamageIsReportedWithItsCode) {
    using iostreams_test::flipped;
    const std::string good = io::bzip2_compress(mixed_text(20000));
    // The offsets follow the format: bytes 0 to 2 are "BZh", 3 is the block size digit, 4 to 9
    // mark a block and 10 starts its checksum. The stream's checksum sits at the very end. Bytes
    // after a complete stream are taken as the start of another one, so junk there fails as a bad
    // magic number and a partial stream as an unexpected end.
    const iostreams_test::damage_case<int> cases[] = {
        {"empty", "", BZ_UNEXPECTED_EOF},
        {"header cut", good.substr(0, 3), BZ_UNEXPECTED_EOF},
        {"data cut", good.substr(0, good.size() / 2), BZ_UNEXPECTED_EOF},
        {"end cut", good.substr(0, good.size() - 2), BZ_UNEXPECTED_EOF},
        {"magic", flipped(good, 0, 1), BZ_DATA_ERROR_MAGIC},
        {"block size digit", flipped(good, 3, 0x40), BZ_DATA_ERROR_MAGIC},
        {"block crc", flipped(good, 10, 0x10), BZ_DATA_ERROR},
        {"stream crc", flipped(good, good.size() - 3, 0x10), BZ_DATA_ERROR},
        {"garbage after a stream", good + "junk", BZ_DATA_ERROR_MAGIC},
        {"second stream cut", good + good.substr(0, 30), BZ_UNEXPECTED_EOF},
    };
    iostreams_test::expect_refused<io::bzip2_error>(cases, [](const std::string& s) { io::bzip2_decompress(s); });
}

class Bzip2ToolTest : public iostreams_test::tool_test {
protected:
    Bzip2ToolTest() : tool_test("bzip2") {}
};

TEST_F(Bzip2ToolTest, Bzip2ReadsWhatTheCompressorWrites) {
    const std::string text = mixed_text(300000);
    // The smallest and the largest block size; each gets its own file, out1.bz2 and out9.bz2.
    for (int block : {1, 9}) {
        SCOPED_TRACE(block);
        const std::string file = path("out" + std::to_string(block) + ".bz2");
        iostreams_test::write_through(io::bzip2_compressor(io::bzip2_params(block)), file, text);
        expect_tool_decodes(file, text);
    }
}

TEST_F(Bzip2ToolTest, DecompressorReadsWhatBzip2Writes) {
    const std::string a = mixed_text(200000, 4), b = mixed_text(999, 5);
    iostreams_test::write_file(path("a"), a);
    iostreams_test::write_file(path("b"), b);
    // The two files are packed with different block sizes, so reading all.bz2 makes the decoder
    // take a new block size from each header. The && chain makes a failure in any step show up in
    // the exit status.
    ASSERT_EQ(iostreams_test::run_command("cd " + dir_ +
                                          " && bzip2 -1c a > a.bz2 && bzip2 -9c b > b.bz2 && "
                                          "cat a.bz2 b.bz2 a.bz2 > all.bz2"),
              0);
    // all.bz2 holds three streams in the order a, b, a, and must read as the three texts joined.
    const std::pair<const char*, std::string> cases[] = {{"a.bz2", a}, {"b.bz2", b}, {"all.bz2", a + b + a}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(iostreams_test::read_through(io::bzip2_decompressor(), path(c.first)), c.second);
    }
}

}  // namespace
