// What the library does when its codec libraries misbehave or must be
// watched: the test program's own definitions of a few of their functions
// take the library's calls (the executable comes first in symbol lookup) and
// forward to the real ones unless a test says otherwise.
#include <vantle/iostreams/apply_filter.hpp>
#include <vantle/iostreams/bzip2.hpp>
#include <vantle/iostreams/filtering_stream.hpp>
#include <vantle/iostreams/lzma.hpp>
#include <vantle/iostreams/zstd.hpp>

#include "test_support.hpp"

#include <bzlib.h>
#include <dlfcn.h>
#include <lzma.h>
#include <zstd.h>

#include <cstdint>
#include <new>
#include <sstream>
#include <string>

namespace {

bool cputhreads_unknown = false;
bool cstream_fails = false;
bool dstream_fails = false;
int lzma_stalls = 0;  // lzma_code calls still to answer "no progress yet"
int compress_ends = 0;
int decompress_ends = 0;

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

std::uint32_t lzma_cputhreads(void) {
    if (cputhreads_unknown)
        return 0;
    static auto f = real<std::uint32_t (*)()>("lzma_cputhreads");
    return f();
}

ZSTD_CStream* ZSTD_createCStream(void) {
    if (cstream_fails)
        return nullptr;
    static auto f = real<ZSTD_CStream* (*)()>("ZSTD_createCStream");
    return f();
}

ZSTD_DStream* ZSTD_createDStream(void) {
    if (dstream_fails)
        return nullptr;
    static auto f = real<ZSTD_DStream* (*)()>("ZSTD_createDStream");
    return f();
}

// What the threaded encoder does when its timeout passes with the workers
// still busy: success, nothing taken, nothing given.
lzma_ret lzma_code(lzma_stream* s, lzma_action action) {
    if (lzma_stalls > 0) {
        --lzma_stalls;
        return LZMA_OK;
    }
    static auto f = real<lzma_ret (*)(lzma_stream*, lzma_action)>("lzma_code");
    return f(s, action);
}

int BZ2_bzCompressEnd(bz_stream* s) {
    ++compress_ends;
    static auto f = real<int (*)(bz_stream*)>("BZ2_bzCompressEnd");
    return f(s);
}

int BZ2_bzDecompressEnd(bz_stream* s) {
    ++decompress_ends;
    static auto f = real<int (*)(bz_stream*)>("BZ2_bzDecompressEnd");
    return f(s);
}

}  // extern "C"

namespace io = vantle::iostreams;

namespace {

TEST(Interposed, UnknownProcessorCountMeansOneThread) {
    cputhreads_unknown = true;
    io::detail::lzma_base b;
    b.do_init(io::lzma_params(1, 0), true);
    cputhreads_unknown = false;
    EXPECT_EQ(b.threads(), 1u);
    // And the stream works.
    io::lzma_compressor c(io::lzma_params(1, 0));
    EXPECT_EQ(io::lzma_decompress(io::apply_filter(c, "abc")), "abc");
}

TEST(Interposed, TimedOutEncoderStepsAreRetried) {
    const std::string text = iostreams_test::mixed_text(200000);
    std::ostringstream sink;
    {
        io::filtering_ostream out;
        out.push(io::lzma_compressor(io::lzma_params(1, 2)), 4096);
        out.push(sink);
        out.exceptions(std::ios::badbit);
        lzma_stalls = 3;
        out.write(text.data(), 100000);
        EXPECT_EQ(lzma_stalls, 0);
        out.write(text.data() + 100000, 100000);
        lzma_stalls = 5;  // while finishing
        EXPECT_NO_THROW(out.reset());
        EXPECT_EQ(lzma_stalls, 0);
    }
    EXPECT_EQ(io::lzma_decompress(sink.str()), text);
}

TEST(Interposed, NullZstdStreamsAreAllocationFailures) {
    for (bool c : {true, false}) {
        SCOPED_TRACE(c ? "compression stream" : "decompression stream");
        cstream_fails = c;
        dstream_fails = !c;
        EXPECT_THROW(io::detail::zstd_base b, std::bad_alloc);
        EXPECT_THROW(io::zstd_compress("abc"), std::bad_alloc);
        cstream_fails = dstream_fails = false;
    }
    EXPECT_EQ(io::zstd_decompress(io::zstd_compress("abc")), "abc");
}

TEST(Interposed, Bzip2StreamIsEndedOnce) {
    compress_ends = decompress_ends = 0;
    {
        io::detail::bzip2_base b{io::bzip2_params(5)};
        EXPECT_EQ(b.end(true, std::nothrow), 0);
        EXPECT_EQ(compress_ends, 0);
        b.do_init(true);
        EXPECT_EQ(b.end(true, std::nothrow), BZ_OK);
        EXPECT_EQ(b.end(true, std::nothrow), 0);
        b.end(true);
        EXPECT_EQ(compress_ends, 1);
        b.do_init(true);
    }  // the destructor ends a live stream
    EXPECT_EQ(compress_ends, 2);
    {
        io::detail::bzip2_base b{io::bzip2_params(false)};
        b.do_init(false);
        b.end(true, std::nothrow);  // ended as it was started
    }
    EXPECT_EQ(compress_ends, 2);
    EXPECT_EQ(decompress_ends, 1);
}

}  // namespace
