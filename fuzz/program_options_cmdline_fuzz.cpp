// Fuzzes the command-line parser, store and notify: the input is split into
// argument tokens at NUL bytes and parsed under several styles against a
// fixed description. Only the library's own errors may come out.
#include <vantle/program_options.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace po = vantle::program_options;
namespace cls = po::command_line_style;

namespace {

// The option set mixes switches, defaults, implicit values, lists, a wildcard and one-sided names.
// Since "name" is a prefix of "named", abbreviated long names can match more than one option.
struct fixture {
    fixture() {
        desc.add_options()("help,h", "help")("verbose,v", po::bool_switch(), "switch")(
            "level,l", po::value<int>()->default_value(3)->implicit_value(5), "level")(
            "ratio", po::value<double>(), "ratio")("name,n", po::value<std::string>(), "name")(
            "named", po::value<std::string>()->required(), "required")(
            "in,I", po::value<std::vector<std::string>>()->multitoken()->composing(), "inputs")(
            "count,c", po::value<unsigned>(), "count")("flag", po::value<bool>(), "flag")(
            "def*", po::value<std::string>(), "wildcard")(",x", "short only")("X", "upper");
        // Order matters here: the first positional token goes to name and -1 lets in take all the
        // rest, so a b c gives name a and in b, c.
        positional.add("name", 1).add("in", -1);
    }
    po::options_description desc;
    po::positional_options_description positional;
};

const int styles[] = {
    cls::standard_style, cls::standard_style | cls::allow_long_disguise | cls::ignore_case,
    cls::allow_short | cls::allow_slash_for_short | cls::short_allow_adjacent | cls::short_allow_next |
        cls::allow_long | cls::long_allow_next,
    0x1FFF,  // every bit
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first call and shared by later ones; being const, it keeps the same description
    // for every input.
    static const fixture f;
    std::vector<std::string> args;
    std::string token;
    for (std::size_t i = 0; i < size; ++i) {
        // Each NUL closes a token, even an empty one, so two in a row yield an empty argument.
        if (data[i] == 0) {
            args.push_back(token);
            token.clear();
        } else {
            token.push_back(static_cast<char>(data[i]));
        }
    }
    // Keeps a last token that has no closing NUL, and turns empty input into one empty argument,
    // so args is never empty.
    if (!token.empty() || args.empty())
        args.push_back(token);

    int round = 0;
    for (int style : styles) {
        ++round;
        try {
            po::command_line_parser p(args);
            p.options(f.desc).style(style);
            // Rounds 1 and 3 map positional tokens, while rounds 2 and 4 let unknown options
            // through instead.
            if (round % 2)
                p.positional(f.positional);
            else
                p.allow_unregistered();
            po::variables_map vm;
            po::store(p.run(), vm);
            po::notify(vm);
        } catch (const po::error& e) {
            // Building the message must terminate and not fail.
            (void)e.what();
        }
    }
    return 0;
}
