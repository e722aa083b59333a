// xz building blocks and filters: constants, result checks, presets and
// threads, the decoder's memory limit, damaged input, the worker threads'
// end, and interoperability with the xz tool.
#include <vantle/iostreams/apply_filter.hpp>
#include <vantle/iostreams/filtering_stream.hpp>
#include <vantle/iostreams/lzma.hpp>

#include "test_support.hpp"

#include <dirent.h>
#include <lzma.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <new>
#include <sstream>
#include <string>
#include <thread>

namespace io = vantle::iostreams;
namespace lz = vantle::iostreams::lzma;
using iostreams_test::mixed_text;

namespace {

// Holds the xz layer against liblzma itself: constants and error codes by value, encoder output by
// its header bytes, and refused input by the code that liblzma gives. Round trips run through the
// one-call functions, through filter chains, and through a compressor driven by hand while its
// worker threads are counted. The memory-limit test edits a real stream and repairs its checksum,
// so that the limit alone can refuse it. The last tests exchange files with the xz tool in both
// directions.
TEST(LzmaConstants, EqualLiblzmasOwn) {
    struct constant_case {
        const char* name;
        int ours;
        int theirs;
    };
    // The first four are preset numbers written out. The default here is 2, lower than liblzma's
    // own LZMA_PRESET_DEFAULT of 6.
    const constant_case cases[] = {
        {"no_compression", lz::no_compression, 0},
        {"best_speed", lz::best_speed, 1},
        {"default_compression", lz::default_compression, 2},
        {"best_compression", lz::best_compression, 9},
        {"okay", lz::okay, LZMA_OK},
        {"stream_end", lz::stream_end, LZMA_STREAM_END},
        {"unsupported_check", lz::unsupported_check, LZMA_UNSUPPORTED_CHECK},
        {"mem_error", lz::mem_error, LZMA_MEM_ERROR},
        {"memlimit_error", lz::memlimit_error, LZMA_MEMLIMIT_ERROR},
        {"format_error", lz::format_error, LZMA_FORMAT_ERROR},
        {"options_error", lz::options_error, LZMA_OPTIONS_ERROR},
        {"data_error", lz::data_error, LZMA_DATA_ERROR},
        {"buf_error", lz::buf_error, LZMA_BUF_ERROR},
        {"prog_error", lz::prog_error, LZMA_PROG_ERROR},
        {"run", lz::run, LZMA_RUN},
        {"sync_flush", lz::sync_flush, LZMA_SYNC_FLUSH},
        {"full_flush", lz::full_flush, LZMA_FULL_FLUSH},
        {"finish", lz::finish, LZMA_FINISH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.ours, c.theirs);
    }
    // This flag is the top bit of a 32-bit unsigned value and does not fit the table's int
    // columns, so it is compared on its own.
    EXPECT_EQ(lz::preset_extreme, LZMA_PRESET_EXTREME);
}

TEST(LzmaError, CheckTable) {
    // Codes 0 and 1, okay and stream end, are normal results and must pass. Running out of memory
    // becomes std::bad_alloc; the other codes up to LZMA_PROG_ERROR, 11, become lzma_error
    // carrying the same number.
    for (int code = 0; code <= 11; ++code) {
        SCOPED_TRACE(code);
        if (code <= 1) {
            EXPECT_NO_THROW(io::lzma_error::check(code));
        } else if (code == LZMA_MEM_ERROR) {
            EXPECT_THROW(io::lzma_error::check(code), std::bad_alloc);
        } else {
            try {
                io::lzma_error::check(code);
                ADD_FAILURE() << "returned";
            } catch (const io::lzma_error& e) {
                EXPECT_EQ(e.error(), code);
            }
            iostreams_test::expect_failure([&] { io::lzma_error::check(code); }, "lzma error");
        }
    }
}

TEST(LzmaBase, DefaultsAndThreadCountFromTheLibrary) {
    io::detail::lzma_base b;
    EXPECT_EQ(b.level(), 2u);
    EXPECT_EQ(b.threads(), 1u);
    EXPECT_FALSE(b.initialized());
    // A thread count of 0 asks for one thread per processor. liblzma reports 0 processors when it
    // cannot tell, and the base must then settle on 1.
    b.do_init(io::lzma_params(1, 0), true);
    EXPECT_TRUE(b.initialized());
    EXPECT_EQ(b.level(), 1u);
    const std::uint32_t cpus = lzma_cputhreads();
    EXPECT_EQ(b.threads(), cpus == 0 ? 1u : cpus);
    // The second argument decides whether the stream is started again after being ended. No
    // parameters are passed here, so the restart relies on those the object kept from do_init.
    b.reset(true, false);
    EXPECT_FALSE(b.initialized());
    b.reset(true, true);
    EXPECT_TRUE(b.initialized());
}

TEST(LzmaFilters, RoundTripsAtPresets) {
    const std::string text = mixed_text(100000), empty;
    const std::uint32_t presets[] = {0, 1, 2, 3 | lz::preset_extreme, 6};
    for (std::uint32_t preset : presets) {
        SCOPED_TRACE(preset);
        const std::string packed = io::lzma_compress(text, io::lzma_params(preset));
        // The magic contains a zero byte, so the length 6 is given explicitly. The literal is
        // split because "\xfd7" would be read as one longer hex escape.
        EXPECT_EQ(packed.substr(0, 6), std::string("\xfd"
                                                   "7zXZ\0",
                                                   6));
        // The low four bits of this byte name the integrity check.
        EXPECT_EQ(static_cast<unsigned char>(packed[7]), LZMA_CHECK_CRC32);  // stream flags
        EXPECT_EQ(io::lzma_decompress(packed), text);
    }
    EXPECT_EQ(io::lzma_decompress(io::lzma_compress(empty)), empty);
    try {
        // Presets run from 0 to 9, so 10 must be refused as a bad option, not clamped.
        io::lzma_compress(text, io::lzma_params(10));
        ADD_FAILURE() << "accepted preset 10";
    } catch (const io::lzma_error& e) {
        EXPECT_EQ(e.error(), LZMA_OPTIONS_ERROR);
    }
}

// Counts the entries of /proc/self/task, one per thread, leaving out "." and "..". It returns 0 if
// the directory cannot be opened.
std::size_t thread_count() {
    std::size_t n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(d))
            n += e->d_name[0] != '.';
        ::closedir(d);
    }
    return n;
}

// Several blocks of the threaded encoder (3 MiB blocks at preset 0), read
// back in small steps.
TEST(LzmaFilters, ThreadedEncoderRoundTripsAndItsThreadsEnd) {
    // 5 MiB in 3 MiB blocks makes two: a full one and one of 2 MiB.
    const std::string text = mixed_text(std::size_t(5) << 20, 9);
    // The baseline is taken before a compressor exists, so threads already running in the test
    // program do not count as workers.
    const std::size_t before = thread_count();
    std::ostringstream sink;
    {
        // The inner scope destroys the stream, which finishes the xz data before sink is read.
        io::filtering_ostream out;
        out.push(io::lzma_compressor(io::lzma_params(0, 4)));
        out.push(sink);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    std::istringstream source(sink.str());
    io::filtering_istream in;
    in.push(io::lzma_decompressor(), 1000);
    in.push(source);
    std::ostringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), text);

    // A compressor dropped mid-stream stops its workers.
    {
        io::lzma_compressor c(io::lzma_params(0, 3));
        std::string buf(1 << 16, '\0');
        const char* src = text.data();
        char* dest = &buf[0];
        // Output is thrown away by rewinding dest on each turn; only the progress of src matters.
        // The flush flag stays false, so the stream is never finished and the workers are still
        // alive at the count below.
        while (src != text.data() + text.size()) {
            dest = &buf[0];
            c.filter(src, text.data() + text.size(), dest, &buf[0] + buf.size(), false);
        }
        EXPECT_GT(thread_count(), before);
    }
    // A joined thread leaves the task list a moment after its join returns
    // (the kernel wakes the joiner before it reaps the thread), so allow a
    // little time; a worker that is never stopped stays listed.
    for (int i = 0; i < 500 && thread_count() != before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait above makes at most 500 rounds of 10 ms, about 5 seconds, and stops as soon as the
    // count is back.
    EXPECT_EQ(thread_count(), before);
}

// Patches the dictionary size of the first block's LZMA2 filter, as a
// stream written with a larger dictionary would carry it.
std::string with_dictionary_code(std::string xz, unsigned char code) {
    std::size_t at = 12;  // after the stream header
    // The size byte stores the length in units of four, less one: a stored 2 means (2 + 1) * 4 =
    // 12 bytes.
    const std::size_t header_size = (static_cast<unsigned char>(xz[at]) + 1u) * 4u;
    const unsigned char flags = static_cast<unsigned char>(xz[at + 1]);
    std::size_t p = at + 2;
    // These integers carry seven bits per byte, and a set high bit means that another byte
    // follows. The post-increment leaves p just past the last byte.
    auto skip_varint = [&] {
        while (static_cast<unsigned char>(xz[p++]) & 0x80) {
        }
    };
    // Bits 0x40 and 0x80 announce the optional compressed and uncompressed sizes, in that order.
    // Both must be stepped over to reach the filter's id.
    if (flags & 0x40)
        skip_varint();
    if (flags & 0x80)
        skip_varint();
    EXPECT_EQ(static_cast<unsigned char>(xz[p]), 0x21);   // LZMA2
    EXPECT_EQ(static_cast<unsigned char>(xz[p + 1]), 1);  // one property byte
    xz[p + 2] = static_cast<char>(code);
    // The header's last four bytes are its CRC over everything before them, stored little-endian.
    // Without the new value the decoder would report damaged data before it came to the dictionary
    // size.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(xz.data() + at), static_cast<uInt>(header_size - 4));
    for (int i = 0; i < 4; ++i)
        xz[at + header_size - 4 + i] = static_cast<char>(crc >> (8 * i));
    return xz;
}

TEST(LzmaFilters, DecoderStaysUnderItsMemoryLimit) {
    const std::string text = mixed_text(5000);
    const std::string packed = io::lzma_compress(text, io::lzma_params(1));
    // Code 30 is a 128 MiB dictionary, code 26 32 MiB.
    const std::string huge = with_dictionary_code(packed, 30), fine = with_dictionary_code(packed, 26);
    EXPECT_EQ(io::lzma_decompress(fine), text);
    try {
        io::lzma_decompress(huge);
        ADD_FAILURE() << "accepted a 128 MiB dictionary";
    } catch (const io::lzma_error& e) {
        EXPECT_EQ(e.error(), LZMA_MEMLIMIT_ERROR);
    }
    // The patched stream is sound: only the limit refuses it.
    lzma_stream s = LZMA_STREAM_INIT;
    // UINT64_MAX lifts the limit in practice. All input and enough output room are supplied, so
    // one LZMA_FINISH call can reach the stream's end.
    ASSERT_EQ(lzma_stream_decoder(&s, UINT64_MAX, 0), LZMA_OK);
    std::string out(text.size() + 10, '\0');
    s.next_in = reinterpret_cast<const std::uint8_t*>(huge.data());
    s.avail_in = huge.size();
    s.next_out = reinterpret_cast<std::uint8_t*>(&out[0]);
    s.avail_out = out.size();
    EXPECT_EQ(lzma_code(&s, LZMA_FINISH), LZMA_STREAM_END);
    lzma_end(&s);
    EXPECT_EQ(out.substr(0, text.size()), text);
}

TEST(LzmaFilters, DamageIsReportedWithItsCode) {
    using iostreams_test::flipped;
    const std::string good = io::lzma_compress(mixed_text(20000));
    // Input that merely stops gives LZMA_BUF_ERROR. A stream header is judged once all its 12
    // bytes are there, so four bytes of "junk" count as a cut, while the longer text is refused.
    // Wrong magic is a format error at the very start but a data error after a complete stream.
    const iostreams_test::damage_case<int> cases[] = {
        {"empty", "", LZMA_BUF_ERROR},
        {"header cut", good.substr(0, 8), LZMA_BUF_ERROR},
        {"data cut", good.substr(0, good.size() / 2), LZMA_BUF_ERROR},
        {"footer cut", good.substr(0, good.size() - 3), LZMA_BUF_ERROR},
        {"magic", flipped(good, 0, 1), LZMA_FORMAT_ERROR},
        {"compressed data", flipped(good, good.size() / 2, 0x10), LZMA_DATA_ERROR},
        {"stream flags", flipped(good, 7, 0x20), LZMA_DATA_ERROR},  // the header's CRC no longer fits
        {"garbage after a stream", good + "this is not an xz stream", LZMA_DATA_ERROR},
        {"short garbage after a stream", good + "junk", LZMA_BUF_ERROR},
    };
    iostreams_test::expect_refused<io::lzma_error>(cases, [](const std::string& s) { io::lzma_decompress(s); });
}

TEST(LzmaFilters, ConcatenatedStreamsAndPadding) {
    const std::string a = mixed_text(30000, 2), b = mixed_text(10, 3);
    // Streams may follow one another, and an empty one holds no blocks; it must not stop the
    // decoder before b.
    const std::string joined = io::lzma_compress(a) + io::lzma_compress("") + io::lzma_compress(b, 0);
    EXPECT_EQ(io::lzma_decompress(joined), a + b);
    // Stream padding: zero bytes in fours between and after streams.
    EXPECT_EQ(io::lzma_decompress(io::lzma_compress(a) + std::string(8, '\0') + io::lzma_compress(b)), a + b);
}

class XzToolTest : public iostreams_test::tool_test {
protected:
    XzToolTest() : tool_test("xz") {}
};

TEST_F(XzToolTest, XzReadsWhatTheCompressorWrites) {
    const std::string text = mixed_text(std::size_t(1) << 20);
    const io::lzma_params cases[] = {io::lzma_params(0), io::lzma_params(4),
                                     io::lzma_params(1 | lz::preset_extreme, 2)};
    int n = 0;
    for (const auto& p : cases) {
        SCOPED_TRACE(n);
        // The counter rises here, after the trace has used it, and gives each case its own file.
        const std::string file = path("out" + std::to_string(n++) + ".xz");
        iostreams_test::write_through(io::lzma_compressor(p), file, text);
        expect_tool_decodes(file, text);
    }
}

TEST_F(XzToolTest, DecompressorReadsWhatXzWrites) {
    const std::string a = mixed_text(std::size_t(3) << 20, 4), b = mixed_text(999, 5);
    iostreams_test::write_file(path("a"), a);
    iostreams_test::write_file(path("b"), b);
    // -T2 with small blocks writes several blocks; --check picks other checks.
    ASSERT_EQ(iostreams_test::run_command("cd " + dir_ +
                                          " && xz -1c -T2 --block-size=1MiB a > a.xz && xz -6ec --check=sha256 b > b.xz"
                                          " && xz -0c --check=none b > c.xz && cat a.xz b.xz c.xz > all.xz"),
              0);
    // c.xz holds b again, packed without a check, so all.xz must give a + b + b. Its three streams
    // each use a different check, which the decoder must pick up anew from each header.
    const std::pair<const char*, std::string> cases[] = {{"a.xz", a}, {"b.xz", b}, {"c.xz", b}, {"all.xz", a + b + b}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(iostreams_test::read_through(io::lzma_decompressor(), path(c.first)), c.second);
    }
}

}  // namespace
