// Fuzz target: arbitrary bytes through the gzip member header parser and
// through gzip_decompressor. Only the library's own exceptions may escape
// the calls; anything else (or a crash) is a finding.
#include <vantle/iostreams/gzip.hpp>

#include <cstddef>
#include <cstdint>
#include <new>

namespace io = vantle::iostreams;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        io::detail::gzip_header h;
        for (std::size_t i = 0; i < size && !h.done(); ++i)
            h.process(data[i]);
        (void)h.file_name().size();
    } catch (const io::gzip_error&) {
    }

    // Bounded output, so a small input that expands hugely ends quickly.
    try {
        io::gzip_decompressor d;
        const char* src = reinterpret_cast<const char*>(data);
        const char* const end = src + size;
        char out[4096];
        std::size_t produced = 0;
        bool more = true;
        while (more && produced < (std::size_t(1) << 22)) {
            char* dest = out;
            more = d.filter(src, end, dest, out + sizeof out, true);
            produced += static_cast<std::size_t>(dest - out);
        }
    } catch (const io::gzip_error&) {
    } catch (const io::zlib_error&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
