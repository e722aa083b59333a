// Writes one text as .bz2, .xz (on two threads) and .zst files, then reads
// each back through the same chain with auto_decompressor, which tells the
// format from the file's first bytes. Works in a temporary folder of its
// own and removes it.
#include <vantle/iostreams.hpp>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

namespace io = vantle::iostreams;

namespace {

template <class Compressor>
void write_file(const std::string& name, const Compressor& c, const std::string& text) {
    io::filtering_ostream out;
    out.push(c);
    out.push(io::file_descriptor_sink(name));
    out << text;
    out.reset();  // writes the end of the stream; a failure is raised here
}

std::string read_any(const std::string& name, io::compression_format& found) {
    io::filtering_istream in;
    in.push(io::auto_decompressor(io::unknown_format::fail));
    in.push(io::file_descriptor_source(name));
    in.exceptions(std::ios::badbit);
    std::ostringstream text;
    text << in.rdbuf();
    found = in.component<io::auto_decompressor>(0)->format();
    return text.str();
}

}  // namespace

int main() {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/iostreams_example_XXXXXX";
    if (!::mkdtemp(&dir[0]))
        return 1;
    std::string text;
    for (int i = 1; i <= 2000; ++i)
        text += "record " + std::to_string(i) + ": the same words again and again\n";

    const std::string names[] = {dir + "/data.bz2", dir + "/data.xz", dir + "/data.zst"};
    int status = 0;
    try {
        write_file(names[0], io::bzip2_compressor(io::bzip2_params(9)), text);
        write_file(names[1], io::lzma_compressor(io::lzma_params(6 | io::lzma::preset_extreme, 2)), text);
        write_file(names[2], io::zstd_compressor(io::zstd_params(19)), text);
        const char* format_names[] = {"none", "gzip", "zlib", "bzip2", "xz", "zstd"};
        for (const auto& name : names) {
            io::compression_format found;
            const std::string back = read_any(name, found);
            std::cout << name.substr(dir.size() + 1) << ": " << format_names[static_cast<int>(found)] << ", "
                      << io::mapped_file_source(name).size() << " bytes for " << back.size() << '\n';
            if (back != text)
                status = 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "failed: " << e.what() << '\n';
        status = 1;
    }
    for (const auto& name : names)
        std::remove(name.c_str());
    ::rmdir(dir.c_str());
    return status;
}
