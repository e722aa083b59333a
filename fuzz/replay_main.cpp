// Runs a fuzz target over every file of its corpus folder, so inputs that once
// failed stay regression tests in builds without libFuzzer.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Defined by the fuzz target this program is linked with.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// Returns 1 only when the file cannot be opened. An input that makes the target abort ends the
// whole process here, so it never reaches the failure count.
static int run_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return 0;
}

int main(int argc, char** argv) {
    int failures = 0;
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        struct stat st;
        if (stat(argv[i], &st) != 0) {
            std::fprintf(stderr, "no corpus at %s\n", argv[i]);
            return 1;
        }
        // An argument that is not a folder is replayed as a single input.
        if (!S_ISDIR(st.st_mode)) {
            failures += run_file(argv[i]);
            ++count;
            continue;
        }
        DIR* d = opendir(argv[i]);
        if (!d)
            return 1;
        // Names are gathered first so the folder is closed before any input runs. Names with a
        // leading dot are skipped, which covers the . and .. entries.
        std::vector<std::string> names;
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.emplace_back(e->d_name);
        closedir(d);
        for (const auto& n : names) {
            failures += run_file(std::string(argv[i]) + "/" + n);
            ++count;
        }
    }
    std::printf("replayed %d inputs\n", count);
    return failures == 0 ? 0 : 1;
}
