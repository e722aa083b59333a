// Stream adapters: stream<Device> over descriptors as std::istream and
// std::ostream, and filtering streams chaining filters in front of devices
// and standard streams.
#include <vantle/iostreams.hpp>

#include "test_support.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace io = vantle::iostreams;
using iostreams_test::read_file;
using iostreams_test::write_file;
using std::ios_base;

namespace {

// Runs stream adapters over files, pipes and a socket, and filter chains over string streams and
// files, then compares the text that comes out with the text that went in. Numbered lines make
// lost, repeated or reordered data visible. Several tests repeat over buffer sizes down to the
// smallest, since the size decides where data is split. Written data is checked only after a
// flush, close, reset or the stream's destruction. Failures are looked for both as exceptions and
// as stream state.
class StreamTest : public iostreams_test::temp_dir_test {};

std::string numbered_lines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "line " + std::to_string(i) + "\n";
    return s;
}

TEST_F(StreamTest, DescriptorAsIstream) {
    const std::string p = path("lines");
    write_file(p, numbered_lines(20000));
    io::stream<io::file_descriptor_source> in(p);
    ASSERT_TRUE(in.is_open());
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        // ASSERT stops at the first wrong line; one lost byte would otherwise report thousands of
        // mismatches.
        ASSERT_EQ(line, "line " + std::to_string(n));
        ++n;
    }
    EXPECT_EQ(n, 20000);
    EXPECT_TRUE(in.eof());

    // Adopting a descriptor the caller owns: std::istream over stdin-like input.
    int pfd[2];
    ASSERT_EQ(::pipe(pfd), 0);
    // Five bytes fit in the pipe, so the write does not wait for a reader. The write end is closed
    // before reading, because extracting the 9 looks for a further digit and would block without
    // an end of input.
    ASSERT_EQ(::write(pfd[1], "7 8 9", 5), 5);
    ::close(pfd[1]);
    // device_closes hands the read end over to the stream, so the test closes only the write end.
    io::stream<io::file_descriptor_source> pipe_in(pfd[0], io::device_closes);
    int a, b, c;
    pipe_in >> a >> b >> c;
    EXPECT_EQ(a + b + c, 24);
}

TEST_F(StreamTest, BufferSizesFromOneByteUp) {
    const std::string text = numbered_lines(3000);
    const std::string p = path("f");
    write_file(p, text);
    for (std::size_t size : {std::size_t(1), std::size_t(7), std::size_t(4096), std::size_t(1) << 20}) {
        SCOPED_TRACE(size);
        io::stream<io::file_descriptor_source> in(io::file_descriptor_source(p), size);
        std::string got;
        std::vector<char> chunk(10000);
        // The text is 28890 characters, so the reads give 10000, 10000 and 8890. The short third
        // read already sets the fail state, and only the gcount() test keeps its data; the fourth
        // read gets 0 and ends the loop.
        while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0)
            got.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        EXPECT_EQ(got, text);

        const std::string q = path("out");
        {
            io::stream<io::file_descriptor_sink> out(io::file_descriptor_sink(q), size);
            // A small formatted write followed by a large block: the first 100 characters may
            // still be buffered and must reach the file ahead of the rest. The closing scope
            // destroys the stream and writes out what is left.
            out << text.substr(0, 100);
            out.write(text.data() + 100, static_cast<std::streamsize>(text.size() - 100));
        }
        EXPECT_EQ(read_file(q), text);
    }
}

TEST_F(StreamTest, SeekTellAndMixedReadWrite) {
    const std::string p = path("f");
    write_file(p, "0123456789");
    io::stream<io::file_descriptor> s(p, ios_base::in | ios_base::out);
    char c;
    s.get(c);
    EXPECT_EQ(c, '0');
    EXPECT_EQ(std::streamoff(s.tellg()), 1);  // not where the device read ahead to
    s.seekg(5);
    s.get(c);
    EXPECT_EQ(c, '5');
    // std::filebuf asks for a seek between reading and writing; here none is needed. The read
    // position is 6 after '5', so X and Y replace '6' and '7'.
    s.write("XY", 2);  // lands right after what was read
    s.seekg(-1, ios_base::end);
    s.get(c);
    EXPECT_EQ(c, '9');
    s.seekp(0);
    s << 'A';
    s.flush();
    // The flush comes first because read_file looks at the file, not at the stream's buffer.
    // Offset 0 became A, offsets 6 and 7 became XY, and the other digits are untouched.
    EXPECT_EQ(read_file(p), "A12345XY89");
    s.close();
    EXPECT_FALSE(s.is_open());
}

TEST_F(StreamTest, DeviceErrorsReachTheCaller) {
    int pfd[2];
    ASSERT_EQ(::pipe(pfd), 0);
    io::stream<io::file_descriptor_source> in(pfd[0], io::device_closes);
    ASSERT_EQ(::write(pfd[1], "abcdef", 6), 6);
    ::close(pfd[1]);
    char c;
    ASSERT_TRUE(in.get(c));  // the rest is read ahead into the buffer
    in.exceptions(std::ios::badbit);
    // A pipe has no position, so the seek fails in the device. With badbit in the exception mask,
    // the device's own message reaches the caller.
    iostreams_test::expect_failure([&] { in.seekg(3); }, "failed seeking: Illegal seek");
    // A stream in a failed state does not attempt tellg at all, so the state is cleared to let the
    // second call reach the device.
    in.clear();
    iostreams_test::expect_failure([&] { in.tellg(); }, "failed seeking: Illegal seek");
    // The failed seeks moved nothing: what was read ahead is still there.
    in.exceptions(std::ios::goodbit);
    in.clear();
    std::string rest;
    in >> rest;
    // Only 'a' was taken before the failed seeks.
    EXPECT_EQ(rest, "bcdef");
}

// A socket cannot seek: writing must neither fail nor drop what was read
// ahead of the caller.
TEST_F(StreamTest, WritingToASocketKeepsTheReadAhead) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    // Both lines are sent at once, so "world" is already in the stream's buffer when the first
    // getline returns.
    ASSERT_EQ(::write(sv[1], "hello\nworld\n", 12), 12);
    io::stream<io::file_descriptor> s(sv[0], io::device_closes);
    std::string line;
    ASSERT_TRUE(std::getline(s, line));
    EXPECT_EQ(line, "hello");
    s << "reply\n";
    s.flush();
    EXPECT_TRUE(s.good());
    char buf[16];
    // MSG_DONTWAIT makes a missing reply fail at once instead of hanging the test.
    EXPECT_EQ(::recv(sv[1], buf, sizeof buf, MSG_DONTWAIT), 6);
    EXPECT_EQ(std::string(buf, 6), "reply\n");
    // The peer is still open and sends nothing more. If the buffered line had been dropped, this
    // read would wait for data that never comes.
    ASSERT_TRUE(std::getline(s, line));
    EXPECT_EQ(line, "world");
    ::close(sv[1]);
}

TEST_F(StreamTest, FailedFinalWriteStillClosesTheDevice) {
    if (!iostreams_test::file_exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    io::file_descriptor_sink full("/dev/full");
    io::stream<io::file_descriptor_sink> out(full);
    // The short text stays in the buffer, so the full device shows itself only when close() writes
    // it out.
    out << "buffered";
    iostreams_test::expect_failure([&] { out.close(); }, "failed writing: No space left on device");
    EXPECT_FALSE(full.is_open());  // the copy shares the closed state

    io::filtering_ostream gz;
    gz.push(io::gzip_compressor());
    gz.push(io::file_descriptor_sink("/dev/full"));
    gz << "data";
    iostreams_test::expect_failure([&] { gz.reset(); }, "failed writing: No space left on device");
    // The failure is reported, yet the chain is emptied all the same.
    EXPECT_TRUE(gz.empty());
}

TEST_F(StreamTest, GzipFileInThreeLines) {
    const std::string p = path("data.gz");
    const std::string text = numbered_lines(5000);
    write_file(p, io::gzip_compress(text));

    // Filters are pushed from the caller's side towards the device, so when reading, data flows
    // from the last component pushed to the first.
    io::filtering_istream in;
    in.push(io::gzip_decompressor());
    in.push(io::file_descriptor_source(p));

    std::string line;
    int n = 0;
    while (std::getline(in, line))
        EXPECT_EQ(line, "line " + std::to_string(n++));
    EXPECT_EQ(n, 5000);
}

TEST_F(StreamTest, ChainsOfFiltersOverStandardStreams) {
    const std::string text = numbered_lines(4000);
    // Size 0 asks for the smallest buffers there are.
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(13), std::size_t(1) << 16}) {
        SCOPED_TRACE(size);
        std::ostringstream sink;
        {
            io::filtering_ostream out;
            out.push(io::gzip_compressor(), size);
            // Text passes through gzip first, and zlib then packs the gzip bytes. Decoding
            // therefore undoes zlib first, and the reading chain below lists the components in the
            // same order.
            out.push(io::zlib_compressor(io::zlib_params(1)), size);  // two filters in a row
            out.push(sink);
            EXPECT_TRUE(out.is_complete());
            // The sink counts as a component beside the two filters.
            EXPECT_EQ(out.size(), 3u);
            out << text;
            // A flush in mid-stream must leave the data decodable; it does not end the compressed
            // streams.
            out.flush();
        }  // the destructor writes the trailers
        EXPECT_EQ(io::gzip_decompress(io::zlib_decompress(sink.str())), text);

        std::istringstream source(sink.str());
        io::filtering_istream in;
        in.push(io::gzip_decompressor(), size);
        in.push(io::zlib_decompressor(), size);
        in.push(source);
        std::ostringstream got;
        got << in.rdbuf();
        EXPECT_EQ(got.str(), text);
    }
}

TEST_F(StreamTest, ResetFinishesAndEmptiesTheChain) {
    const std::string p = path("out.gz");
    io::filtering_ostream out;
    out.push(io::gzip_compressor());
    out.push(io::file_descriptor_sink(p));
    out << "hello";
    // reset() ends the gzip stream and closes the file, so read_file sees the footer although out
    // still exists.
    out.reset();
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(out.is_complete());
    EXPECT_EQ(io::gzip_decompress(read_file(p)), "hello");
    // The emptied stream can take a new chain.
    std::ostringstream sink;
    out.push(io::zlib_compressor());
    out.push(sink);
    out << "again";
    out.reset();
    EXPECT_EQ(io::zlib_decompress(sink.str()), "again");
}

// reset() on a healthy stream that raises on badbit: the chain is closed
// (the gzip footer written) and the stream detached without a failure; a
// failing close is still reported, and the stream detached all the same.
TEST_F(StreamTest, ResetClosesBeforeDetachingWhateverTheExceptionMask) {
    const std::ios::iostate masks[] = {std::ios::goodbit, std::ios::badbit, std::ios::badbit | std::ios::failbit,
                                       std::ios::badbit | std::ios::failbit | std::ios::eofbit};
    for (std::ios::iostate mask : masks) {
        SCOPED_TRACE(mask);
        std::ostringstream sink;
        io::filtering_ostream out;
        out.push(io::gzip_compressor());
        out.push(sink);
        out.exceptions(mask);
        out << "payload";
        // Detaching leaves the stream without a buffer, which sets badbit. Masks that contain
        // badbit would normally turn that into an exception, and reset() must not let it escape.
        EXPECT_NO_THROW(out.reset());
        EXPECT_EQ(io::gzip_decompress(sink.str()), "payload");
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(out.rdbuf(), nullptr);
        // A standard stream with no buffer is always bad. The mask must nevertheless come back as
        // it was set, which the next check confirms.
        EXPECT_TRUE(out.bad());
        EXPECT_EQ(out.exceptions(), mask);
        EXPECT_NO_THROW(out.reset());  // an empty chain: nothing to close

        std::istringstream source(io::gzip_compress("in"));
        io::filtering_istream in;
        in.push(io::gzip_decompressor());
        in.push(source);
        in.exceptions(mask);
        // Nothing has been read yet; dropping an input chain with unread data is not a failure.
        EXPECT_NO_THROW(in.reset());
        EXPECT_EQ(in.rdbuf(), nullptr);
    }
    if (!iostreams_test::file_exists("/dev/full"))
        return;
    io::filtering_ostream full;
    full.push(io::gzip_compressor());
    full.push(io::file_descriptor_sink("/dev/full"));
    full.exceptions(std::ios::badbit);
    full << "data";
    iostreams_test::expect_failure([&] { full.reset(); }, "failed writing: No space left on device");
    EXPECT_TRUE(full.empty());
    EXPECT_EQ(full.rdbuf(), nullptr);
}

// Reads and writes larger than the chain's buffers go straight between the
// filter and the caller's buffer; smaller ones through the buffers, mixed.
TEST_F(StreamTest, LargeAndSmallReadsAndWritesMix) {
    const std::string text = numbered_lines(20000);
    for (std::size_t buffer : {std::size_t(1), std::size_t(13), std::size_t(4096)}) {
        SCOPED_TRACE(buffer);
        // Sizes lie below, at and just above the buffer size. For a buffer of 13 they are 1, 7,
        // 13, 14, 44 and 100000.
        const std::size_t pieces[] = {1, 7, buffer, buffer + 1, 3 * buffer + 5, 100000};
        std::ostringstream sink;
        {
            io::filtering_ostream out;
            out.push(io::zlib_compressor(), buffer);
            out.push(sink);
            std::size_t at = 0;
            for (std::size_t i = 0; at < text.size(); ++i) {
                // The minimum trims the last piece to what is left of the text.
                const std::size_t n = std::min(pieces[i % 6], text.size() - at);
                out.write(text.data() + at, static_cast<std::streamsize>(n));
                at += n;
            }
        }
        ASSERT_EQ(io::zlib_decompress(sink.str()), text);
        std::istringstream source(sink.str());
        io::filtering_istream in;
        in.push(io::zlib_decompressor(), buffer);
        in.push(source);
        std::string got;
        std::vector<char> buf(100000);
        for (std::size_t i = 0;; ++i) {
            // Five steps forward modulo 6 is one step back, so the sizes come in the order 0, 5,
            // 4, 3, 2, 1. Reads thus split the data differently from the writes, and a large read
            // follows directly on a one-byte read.
            in.read(buf.data(), static_cast<std::streamsize>(pieces[(i * 5) % 6]));
            // The final read is usually short and fails, so its characters are added before the
            // state is tested.
            got.append(buf.data(), static_cast<std::size_t>(in.gcount()));
            if (!in)
                break;
        }
        EXPECT_EQ(got, text);
    }
}

TEST_F(StreamTest, NothingIsPushedAfterTheDevice) {
    std::ostringstream sink;
    // Passing the sink to the constructor completes the chain at once, so a filter pushed later
    // would have no place in front of the device.
    io::filtering_ostream out(sink);
    try {
        out.push(io::zlib_compressor());
        ADD_FAILURE() << "accepted";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "chain complete");
    }
    io::filtering_istream incomplete;
    incomplete.push(io::zlib_decompressor());
    EXPECT_FALSE(incomplete.is_complete());
    char c;
    // Reading from an unfinished chain fails through the stream state; no exception was asked for.
    EXPECT_FALSE(incomplete.get(c));  // no device yet: nothing to read
}

TEST_F(StreamTest, DamagedInputRaisesThroughTheStream) {
    std::string packed = io::gzip_compress(numbered_lines(100));
    // The CRC fills the footer's first four bytes, from size - 8 to size - 5, so this changes its
    // third byte. The compressed data is intact, and the damage can be noticed only when the
    // footer is checked.
    packed[packed.size() - 6] ^= 1;  // the CRC
    std::istringstream source(packed);
    io::filtering_istream in;
    in.push(io::gzip_decompressor());
    in.push(source);
    // With badbit in the mask, getline rethrows the filter's own gzip_error, so its code can be
    // examined.
    in.exceptions(std::ios::badbit);
    std::string line;
    try {
        while (std::getline(in, line)) {
        }
        ADD_FAILURE() << "accepted";
    } catch (const io::gzip_error& e) {
        EXPECT_EQ(e.error(), io::gzip::bad_crc);
    }
    // Without exceptions asked for, the stream goes bad.
    std::istringstream source2(packed);
    io::filtering_istream quiet;
    quiet.push(io::gzip_decompressor());
    quiet.push(source2);
    while (std::getline(quiet, line)) {
    }
    // The loop also stops at an ordinary end of input; bad() tells the damage apart from that.
    EXPECT_TRUE(quiet.bad());
}

}  // namespace
