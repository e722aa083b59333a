// Options from the environment, and split_unix checked against a table
// and, where both define the result, against Python's shlex.split.
#include <vantle/program_options.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace po = vantle::program_options;
using strings = std::vector<std::string>;

namespace {

// Flattens the options into one string, so a single comparison checks keys, values and order:
// log_level with 3 and mixed_case with a=b give "log_level=3|mixed_case=a=b". Each option must
// also hold exactly one value, no source tokens and position -1.
std::string describe(const std::vector<po::option>& opts) {
    std::string out;
    for (const auto& o : opts) {
        if (!out.empty())
            out += '|';
        out += o.option_key + "=" + (o.values.empty() ? std::string("<none>") : o.values.front());
        EXPECT_EQ(o.values.size(), 1u);
        EXPECT_TRUE(o.source_tokens.empty());
        EXPECT_EQ(o.position, -1);
    }
    return out;
}

// Runs with a process environment of its own, restored afterwards.
class Environment : public ::testing::Test {
protected:
    // Only pointers are stored, so the strings must outlive their use as the environment; literals
    // do. The null entry ends the list, as environ requires.
    void use(std::vector<const char*> entries) {
        entries.push_back(nullptr);
        m_entries = entries;
        // Only the first call saves. A second call in the same test would otherwise save a pointer
        // to the fixture's own array and lose the real environment.
        if (!m_saved)
            m_saved = environ;
        environ = const_cast<char**>(m_entries.data());
    }
    // Runs even after a fatal assertion in the test body, and before m_entries is destroyed, so
    // environ is not left dangling.
    void TearDown() override {
        if (m_saved)
            environ = m_saved;
    }

private:
    std::vector<const char*> m_entries;
    char** m_saved = nullptr;
};

TEST_F(Environment, PrefixForms) {
    po::options_description desc;
    desc.add_options()("log_level", po::value<int>())("home", po::value<std::string>());
    // HOME, APPX and app_lower do not begin with APP_, since the match is case-sensitive, and
    // "APP_=" leaves no name once the prefix is gone. The value a=b shows that the split is at the
    // first equals sign, and mixed_case that the parser lets undeclared names through.
    use({"APP_LOG_LEVEL=3", "HOME=/x", "APP_=empty name", "APPX=1", "APP_Mixed_Case=a=b", "app_lower=1"});

    const po::parsed_options p = po::parse_environment(desc, "APP_");
    EXPECT_EQ(describe(p.options), "log_level=3|mixed_case=a=b");
    EXPECT_EQ(p.description, &desc);
    EXPECT_EQ(p.option_style, 0);
    EXPECT_EQ(describe(po::parse_environment(desc, std::string("APP_")).options), describe(p.options));
    EXPECT_EQ(describe(po::parse_environment(desc, std::string_view("APP_")).options), describe(p.options));

    // The empty prefix takes every variable, names folded.
    EXPECT_EQ(describe(po::parse_environment(desc, "").options),
              "app_log_level=3|home=/x|app_=empty name|appx=1|app_mixed_case=a=b|app_lower=1");
}

TEST_F(Environment, MapperAndStore) {
    po::options_description desc;
    int level = 0;
    desc.add_options()("level", po::value<int>(&level))("home", po::value<std::string>());
    use({"HOME=/home/me", "LEVEL=7", "SHELL=/bin/sh", "EMPTY="});

    std::vector<std::string> asked;
    // The mapper gets the name with its case unchanged and returns the option key. An empty result
    // drops the variable, as for SHELL and EMPTY.
    const auto mapper = [&asked](const std::string& name) -> std::string {
        asked.push_back(name);
        if (name == "HOME")
            return "home";
        if (name == "LEVEL")
            return "level";
        return "";
    };
    const po::parsed_options p = po::parse_environment(desc, mapper);
    EXPECT_EQ(asked, (strings{"HOME", "LEVEL", "SHELL", "EMPTY"}));
    EXPECT_EQ(describe(p.options), "home=/home/me|level=7");

    // The command line wins over the environment.
    const char* argv[] = {"prog", "--level=2"};
    po::variables_map vm;
    // The first source stored wins, so the order of these two calls matters: level stays 2 and the
    // environment's 7 is ignored, while home comes from the environment alone.
    po::store(po::parse_command_line(2, argv, desc), vm);
    po::store(p, vm);
    po::notify(vm);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(vm["home"].as<std::string>(), "/home/me");

    // An undeclared key mapped through is rejected by store, named by key.
    use({"APP_OTHER=1"});
    po::variables_map vm2;
    try {
        po::store(po::parse_environment(desc, "APP_"), vm2);
        FAIL();
    } catch (const po::unknown_option& e) {
        EXPECT_STREQ(e.what(), "unrecognised option 'other'");
    }
}

TEST_F(Environment, EntryWithoutEqualsIsSkipped) {
    po::options_description desc;
    desc.add_options()("a", po::value<std::string>());
    // "=APP_C" has an empty name, which lacks the prefix. "APP_B=" is kept, with an empty string
    // as its value.
    use({"APP_A", "APP_B=", "=APP_C", "APP_A=1"});
    EXPECT_EQ(describe(po::parse_environment(desc, "APP_").options), "b=|a=1");
}

struct split_row {
    const char* text;
    strings tokens;
    bool like_shlex;  // shlex.split gives the same tokens
};

// In the row 'x"y' the single quote opens, the double quote closes after x, y is taken unquoted,
// and the last quote opens a quotation that ends empty, which gives xy.
const split_row split_rows[] = {
    {"a \"b c\" 'd e' f\\ g", {"a", "b c", "d e", "f g"}, true},
    {"abc", {"abc"}, true},
    {"", {}, true},
    {"  a \t  b\t", {"a", "b"}, true},
    {"a\\\"b", {"a\"b"}, true},
    {"\"a b\"c", {"a bc"}, true},
    {"a'b'c", {"abc"}, true},
    {"a\\\\b", {"a\\b"}, true},
    {"\"x\\\"y\"", {"x\"y"}, true},
    {"a\\ ", {"a "}, true},
    {"--name='a b' -x", {"--name=a b", "-x"}, true},
    {"'a\tb'", {"a\tb"}, true},
    // Where the two differ: any quote closes any other, empty quotations
    // are dropped, "\n" is a newline, an open quotation runs to the end,
    // and an escape works inside single quotes.
    {"'x\"y'", {"xy"}, false},
    {"a \"\" b", {"a", "b"}, false},
    {"a\\nb", {"a\nb"}, false},
    {"a \"b c", {"a", "b c"}, false},
    {"'a\\'b'", {"a'b"}, false},
};

TEST(SplitUnix, Table) {
    for (const split_row& r : split_rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(po::split_unix(r.text), r.tokens);
        EXPECT_EQ(po::split_unix(r.text, " \t", "'\"", "\\"), r.tokens);
    }
}

TEST(SplitUnix, Errors) {
    // An escape needs a following character, and q and b are not among those it accepts, inside
    // quotes or outside.
    const std::pair<const char*, const char*> rows[] = {
        {"a b\\", "cannot end with escape"},
        {"\\", "cannot end with escape"},
        {"a\\qb", "unknown escape sequence"},
        {"'\\b'", "unknown escape sequence"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.first);
        try {
            po::split_unix(r.first);
            ADD_FAILURE() << "no error";
        } catch (const po::escaped_list_error& e) {
            EXPECT_STREQ(e.what(), r.second);
            // A runtime error, not an option error.
            const std::runtime_error& base = e;
            (void)base;
        }
    }
    EXPECT_THROW(po::split_unix(L"x\\"), po::escaped_list_error);
}

TEST(SplitUnix, OwnCharacterSetsAndWide) {
    // The quoted comma joins b and c into "b,c", the escaped one starts ",d", and the empty tokens
    // between the closing commas are dropped.
    EXPECT_EQ(po::split_unix("a,b|,c|,^,d,,", ",", "|", "^"), (strings{"a", "b,c", ",d"}));
    // The escape may escape itself and the quotes; a space is ordinary.
    EXPECT_EQ(po::split_unix("a b;^^;^|", ";", "|", "^"), (strings{"a b", "^", "|"}));
    // Several escape characters, several quotes.
    EXPECT_EQ(po::split_unix("a%%b\\ c <d e>", " ", "<>", "%\\"), (strings{"a%b c", "d e"}));
    EXPECT_EQ(po::split_unix(L"a \"\u00e9 \u4e2d\" \\n"), (std::vector<std::wstring>{L"a", L"\u00e9 \u4e2d", L"\n"}));
    // Fed to the command-line parser.
    po::options_description desc;
    desc.add_options()("name", po::value<std::string>())("x", "");
    po::variables_map vm;
    // The split yields --name, "two words" and --x, with no program name in front, which is the
    // form this parser constructor takes.
    po::store(po::command_line_parser(po::split_unix("--name 'two words' --x")).options(desc).run(), vm);
    EXPECT_EQ(vm["name"].as<std::string>(), "two words");
    EXPECT_EQ(vm.count("x"), 1u);
}

TEST(SplitUnix, AgreesWithShlex) {
    if (std::system("python3 -c 'import shlex' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 with shlex not available";
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir_templ[] = "/tmp/po_shlex_XXXXXX";
    ASSERT_NE(mkdtemp(dir_templ), nullptr);
    const std::string dir = dir_templ;
    const std::string in = dir + "/cases", out = dir + "/tokens";
    {
        // One case a line; none of the texts holds a newline.
        std::ofstream f(in, std::ios::binary);
        for (const split_row& r : split_rows)
            if (r.like_shlex)
                f << r.text << '\n';
    }
    // The shell passes the script in single quotes, so the Python code uses double quotes only.
    // Each case becomes one record: tokens joined by 0x1f, closed by 0x1e.
    const std::string cmd =
        "python3 -c 'import shlex,sys\n"
        "for line in open(sys.argv[1], encoding=\"utf-8\"):\n"
        "    print(\"\\x1f\".join(shlex.split(line[:-1])) + \"\\x1e\")' " +
        in + " > " + out;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream f(out, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::remove(in.c_str());
    std::remove(out.c_str());
    rmdir(dir.c_str());

    std::size_t at = 0;
    for (const split_row& r : split_rows) {
        if (!r.like_shlex)
            continue;
        SCOPED_TRACE(r.text);
        const std::size_t end = all.find('\x1e', at);
        ASSERT_NE(end, std::string::npos);
        std::string record = all.substr(at, end - at);
        at = end + 2;  // the record mark and print's newline
        strings expected;
        // An empty record means no tokens. Without this check the final push_back would add one
        // empty string for the empty text.
        if (!record.empty()) {
            std::size_t s = 0;
            for (std::size_t u; (u = record.find('\x1f', s)) != std::string::npos; s = u + 1)
                expected.push_back(record.substr(s, u - s));
            expected.push_back(record.substr(s));
        }
        EXPECT_EQ(po::split_unix(r.text), expected);
        // Checks the table itself against Python, so a row wrongly marked like_shlex fails here.
        EXPECT_EQ(expected, r.tokens);
    }
}

}  // namespace
