// Writes a .gz file through a gzip filter, reads it back line by line as a
// std::istream, and checks the raw bytes through a memory mapping. Works in
// a temporary folder of its own and removes it.
#include <vantle/iostreams.hpp>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace io = vantle::iostreams;

int main() {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/iostreams_example_XXXXXX";
    if (!::mkdtemp(&dir[0]))
        return 1;
    const std::string file = dir + "/numbers.txt.gz";
    int status = 0;
    try {
        {
            io::filtering_ostream out;
            out.push(io::gzip_compressor(io::gzip_params(io::zlib::best_compression, "numbers.txt")));
            out.push(io::file_descriptor_sink(file));
            for (int i = 1; i <= 1000; ++i)
                out << "line " << i << '\n';
        }  // closing the stream writes the gzip footer

        // Reading a .gz file as a std::istream.
        io::filtering_istream in;
        in.push(io::gzip_decompressor());
        in.push(io::file_descriptor_source(file));

        std::string line, last;
        int lines = 0;
        while (std::getline(in, line)) {
            last = line;
            ++lines;
        }
        std::cout << lines << " lines, the last is \"" << last << "\", stored as \""
                  << in.component<io::gzip_decompressor>(0)->file_name() << "\"\n";

        io::mapped_file_source mapped(file);
        std::cout << "compressed to " << mapped.size() << " bytes, magic " << std::hex
                  << (static_cast<unsigned>(static_cast<unsigned char>(mapped.data()[0])) << 8 |
                      static_cast<unsigned char>(mapped.data()[1]))
                  << std::dec << '\n';
        status = lines == 1000 && last == "line 1000" ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "failed: " << e.what() << '\n';
        status = 1;
    }
    std::remove(file.c_str());
    ::rmdir(dir.c_str());
    return status;
}
