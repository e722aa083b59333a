// Fuzzes the wide command-line road: the input is split into arguments at
// NUL bytes; each byte is one wide character, except that 0xFF starts a raw
// 32-bit character (any value, negative ones too). The arguments go through
// the wide parser into typed narrow and wide values. Only the library's own
// errors may come out.
#include <vantle/program_options.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace po = vantle::program_options;
namespace cls = po::command_line_style;

namespace {

struct fixture {
    fixture() {
        desc.add_options()("help,h", "help")("name,n", po::value<std::string>())("wide,w", po::wvalue<std::wstring>())(
            "level,l", po::value<int>()->implicit_value(1))("ratio", po::value<double>())("flag,f", po::value<bool>())(
            "switch,s", po::bool_switch())("in,I", po::value<std::vector<std::string>>()->multitoken()->composing())(
            "win", po::wvalue<std::vector<std::wstring>>()->multitoken())("wflag", po::wvalue<bool>())(
            "wild*", po::value<std::string>())("count,c", po::wvalue<unsigned>());
        positional.add("name", 1).add("win", -1);
    }
    po::options_description desc;
    po::positional_options_description positional;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fixture f;
    std::vector<std::wstring> args;
    std::wstring token;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(token);
            token.clear();
        } else if (data[i] == 0xFF && size - i > 4) {
            std::int32_t raw;
            std::memcpy(&raw, data + i + 1, 4);
            token.push_back(static_cast<wchar_t>(raw));
            i += 4;
        } else {
            token.push_back(static_cast<wchar_t>(data[i]));
        }
    }
    if (!token.empty() || args.empty())
        args.push_back(token);

    const int styles[] = {cls::standard_style, cls::standard_style | cls::allow_long_disguise | cls::ignore_case};
    int round = 0;
    for (int style : styles) {
        ++round;
        try {
            po::wcommand_line_parser p(args);
            p.options(f.desc).style(style);
            if (round == 1)
                p.positional(f.positional);
            else
                p.allow_unregistered();
            po::variables_map vm;
            po::store(p.run(), vm);
            po::notify(vm);
        } catch (const po::error& e) {
            (void)e.what();
        }
    }
    return 0;
}
