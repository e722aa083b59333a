// The command-line parser: every style bit, grouped and adjacent values,
// the terminator, value merging, positional names and the added parsers.
#include <vantle/program_options/parsers.hpp>
#include <vantle/program_options/variables_map.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace po = vantle::program_options;
namespace cls = po::command_line_style;
using strings = std::vector<std::string>;

namespace {

// key[#position][=v1,v2][?]; "?" marks an unregistered option.
std::string describe(const std::vector<po::option>& opts) {
    std::string out;
    for (const auto& o : opts) {
        if (!out.empty())
            out += '|';
        out += o.option_key;
        // Position -1 means the option did not come from a positional token, so no index is
        // printed.
        if (o.position != -1)
            out += '#' + std::to_string(o.position);
        // An empty value list prints no equal sign, while one empty value prints a bare "=", so
        // the two cases stay distinct in the expected strings.
        for (std::size_t i = 0; i < o.values.size(); ++i)
            out += (i ? "," : "=") + o.values[i];
        if (o.is_unregistered)
            out += '?';
    }
    return out;
}

// Fixture that declares one set of options and turns a whole parse into a single string, so that a
// test can compare options, order, values and errors at once. Each call to parse builds a new
// parser over the shared description, so no parser state passes from one row to the next.
class Cmdline : public ::testing::Test {
protected:
    Cmdline() {
        // The names are chosen to meet the edge cases: "name" and "named" share a prefix, "in"
        // takes several tokens, "level" can do without a value, and "Xray" has an upper-case
        // letter. Options declared with only a short name, such as ",a", are reported under the
        // key "-a".
        desc.add_options()("verbose,v", "")(",a", "")(",b", "")("cfile,c", po::value<std::string>())(
            "file,f", po::value<std::string>())("in", po::value<strings>()->multitoken())(
            "level,l", po::value<int>()->implicit_value(1))("name", po::value<std::string>())(
            "named", po::value<std::string>())("Xray,X", "");
    }

    // The parse result, or "error: " + the message.
    std::string parse(const strings& args, int style = 0, const po::positional_options_description* pos = nullptr,
                      bool unregistered = false) {
        // Only library errors become text; another exception type escapes and fails the test.
        try {
            po::detail::cmdline cmd(args);
            // Style 0 selects the default style, so callers that leave the argument out get the
            // usual command-line rules.
            cmd.style(style);
            cmd.set_options_description(desc);
            if (pos)
                cmd.set_positional_options(*pos);
            if (unregistered)
                cmd.allow_unregistered();
            return describe(cmd.run());
        } catch (const po::error& e) {
            return std::string("error: ") + e.what();
        }
    }

    po::options_description desc;
};

// One row of a table: the tokens without a program name, the style, and the expected output of
// parse.
struct ArgvCase {
    strings args;
    int style;
    const char* expected;
};

// The member pointer is needed because parse is protected in Cmdline; a test in CmdlineTable,
// where it is public, can take its address and pass it in.
void run_table(Cmdline& t, const std::vector<ArgvCase>& cases,
               std::string (Cmdline::*parse)(const strings&, int, const po::positional_options_description*, bool)) {
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c.args)
            label += "[" + a + "]";
        // The tokens and style go into the trace, so a failure names its row and not just the
        // loop.
        SCOPED_TRACE(label + " style " + std::to_string(c.style));
        // Default arguments do not apply through a member pointer, so all four are given.
        EXPECT_EQ((t.*parse)(c.args, c.style, nullptr, false), c.expected);
    }
}

// Republishes parse as public, which lets the table tests form the pointer that run_table takes.
class CmdlineTable : public Cmdline {
public:
    using Cmdline::parse;
};

TEST_F(CmdlineTable, DefaultStyle) {
    // A short option takes the rest of its token literally, so "-f=x" gives the value "=x", while
    // "--file=x" drops the sign. In "-abc" the first two options take no value and "c" takes the
    // next token. After "--file", "-v" counts as an option and leaves the argument missing, but
    // "-z" names no option and becomes the value. The terminator ends a multitoken list: in "--in
    // a -- b", b is positional 0.
    const std::vector<ArgvCase> cases = {
        {{"--verbose"}, 0, "verbose"},
        {{"-v"}, 0, "verbose"},
        {{"--file=x"}, 0, "file=x"},
        {{"--file", "x"}, 0, "file=x"},
        {{"-fx"}, 0, "file=x"},
        {{"-f", "x"}, 0, "file=x"},
        {{"-f=x"}, 0, "file==x"},
        {{"-abc", "t"}, 0, "-a|-b|cfile=t"},
        {{"-acfoo"}, 0, "-a|cfile=foo"},
        {{"--verb"}, 0, "verbose"},
        {{"--nam"}, 0, "error: option '--nam' is ambiguous and matches '--name', and '--named'"},
        {{"--name", "n"}, 0, "name=n"},
        {{"--file="}, 0, "error: the argument for option '--file' should follow immediately after the equal sign"},
        {{"--file"}, 0, "error: the required argument for option '--file' is missing"},
        {{"--file", "-v"}, 0, "error: the required argument for option '--file' is missing"},
        {{"--file", "--verbose"}, 0, "file=--verbose"},
        // An error found while probing the next token names that token.
        {{"--file", "--name="},
         0,
         "error: the argument for option '--name' should follow immediately after the equal sign"},
        {{"--file", "-z"}, 0, "file=-z"},
        {{"--verbose=1"}, 0, "error: option '--verbose' does not take any arguments"},
        {{"--in", "a", "b", "c"}, 0, "in=a,b,c"},
        {{"--in", "a", "--", "b"}, 0, "in=a|#0=b"},
        {{"--in", "a", "-v", "b"}, 0, "in=a|verbose|#0=b"},
        {{"--level", "3", "x"}, 0, "level=3|#0=x"},
        {{"--level"}, 0, "level"},
        {{"-l5"}, 0, "level=5"},
        {{"-"}, 0, "#0=-"},
        {{"-5"}, 0, "error: unrecognised option '-5'"},
        {{"--unknown"}, 0, "error: unrecognised option '--unknown'"},
        {{"-vz"}, 0, "error: unrecognised option '-vz'"},
        {{"a", "--", "-b", "--c"}, 0, "#0=a|#1=-b|#2=--c"},
        {{"--"}, 0, ""},
        {{}, 0, ""},
        {{"-X"}, 0, "Xray"},
        {{"-x"}, 0, "error: unrecognised option '-x'"},
        {{"--VERBOSE"}, 0, "error: unrecognised option '--VERBOSE'"},
    };
    run_table(*this, cases, &CmdlineTable::parse);
}

TEST_F(CmdlineTable, EachStyleBit) {
    // Each mask holds one option form with its two argument bits, so a row shows what that form
    // accepts alone and what one further bit changes.
    const int long_only = cls::allow_long | cls::long_allow_adjacent | cls::long_allow_next;
    const int dash = cls::allow_short | cls::allow_dash_for_short | cls::short_allow_adjacent | cls::short_allow_next;
    const int slash = cls::allow_short | cls::allow_slash_for_short | cls::short_allow_adjacent | cls::short_allow_next;
    const int disguise = cls::allow_long_disguise | cls::long_allow_adjacent | cls::long_allow_next;
    // A token whose form is not enabled is no error but a positional: with only long options on,
    // "-v" becomes #0. Without short_groups, the "a" in "-va" is read as an adjacent argument of
    // -v, which takes none; with grouping the same token gives two options. Abbreviation errors
    // repeat the prefix in use, so the disguised form reports "-nam" with one dash.
    const std::vector<ArgvCase> cases = {
        {{"--verbose", "-v"}, long_only, "verbose|#0=-v"},
        {{"--verb"}, long_only, "error: unrecognised option '--verb'"},
        {{"--verb"}, long_only | cls::allow_abbreviation, "verbose"},
        {{"-v", "--verbose"}, dash, "verbose|#0=--verbose"},
        {{"-va"}, dash, "error: option '-v' does not take any arguments"},
        {{"-va"}, dash | cls::allow_short_groups, "verbose|-a"},
        {{"/v", "/fx", "/f", "y"}, slash, "verbose|file=x|file=y"},
        {{"-v"}, slash, "#0=-v"},
        {{"-verbose", "-file=x", "-file", "y"}, disguise, "verbose|file=x|file=y"},
        {{"-nothing"}, disguise, "#0=-nothing"},
        {{"-nam"},
         disguise | cls::allow_abbreviation,
         "error: option '-nam' is ambiguous and matches '-name', and '-named'"},
        {{"/verbose"}, disguise | slash, "verbose"},
        {{"--VERBOSE", "--Fi", "x"}, cls::standard_style | cls::long_ignore_case, "verbose|file=x"},
        {{"-x", "-X"}, cls::standard_style | cls::short_ignore_case, "Xray|Xray"},
        {{"-V"}, cls::standard_style | cls::short_ignore_case, "error: unrecognised option '-V'"},
        // The adjacent/next bits are checked by the style check only.
        {{"--file", "x", "--name=y"}, cls::allow_long | cls::long_allow_adjacent, "file=x|name=y"},
    };
    run_table(*this, cases, &CmdlineTable::parse);
}

TEST_F(Cmdline, IgnoresCaseFlagFollowsKeyLength) {
    po::detail::cmdline cmd(strings{"--verbose", "-a"});
    // Only long names ignore case here, so the flag must be set for "verbose" and clear for "-a".
    cmd.style(cls::standard_style | cls::long_ignore_case);
    cmd.set_options_description(desc);
    const auto opts = cmd.run();
    // An assertion rather than an expectation, because the lines below index into the result.
    ASSERT_EQ(opts.size(), 2u);
    EXPECT_TRUE(opts[0].ignores_case);
    EXPECT_FALSE(opts[1].ignores_case);
}

TEST_F(Cmdline, SourceTokensOnlyOnLastOfGroup) {
    po::detail::cmdline cmd(strings{"-abc", "t"});
    cmd.set_options_description(desc);
    const auto opts = cmd.run();
    ASSERT_EQ(opts.size(), 3u);
    // The tokens of a group are recorded once, on its last option. Joining source_tokens over all
    // the options thus gives the command line back without repeating "-abc".
    EXPECT_TRUE(opts[0].source_tokens.empty());
    EXPECT_TRUE(opts[1].source_tokens.empty());
    EXPECT_EQ(opts[2].source_tokens, (strings{"-abc", "t"}));
}

TEST(CmdlineStyle, Check) {
    // The full texts are compared, because the message is what tells which of the three rules was
    // broken; the exception type is the same for all.
    const std::string long_msg =
        "vantle::program_options misconfiguration: choose one or other of 'command_line_style::long_allow_next' "
        "(whitespace separated arguments) or 'command_line_style::long_allow_adjacent' ('=' separated arguments) "
        "for long options.";
    const std::string short_msg =
        "vantle::program_options misconfiguration: choose one or other of 'command_line_style::short_allow_next' "
        "(whitespace separated arguments) or 'command_line_style::short_allow_adjacent' ('=' separated arguments) "
        "for short options.";
    const std::string prefix_msg =
        "vantle::program_options misconfiguration: choose one or other of "
        "'command_line_style::allow_slash_for_short' (slashes) or 'command_line_style::allow_dash_for_short' "
        "(dashes) for short options.";
    struct Case {
        int style;
        std::string message;  // empty: accepted
    };
    // The rows also fix the order of the checks: a long option without an argument bit is reported
    // before the short one, and the prefix rule shows only once a short argument bit is present.
    const Case cases[] = {
        {0, ""},
        {cls::allow_short, short_msg},
        {cls::allow_long, long_msg},
        {cls::allow_long_disguise, long_msg},
        {cls::allow_long | cls::allow_short, long_msg},  // the long rule is tested first
        {cls::allow_short | cls::short_allow_next, prefix_msg},
        {cls::allow_short | cls::short_allow_adjacent | cls::allow_slash_for_short, ""},
        {cls::allow_long | cls::long_allow_next, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        po::detail::cmdline cmd(strings{});
        try {
            cmd.style(c.style);
            // Reached only when the style was accepted, so a row that expects a message fails
            // here.
            EXPECT_EQ(c.message, "");
        } catch (const po::invalid_command_line_style& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    po::detail::cmdline cmd(strings{});
    // Zero stands for the default style and not for a style with every bit off, which is why
    // abbreviation is active afterwards.
    cmd.style(0);
    EXPECT_TRUE(cmd.is_style_active(cls::allow_abbreviation));
    EXPECT_EQ(cmd.get_canonical_option_prefix(), 1);
}

TEST(CmdlineStyle, CanonicalPrefix) {
    // Each pair is a style and the prefix expected for it. The second row enables disguised long
    // options together with dashed short ones and expects another value than the dash alone, so
    // the long form takes precedence.
    const std::pair<int, int> cases[] = {
        {cls::standard_style, 1},
        {cls::allow_long_disguise | cls::long_allow_next | cls::allow_short | cls::allow_dash_for_short |
             cls::short_allow_next,
         4096},
        {cls::allow_short | cls::allow_dash_for_short | cls::short_allow_next, 4},
        {cls::allow_short | cls::allow_slash_for_short | cls::short_allow_next, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        po::detail::cmdline cmd(strings{});
        cmd.style(c.first);
        EXPECT_EQ(cmd.get_canonical_option_prefix(), c.second);
    }
}

TEST_F(Cmdline, Positional) {
    po::positional_options_description both;
    // One name with a limit of one, then a trailing name for the rest: positions 0, 1 and 2 give
    // input, output, output.
    both.add("input", 1).add("output", -1);
    po::positional_options_description one;
    one.add("input", 1);
    po::positional_options_description counted;
    counted.add("first", 2).add("second", 1);
    // The rows point at the descriptions above, which live until the end of the test.
    struct Case {
        const po::positional_options_description* pos;
        strings args;
        const char* expected;
    };
    // Positions count only positional tokens, so "-v" uses no number, and counting goes on across
    // the terminator: "-y" after "--" is position 1. With one name and no trailing name, the
    // second token exceeds the limit of 1 and fails the whole parse.
    const Case cases[] = {
        {&both, {"x", "y", "z"}, "input#0=x|output#1=y|output#2=z"},
        {&both, {"-v", "x", "--", "-y"}, "verbose|input#0=x|output#1=-y"},
        {&one, {"x"}, "input#0=x"},
        {&one, {"x", "y"}, "error: too many positional options have been specified on the command line"},
        {&counted, {"a", "b", "c"}, "first#0=a|first#1=b|second#2=c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(parse(c.args, 0, c.pos), c.expected);
    }
    // A trailing name lifts the limit to the largest 32-bit unsigned value; counted names alone
    // give the sum of their counts, 2 + 1 = 3.
    EXPECT_EQ(both.max_total_count(), 4294967295u);
    EXPECT_EQ(counted.max_total_count(), 3u);
    EXPECT_EQ(counted.name_for_position(1), "first");
    // Position 7 lies past the three entries, and without a trailing name the result is empty.
    EXPECT_EQ(counted.name_for_position(7), "");
}

TEST(Positional, CountBelowMinusOneIsRejected) {
    po::positional_options_description pos;
    pos.add("a", 2);
    EXPECT_THROW(pos.add("b", -2), po::error);
    // The count is checked before the list changes, so the rejected call leaves both entries of
    // "a" in place.
    EXPECT_EQ(pos.max_total_count(), 2u);
    EXPECT_EQ(pos.name_for_position(1), "a");
}

TEST_F(Cmdline, UnregisteredAndCollect) {
    po::detail::cmdline cmd(strings{"--foo=1", "-q", "x", "-v"});
    cmd.set_options_description(desc);
    cmd.allow_unregistered();
    const auto opts = cmd.run();
    // An unknown long option keeps its adjacent value and loses its dashes in the key, while an
    // unknown short one keeps its dash. Neither takes the next token, so "x" stays positional.
    EXPECT_EQ(describe(opts), "foo=1?|-q?|#0=x|verbose");
    // Collecting returns the original tokens, not keys and values, so "--foo=1" comes back in one
    // piece and could be passed to another parser. The known "-v" is left out in both modes.
    EXPECT_EQ(po::collect_unrecognized(opts, po::include_positional), (strings{"--foo=1", "-q", "x"}));
    EXPECT_EQ(po::collect_unrecognized(opts, po::exclude_positional), (strings{"--foo=1", "-q"}));
}

TEST_F(Cmdline, AdditionalAndStyleParsers) {
    po::detail::cmdline cmd(strings{"@cfg", "+v", "++n", "plain", "--file", "@x"});
    cmd.set_options_description(desc);
    // Translates one token into a key and a value. An empty key means the token is not claimed and
    // goes on to the other parsers; the size test leaves a lone "@" unclaimed.
    cmd.set_additional_parser([](const std::string& s) -> std::pair<std::string, std::string> {
        if (s.size() > 1 && s[0] == '@')
            return {"file", s.substr(1)};
        if (s == "+v")
            return {"verbose", ""};
        return {"", ""};
    });
    // Works on the list of remaining tokens and has to erase what it takes, as it does for "++n".
    // An empty result with the list untouched passes the token on.
    cmd.extra_style_parser([](strings& args) {
        std::vector<po::option> r;
        if (args.front().compare(0, 2, "++") == 0) {
            r.push_back(po::option("name", strings{args.front().substr(2)}));
            args.erase(args.begin());
        }
        return r;
    });
    // "@x" is claimed by the additional parser, but its whole text names no
    // option, so it is taken as the value of --file.
    EXPECT_EQ(describe(cmd.run()), "file=cfg|verbose|name=n|#0=plain|file=@x");
}

TEST_F(Cmdline, AdditionalParserKeyWithoutDescriptionIsNamedByKey) {
    // No rule of the default style matches "%x", so the additional parser alone decides its key.
    po::detail::cmdline cmd(strings{"%x"});
    cmd.set_options_description(desc);
    cmd.set_additional_parser([](const std::string&) { return std::pair<std::string, std::string>("undeclared", ""); });
    try {
        cmd.run();
        // Reached only if run did not throw.
        FAIL();
    } catch (const po::unknown_option& e) {
        // The message names the key the parser returned, not the token "%x" that was typed.
        EXPECT_EQ(std::string(e.what()), "unrecognised option 'undeclared'");
    }
}

TEST(CmdlineMisuse, ClearErrors) {
    const char* argv[] = {"prog", "--x", nullptr};
    EXPECT_THROW(po::detail::cmdline(-1, argv), po::error);
    EXPECT_THROW(po::detail::cmdline(2, nullptr), po::error);
    // The null sits inside the stated count, unlike the closing null of the array above, which a
    // count of 2 never reaches.
    const char* holes[] = {"prog", nullptr, "x"};
    EXPECT_THROW(po::detail::cmdline(3, holes), po::error);
    // A count of zero is accepted even with a null array and gives an empty parse.
    po::detail::cmdline empty(0, nullptr);
    // Construction succeeds without a description; the error comes only when run is called, here
    // and through the builder below.
    po::detail::cmdline no_desc(2, argv);
    EXPECT_THROW(no_desc.run(), po::error);
    po::options_description desc;
    empty.set_options_description(desc);
    EXPECT_TRUE(empty.run().empty());
    EXPECT_THROW(po::command_line_parser(strings{"--x"}).run(), po::error);
}

TEST(CmdlineBuilder, ParseCommandLineAndWide) {
    po::options_description desc;
    desc.add_options()("name,n", po::value<std::string>())("flag", "");
    // The first element is the program name and is skipped, so only three tokens are parsed.
    const char* argv[] = {"prog", "-n", "joe", "--flag"};
    const po::parsed_options p = po::parse_command_line(4, argv, desc);
    EXPECT_EQ(describe(p.options), "name=joe|flag");
    // The result keeps the address of the description and not a copy, so desc has to outlive it:
    // store reads the options through this pointer.
    EXPECT_EQ(p.description, &desc);
    EXPECT_EQ(p.option_style, 1);

    // Wide input is held twice in the result, once as wide values and once as UTF-8, and both
    // forms are checked.
    const wchar_t* wargv[] = {L"prog", L"--name=\u00e9"};
    const po::wparsed_options w = po::parse_command_line(2, wargv, desc);
    ASSERT_EQ(w.options.size(), 1u);
    EXPECT_EQ(w.options[0].values[0], std::wstring(1, wchar_t(0xE9)));
    // U+00E9 takes two bytes in UTF-8: the low bits 00011 of C3 and 101001 of A9 join to 11101001,
    // which is E9.
    EXPECT_EQ(w.utf8_options.options[0].values[0], "\xC3\xA9");

    const po::parsed_options s = po::command_line_parser(strings{"/n", "x"})
                                     .options(desc)
                                     .style(cls::allow_short | cls::allow_slash_for_short | cls::short_allow_next)
                                     .run();
    EXPECT_EQ(describe(s.options), "name=x");
    // The stored style is the canonical prefix rather than the full mask; slash-only short options
    // give the same 8 in the prefix test.
    EXPECT_EQ(s.option_style, 8);
}

}  // namespace

namespace {

TEST_F(Cmdline, DisguisedLongOptionErrorsNameTheOption) {
    const int disguise = cls::allow_long_disguise | cls::long_allow_adjacent | cls::long_allow_next;
    struct row {
        strings args;
        int style;
        const char* expected;
    };
    const row rows[] = {
        // The long-option syntax error names the option, not the token.
        {{"-file="}, disguise, "error: the argument for option '-file' should follow immediately after the equal sign"},
        {{"-file="},
         disguise | cls::allow_long,
         "error: the argument for option '--file' should follow immediately after the equal sign"},
        {{"--file="},
         disguise | cls::allow_long,
         "error: the argument for option '--file' should follow immediately after the equal sign"},
        // An error of the name search quotes the token as typed.
        {{"-na=x"},
         disguise | cls::allow_abbreviation,
         "error: option '-na=x' is ambiguous and matches '-name', and '-named'"},
        {{"-file=x", "-name", "y"}, disguise, "file=x|name=y"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.args.front() + " " + std::to_string(r.style));
        EXPECT_EQ(parse(r.args, r.style), r.expected);
    }
}

TEST_F(Cmdline, PublicRecognisersTakeFromTheFront) {
    po::detail::cmdline cmd(strings{});
    cmd.set_options_description(desc);
    strings args{"--file=x", "-v", "rest"};
    EXPECT_EQ(describe(cmd.parse_long_option(args)), "file=x");
    EXPECT_EQ(args, (strings{"-v", "rest"}));
    EXPECT_TRUE(cmd.parse_long_option(args).empty());
    EXPECT_EQ(describe(cmd.parse_short_option(args)), "-v");
    EXPECT_EQ(args, (strings{"rest"}));

    // finish_option takes what it needs from the front of the given list.
    po::option o("file", strings{});
    strings more{"value", "next"};
    cmd.finish_option(o, more, {});
    EXPECT_EQ(o.values, (strings{"value"}));
    EXPECT_EQ(more, (strings{"next"}));

    strings with_terminator{"--", "a", "-b"};
    EXPECT_EQ(describe(cmd.parse_terminator(with_terminator)), "#2147483647=a|#2147483647=-b");
    EXPECT_TRUE(with_terminator.empty());
}

// Many tokens: a parser or store that erases from the front or copies the
// stored list per token takes minutes here instead of a fraction of a
// second.
TEST(CmdlineScale, ManyTokensParseAndStore) {
    po::options_description desc;
    std::vector<std::string> files;
    int level = 0;
    desc.add_options()("level,l", po::value<int>(&level))("verbose,v", "")("files", po::value<strings>(&files))(
        "in", po::value<strings>()->multitoken());
    po::positional_options_description pos;
    pos.add("files", -1);

    const std::size_t n = 200000;
    strings args;
    args.reserve(n + 8);
    args.push_back("-v");
    for (std::size_t i = 0; i < n; ++i)
        args.push_back("f" + std::to_string(i));
    args.push_back("--level=4");
    args.push_back("--in");
    for (std::size_t i = 0; i < n / 4; ++i)
        args.push_back("i" + std::to_string(i));
    args.push_back("--");
    args.push_back("-last");

    po::variables_map vm;
    po::store(po::command_line_parser(args).options(desc).positional(pos).run(), vm);
    po::notify(vm);
    EXPECT_EQ(level, 4);
    ASSERT_EQ(files.size(), n + 1);
    EXPECT_EQ(files[0], "f0");
    EXPECT_EQ(files[n - 1], "f" + std::to_string(n - 1));
    EXPECT_EQ(files[n], "-last");
    EXPECT_EQ(vm["in"].as<strings>().size(), n / 4);
    EXPECT_EQ(vm["in"].as<strings>().back(), "i" + std::to_string(n / 4 - 1));
}

TEST(CmdlineWide, NonAsciiForNarrowValueIsAnOptionError) {
    po::options_description desc;
    desc.add_options()("name,n", po::value<std::string>())("wide", po::wvalue<std::wstring>())("count",
                                                                                               po::value<int>());
    struct row {
        std::vector<std::wstring> args;
        const char* expected;  // empty: stored
    };
    const row rows[] = {
        {{L"--name", L"\u00e9"}, "the argument ('<unrepresentable unicode string>') for option '--name' is invalid"},
        // Named with the parser's long prefix, as store names every option.
        {{L"-n\u4e2d"}, "the argument ('<unrepresentable unicode string>') for option '--name' is invalid"},
        {{L"--count=\u00e9"}, "the argument ('<unrepresentable unicode string>') for option '--count' is invalid"},
        {{L"--name", L"plain", L"--wide", L"\u00e9"}, ""},
        // Short names are single octets: "-\u00e9" names no option.
        {{L"-\u00e9"}, "unrecognised option '-\xC3\xA9'"},
        // A wide character with no UTF-8 form (past 31 bits) is refused
        // when the parser is built.
        {{L"--name", std::wstring(1, wchar_t(-1))}, "the command line holds a character that has no UTF-8 form"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.expected);
        std::string got;
        try {
            po::variables_map vm;
            po::store(po::wcommand_line_parser(r.args).options(desc).run(), vm);
            po::notify(vm);
        } catch (const po::error& e) {
            got = e.what();
        }
        EXPECT_EQ(got, r.expected);
    }
}

TEST(CmdlineWide, UnregisteredShortOptionSplittingACharacterIsAnOptionError) {
    po::options_description desc;
    desc.add_options()(",s", "");
    // "-s\u00e9": s starts a group, then the octets of the character make
    // an option "-\xC3" with the value "\xA9", which has no wide form.
    for (const std::wstring& token : {std::wstring(L"-\u00e9"), std::wstring(L"-s\u00e9x")}) {
        try {
            po::wcommand_line_parser(std::vector<std::wstring>{token}).options(desc).allow_unregistered().run();
            ADD_FAILURE() << "no error";
        } catch (const po::invalid_option_value& e) {
            EXPECT_EQ(std::string(e.what()), "the argument ('<unrepresentable unicode string>') for option '" +
                                                 vantle::to_utf8(token) + "' is invalid");
        }
    }
    // Whole characters in values and names are kept.
    const po::wparsed_options ok = po::wcommand_line_parser(std::vector<std::wstring>{L"--\u00e9t\u00e9=\u4e2d"})
                                       .options(desc)
                                       .allow_unregistered()
                                       .run();
    ASSERT_EQ(ok.options.size(), 1u);
    EXPECT_EQ(ok.options[0].values, (std::vector<std::wstring>{L"\u4e2d"}));
    EXPECT_EQ(po::collect_unrecognized(ok.options, po::include_positional),
              (std::vector<std::wstring>{L"--\u00e9t\u00e9=\u4e2d"}));
}

TEST(CmdlineStyle, CombinedWordsNeedNoCast) {
    po::detail::cmdline cmd(strings{});
    cmd.style(cls::allow_long | cls::long_allow_next);
    cmd.check_style(cls::allow_long | cls::long_allow_adjacent);
    EXPECT_TRUE(cmd.is_style_active(cls::allow_long));
    EXPECT_TRUE(cmd.is_style_active(cls::allow_long | cls::allow_short));
    EXPECT_FALSE(cmd.is_style_active(cls::allow_short | cls::allow_long_disguise));
    EXPECT_THROW(cmd.check_style(cls::allow_short | cls::short_allow_next), po::invalid_command_line_style);
    po::options_description desc;
    EXPECT_NO_THROW(
        po::command_line_parser(strings{}).options(desc).style(cls::standard_style | cls::allow_long_disguise));
}

}  // namespace
