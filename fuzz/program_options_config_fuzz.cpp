// Fuzzes the configuration-file parser and store: the input is one file's
// text, read narrow (with and without unregistered names) and, when it is
// UTF-8, wide. Only the library's own errors may come out.
#include <vantle/program_options.hpp>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace po = vantle::program_options;

namespace {

struct fixture {
    fixture() {
        desc.add_options()("port", po::value<int>()->default_value(80))("name", po::value<std::string>())(
            "wname", po::wvalue<std::wstring>())("flag", po::value<bool>())("switch", po::bool_switch())(
            "server.host", po::value<std::string>()->required())("path",
                                                                 po::value<std::vector<std::string>>()->composing())(
            "wpath", po::wvalue<std::vector<std::wstring>>()->composing())("log*", po::value<std::string>())(
            "x.*", po::value<int>())("ratio", po::value<double>())("count", po::value<unsigned>())(
            "plain", po::value<std::string>()->implicit_value("i"));
    }
    po::options_description desc;
};

void run(const std::string& text, bool unregistered) {
    static const fixture f;
    try {
        std::istringstream is(text);
        po::variables_map vm;
        po::store(po::parse_config_file(is, f.desc, unregistered), vm);
        po::notify(vm);
    } catch (const po::error& e) {
        (void)e.what();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fixture f;
    const std::string text(reinterpret_cast<const char*>(data), size);
    run(text, false);
    run(text, true);

    std::wstring wide;
    try {
        wide = vantle::from_utf8(text);
    } catch (const std::logic_error&) {
        return 0;  // not UTF-8: the wide road reads decoded text only
    }
    try {
        std::wistringstream is(wide);
        po::variables_map vm;
        po::store(po::parse_config_file(is, f.desc, true), vm);
        po::notify(vm);
    } catch (const po::error& e) {
        (void)e.what();
    }
    return 0;
}
