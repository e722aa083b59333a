// Declaring options, parsing a command line with positional arguments,
// storing the values and printing the help text.
#include <vantle/program_options.hpp>

#include <iostream>
#include <string>
#include <vector>

namespace po = vantle::program_options;

// Returns the exit status a real main would return for this command line.
static int run(int argc, const char* const argv[]) {
    int level = 0;
    bool verbose = false;
    std::string output;

    po::options_description desc("Allowed options");
    desc.add_options()("help,h", "produce help message")("verbose,v", po::bool_switch(&verbose), "talk more")(
        "level,l", po::value<int>(&level)->default_value(3), "compression level")(
        "include-path,I", po::value<std::vector<std::string>>()->composing(), "directories to search")(
        "output,o", po::value<std::string>(&output)->default_value("a.out"), "output file")(
        "input-file", po::value<std::vector<std::string>>(), "input files");

    // Bare arguments are input files.
    po::positional_options_description positional;
    positional.add("input-file", -1);

    po::variables_map vm;
    try {
        po::store(po::command_line_parser(argc, argv).options(desc).positional(positional).run(), vm);
        po::notify(vm);
    } catch (const po::error& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }

    if (vm.count("help")) {
        std::cout << desc;
        return 0;
    }

    std::cout << "level " << level << ", output " << output << (verbose ? ", verbose" : "") << "\n";
    if (vm.count("include-path"))
        for (const auto& dir : vm["include-path"].as<std::vector<std::string>>())
            std::cout << "include " << dir << "\n";
    if (vm.count("input-file"))
        for (const auto& file : vm["input-file"].as<std::vector<std::string>>())
            std::cout << "input " << file << "\n";
    return 0;
}

int main() {
    const char* const args[] = {"compiler", "-v", "--level=5", "-I", "include", "main.c", "util.c", "-o", "prog"};
    const char* const help[] = {"compiler", "--help"};
    const char* const wrong[] = {"compiler", "--level", "high"};

    if (run(9, args) != 0 || run(2, help) != 0)
        return 1;
    // A bad value is reported with the option as the user typed it.
    return run(3, wrong) == 1 ? 0 : 1;
}
