// zstd building blocks and filters: constants, the error's message, the
// end-of-frame protocol with small output buffers, truncation, damaged
// input, and interoperability with the zstd tool.
#include <vantle/iostreams/apply_filter.hpp>
#include <vantle/iostreams/filtering_stream.hpp>
#include <vantle/iostreams/zstd.hpp>

#include "test_support.hpp"

#include <zstd.h>
#include <zstd_errors.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace io = vantle::iostreams;
namespace zs = vantle::iostreams::zstd;
using iostreams_test::mixed_text;

namespace {

// zstd returns an error as the negated enum value in a size_t, so error k appears as the type's
// maximum minus k plus 1. Input that ends too early is expected to raise this code.
const std::size_t truncated_code = static_cast<std::size_t>(-static_cast<int>(ZSTD_error_srcSize_wrong));

// The frames of a zstd stream, counted by their sizes; -1 when one is bad.
int frame_count(const std::string& s) {
    // Hops from frame to frame by their packed length. The walk must land exactly on the end of
    // the string, so a count of 1 also shows that nothing follows the frame. An empty string
    // counts 0 frames.
    int n = 0;
    std::size_t at = 0;
    while (at < s.size()) {
        const std::size_t len = ZSTD_findFrameCompressedSize(s.data() + at, s.size() - at);
        // Tested before len is used, since an error is a huge size_t that would throw the offset
        // far off.
        if (ZSTD_isError(len))
            return -1;
        at += len;
        ++n;
    }
    return n;
}

// Results and actions share numbers: okay and finish are both 0, stream_end and flush both 1. The
// value alone does not tell which kind is meant.
TEST(ZstdConstants, Values) {
    EXPECT_EQ(zs::best_speed, 1);
    EXPECT_EQ(zs::default_compression, 3);
    EXPECT_EQ(zs::best_compression, 19);
    EXPECT_EQ(zs::okay, 0);
    EXPECT_EQ(zs::stream_end, 1);
    EXPECT_EQ(zs::finish, 0);
    EXPECT_EQ(zs::flush, 1);
    EXPECT_EQ(zs::run, 2);
}

TEST(ZstdError, MessageIsTheLibrarysNameForTheCode) {
    EXPECT_NO_THROW(io::zstd_error::check(0));
    // Many zstd calls return a plain size or a hint on success, so a nonzero result such as 12345
    // must pass; only values in the error range at the top of size_t may throw.
    EXPECT_NO_THROW(io::zstd_error::check(12345));
    // A failed allocation is among these codes and stays a zstd_error, unlike with zlib, where it
    // becomes std::bad_alloc.
    for (ZSTD_ErrorCode code :
         {ZSTD_error_GENERIC, ZSTD_error_corruption_detected, ZSTD_error_srcSize_wrong, ZSTD_error_memory_allocation}) {
        SCOPED_TRACE(code);
        const std::size_t r = static_cast<std::size_t>(-static_cast<int>(code));
        try {
            io::zstd_error::check(r);
            ADD_FAILURE() << "returned";
        } catch (const io::zstd_error& e) {
            EXPECT_EQ(e.error(), r);
        }
        // The call is made a second time to check it as the wrapped stream failure, with zstd's
        // own error name as the exact message.
        iostreams_test::expect_failure([&] { io::zstd_error::check(r); }, ZSTD_getErrorName(r));
    }
}

// Drives zstd_base to the end of a frame with `room` bytes of output a step.
std::string finish_in_steps(const std::string& text, std::size_t room, std::size_t& steps) {
    io::detail::zstd_base b;
    b.do_init(io::zstd_params(3), true);
    std::string out;
    std::string buf(room, '\0');
    const char* src = text.data();
    const char* const end = src + text.size();
    steps = 0;
    for (;;) {
        // Every step starts again at the front of buf, while src keeps the position that after
        // gave it, so input left over from one step is offered in the next.
        char* dest = &buf[0];
        b.before(src, end, dest, dest + room);
        const int r = b.deflate(zs::finish);
        b.after(src, dest);
        out.append(buf.data(), static_cast<std::size_t>(dest - buf.data()));
        // steps counts only the calls that did not finish, because ++steps is skipped once r is
        // stream_end; a frame completed in one call leaves it at 0. The cap turns an endless loop
        // into a failed check.
        if (r == zs::stream_end || ++steps > 200000)
            break;
    }
    // Once finished, a finish step without input returns stream_end at once.
    char* dest = &buf[0];
    // Asking twice more must neither open a second frame nor write a byte, which the unmoved dest
    // confirms below.
    b.before(end, end, dest, dest + room);
    EXPECT_EQ(b.deflate(zs::finish), zs::stream_end);
    EXPECT_EQ(b.deflate(zs::finish), zs::stream_end);
    const char* s = end;
    b.after(s, dest);
    EXPECT_EQ(dest, &buf[0]);
    return out;
}

TEST(ZstdBase, FinishingWithSmallOutputEndsOneFrame) {
    const std::string text = mixed_text(100000);
    // The sizes run from a single byte a step to 1 MiB, which takes the whole frame of this
    // 100000-byte text at once.
    for (std::size_t room : {std::size_t(1), std::size_t(7), std::size_t(100), std::size_t(1) << 20}) {
        SCOPED_TRACE(room);
        std::size_t steps = 0;
        const std::string packed = finish_in_steps(text, room, steps);
        // With one byte of room, a frame of n bytes may take about n steps. The bound allows two
        // more, so steps that write nothing cannot pile up.
        EXPECT_LE(steps, packed.size() + 2);
        EXPECT_EQ(frame_count(packed), 1);
        EXPECT_EQ(io::zstd_decompress(packed), text);
    }
    std::size_t steps = 0;
    // With empty text src equals end from the start, yet a complete frame must still come out.
    const std::string empty = finish_in_steps("", 7, steps);
    EXPECT_EQ(frame_count(empty), 1);
    EXPECT_EQ(io::zstd_decompress(empty), "");
}

// The flush is repeated with 64 bytes of room until it reports stream_end, which may come only
// when all the input is taken and everything held back has been written.
TEST(ZstdBase, FlushTakesAllInputFirst) {
    const std::string text = mixed_text(50000);
    io::detail::zstd_base b;
    b.do_init(io::zstd_params(1), true);
    std::string out, buf(64, '\0');
    const char* src = text.data();
    const char* const end = src + text.size();
    int r;
    do {
        char* dest = &buf[0];
        b.before(src, end, dest, dest + buf.size());
        r = b.deflate(zs::flush);
        b.after(src, dest);
        out.append(buf.data(), static_cast<std::size_t>(dest - buf.data()));
    } while (r != zs::stream_end);
    EXPECT_EQ(src, end);
    // Everything so far decodes, though the frame is still open.
    std::string got(text.size(), '\0');
    ZSTD_DStream* d = ZSTD_createDStream();
    ZSTD_initDStream(d);
    ZSTD_inBuffer in{out.data(), out.size(), 0};
    ZSTD_outBuffer o{&got[0], got.size(), 0};
    // zstd returns 0 here only when a frame is complete, so a nonzero result fits a frame still
    // open. An error would be nonzero too; the comparison of the decoded bytes below rules that
    // out.
    EXPECT_NE(ZSTD_decompressStream(d, &o, &in), 0u);
    ZSTD_freeDStream(d);
    EXPECT_EQ(got.substr(0, o.pos), text);
}

TEST(ZstdFilters, RoundTripsAtLevels) {
    const std::string text = mixed_text(60000), empty;
    for (std::uint32_t level : {1u, 3u, 9u, 19u}) {
        SCOPED_TRACE(level);
        const std::string packed = io::zstd_compress(text, io::zstd_params(level));
        // One call must give one frame at every level, from the fastest, 1, to 19, the wrapper's
        // best_compression.
        EXPECT_EQ(frame_count(packed), 1);
        EXPECT_EQ(io::zstd_decompress(packed), text);
    }
    EXPECT_EQ(io::zstd_decompress(io::zstd_compress(empty)), empty);
}

TEST(ZstdFilters, StreamsWithSmallBuffersMakeOneFrame) {
    const std::string a = mixed_text(70000, 2);
    for (std::size_t size : {std::size_t(1), std::size_t(7), std::size_t(100), std::size_t(1) << 16}) {
        SCOPED_TRACE(size);
        std::ostringstream sink;
        {
            // The inner block destroys the stream, and that is what completes the frame in sink,
            // so sink may be read only after it. The explicit flush before it must push data out
            // without ending the frame, or the count would be 2.
            io::filtering_ostream out;
            out.push(io::zstd_compressor(io::zstd_params(5)), size);
            out.push(sink);
            out << a;
            out.flush();
        }
        EXPECT_EQ(frame_count(sink.str()), 1);
        // Two copies in a row make a stream of two frames, and the decompressor has to carry on
        // past the end of the first to give the text twice.
        std::istringstream source(sink.str() + sink.str());
        io::filtering_istream in;
        in.push(io::zstd_decompressor(), size);
        in.push(source);
        in.exceptions(std::ios::badbit);
        std::ostringstream got;
        got << in.rdbuf();
        EXPECT_EQ(got.str(), a + a);
    }
}

// Assigned after it has run, a compressor takes the other's level, as a
// copy does.
TEST(ZstdFilters, AssignedAfterUseTakesTheOthersLevel) {
    const std::string text = mixed_text(60000);
    io::zstd_compressor best(io::zstd_params(19)), fast(io::zstd_params(1));
    const std::string want = iostreams_test::drive(best, text);
    best.close();
    // Guards the test itself: if both levels gave the same bytes, the comparison after the
    // assignment would prove nothing.
    ASSERT_NE(iostreams_test::drive(fast, text), want);  // the levels differ on this text
    fast.close();
    // fast is closed before it is assigned and then driven again, so its next output is a new
    // frame, which must match the one made at level 19.
    fast = best;
    EXPECT_EQ(iostreams_test::drive(fast, text), want);
    io::zstd_decompressor d, other;
    EXPECT_EQ(iostreams_test::drive(d, want), text);
    d.close();
    // The same for a decompressor that has already run: after the assignment it must still decode
    // a whole stream.
    d = other;
    EXPECT_EQ(iostreams_test::drive(d, want), text);
}

TEST(ZstdFilters, TruncationAndDamageAreReported) {
    using iostreams_test::flipped;
    // Cuts are made inside the four-byte magic number, in the data, before the last byte and in a
    // second frame, where the good first frame must not hide the loss. The flipped byte 4 is the
    // frame header's descriptor, just after the magic number.
    const std::string good = io::zstd_compress(mixed_text(20000));
    // Code 0: any zstd_error.
    const iostreams_test::damage_case<std::size_t> cases[] = {
        {"empty", "", truncated_code},
        {"header cut", good.substr(0, 3), truncated_code},
        {"data cut", good.substr(0, good.size() / 2), truncated_code},
        {"last byte cut", good.substr(0, good.size() - 1), truncated_code},
        {"second frame cut", good + good.substr(0, 20), truncated_code},
        {"magic", flipped(good, 0, 1), static_cast<std::size_t>(-static_cast<int>(ZSTD_error_prefix_unknown))},
        {"reserved header bit", flipped(good, 4, 0x08), 0},
        {"garbage after a frame", good + "junk", 0},
    };
    iostreams_test::expect_refused<io::zstd_error>(cases, [](const std::string& s) { io::zstd_decompress(s); });
    // Through a stream the same, with the stream's exceptions on.
    std::istringstream source(good.substr(0, good.size() - 1));
    io::filtering_istream in;
    in.push(io::zstd_decompressor());
    in.push(source);
    in.exceptions(std::ios::badbit);
    std::string line;
    // std::getline catches what the buffer throws and sets badbit; since badbit is in the
    // exception mask, it rethrows the original zstd_error. Without the mask the loop would end as
    // if the data were complete.
    EXPECT_THROW(while (std::getline(in, line)){}, io::zstd_error);
}

class ZstdToolTest : public iostreams_test::tool_test {
protected:
    // TEST_F needs a default constructor, so the tool's name is fixed here; SetUp in the base
    // skips the test when that tool does not run.
    ZstdToolTest() : tool_test("zstd") {}
};

TEST_F(ZstdToolTest, ZstdReadsWhatTheCompressorWrites) {
    const std::string text = mixed_text(500000);
    for (std::uint32_t level : {1u, 19u}) {
        SCOPED_TRACE(level);
        const std::string file = path("out" + std::to_string(level) + ".zst");
        // A 100-byte filter buffer makes the frame come out in many small writes. The stream is
        // destroyed before write_through returns, so the file is finished when the tool opens it.
        iostreams_test::write_through(io::zstd_compressor(io::zstd_params(level)), file, text, 100);
        // The options are joined straight onto the tool's name, hence the leading space.
        expect_tool_decodes(file, text, " -q");
    }
}

TEST_F(ZstdToolTest, DecompressorReadsWhatZstdWrites) {
    const std::string a = mixed_text(300000, 4), b = mixed_text(999, 5);
    iostreams_test::write_file(path("a"), a);
    iostreams_test::write_file(path("b"), b);
    // The commands are chained with &&, so a result of 0 means that every file was made. They
    // cover level 1, level 19 without a checksum, and two worker threads with a 24-bit
    // long-distance window. all.zst joins the three frames, so it must decode to a, b and a again.
    ASSERT_EQ(iostreams_test::run_command("cd " + dir_ +
                                          " && zstd -q -1c a > a.zst && zstd -q -19c --no-check b > b.zst"
                                          " && zstd -q -3c -T2 --long=24 a > c.zst && cat a.zst b.zst c.zst > all.zst"),
              0);
    const std::pair<const char*, std::string> cases[] = {
        {"a.zst", a}, {"b.zst", b}, {"c.zst", a}, {"all.zst", a + b + a}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(iostreams_test::read_through(io::zstd_decompressor(), path(c.first)), c.second);
    }
}

}  // namespace
