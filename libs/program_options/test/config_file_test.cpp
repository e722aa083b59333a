// Configuration files: the line syntax, sections, wildcard names and their
// conflicts, unregistered names, the file-name and wide forms, and how a
// file stores beside the command line.
#include <vantle/program_options.hpp>
#include <vantle/program_options/detail/config_file.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace po = vantle::program_options;
using strings = std::vector<std::string>;

namespace {

// key=value per option, '|' between; "?" marks an unregistered option.
std::string describe(const std::vector<po::option>& opts) {
    std::string out;
    for (const auto& o : opts) {
        if (!out.empty())
            out += '|';
        out += o.option_key + "=";
        for (std::size_t i = 0; i < o.values.size(); ++i)
            out += (i ? "," : "") + o.values[i];
        if (o.is_unregistered)
            out += '?';
    }
    return out;
}

class ConfigFile : public ::testing::Test {
protected:
    ConfigFile() {
        desc.add_options()("port", po::value<int>())("name", po::value<std::string>())("server.port", po::value<int>())(
            "server.host", po::value<std::string>())("path", po::value<strings>()->composing())(
            "log*", po::value<std::string>())("logger", po::value<std::string>())("a", po::value<std::string>())(
            ".x", po::value<std::string>());
    }

    // The parse result, or "error: " + the message.
    std::string parse(const std::string& text, bool unregistered = false) {
        std::istringstream is(text);
        try {
            const po::parsed_options p = po::parse_config_file(is, desc, unregistered);
            EXPECT_EQ(p.description, &desc);
            EXPECT_EQ(p.option_style, 0);
            return describe(p.options);
        } catch (const po::error& e) {
            return std::string("error: ") + e.what();
        }
    }

    po::options_description desc;
};

TEST_F(ConfigFile, Syntax) {
    struct row {
        const char* text;
        bool unregistered;
        const char* expected;
    };
    const row rows[] = {
        {"", false, ""},
        {"\n\n  \t\r\n# only a comment\n", false, ""},
        {"port=80", false, "port=80"},
        {"  port \t=\t 80  \r\n", false, "port=80"},
        // Comments after values; '#' starts one even inside a value.
        {"port = 80 # main\nname = a#b", false, "port=80|name=a"},
        // Further '=' belong to the value.
        {"a = b = c", false, "a=b = c"},
        {"name=", false, "name="},
        {"name = \t", false, "name="},
        // Sections prefix the names; a trailing '.' is not doubled.
        {"[server]\nport = 80 # main", false, "server.port=80"},
        {"[server.]\nport = 80", false, "server.port=80"},
        {"[server]\nport=1\nhost=h\n[]\nx=2", false, "server.port=1|server.host=h|.x=2"},
        // The section name is not trimmed inside the brackets.
        {"[ server ]\nport=1", true, " server .port=1?"},
        // " = 5" names the section prefix alone.
        // The empty name shows as no name at all.
        {" = 5", false, "error: unrecognised option"},
        {"[server]\n = 5", false, "error: unrecognised option 'server.'"},
        {" = 5", true, "=5?"},
        // Wildcards: log* takes logfile and log.x but not log; logger is
        // a name of its own.
        {"logger=1\nlogfile=x\nlog.x=y", false, "logger=1|logfile=x|log.x=y"},
        {"log=1", false, "error: unrecognised option 'log'"},
        {"unknown=1", false, "error: unrecognised option 'unknown'"},
        {"port=1\nunknown=2\nname=n", true, "port=1|unknown=2?|name=n"},
        {"[srv]\nport=1", true, "srv.port=1?"},
        // Lines that are neither.
        {"port", false, "error: the options configuration file contains an invalid line 'port'"},
        {"  just words  # and = in comment", false,
         "error: the options configuration file contains an invalid line 'just words'"},
        {"[server", false, "error: the options configuration file contains an invalid line '[server'"},
        {"[", false, "error: the options configuration file contains an invalid line '['"},
        // No line continuation, no quoting.
        {"name = \"quoted\" \\", false, "name=\"quoted\" \\"},
        // Repeats are kept in file order; store decides what they mean.
        {"path=a\npath=b", false, "path=a|path=b"},
        // The last line needs no newline.
        {"port=1\nname=n", false, "port=1|name=n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(parse(r.text, r.unregistered), r.expected);
    }
}

TEST_F(ConfigFile, OptionFieldsAndErrorClasses) {
    std::istringstream is("[s]\nv = x y\n");
    const po::parsed_options p = po::parse_config_file(is, desc, true);
    ASSERT_EQ(p.options.size(), 1u);
    const po::option& o = p.options.front();
    EXPECT_EQ(o.option_key, "s.v");
    EXPECT_EQ(o.values, (strings{"x y"}));
    EXPECT_EQ(o.source_tokens, (strings{"s.v", "x y"}));
    EXPECT_EQ(o.position, -1);
    EXPECT_TRUE(o.is_unregistered);

    std::istringstream bad("port=1\nnot a line\n");
    try {
        po::parse_config_file(bad, desc);
        FAIL();
    } catch (const po::invalid_config_file_syntax& e) {
        EXPECT_EQ(e.kind(), po::invalid_syntax::invalid_config_line);
        EXPECT_EQ(e.offending_tokens(), "not a line");
    }
    std::istringstream unknown("zz=1");
    EXPECT_THROW(po::parse_config_file(unknown, desc), po::unknown_option);
}

TEST(ConfigFileNames, WildcardConflictsAndShortOnlyOptions) {
    struct row {
        strings names;
        const char* expected;  // empty: no error
    };
    const row rows[] = {
        {{"foo*", "fo*"}, "options 'foo*' and 'fo*' will both match the same arguments from the configuration file"},
        {{"fo*", "foo*"}, "options 'foo*' and 'fo*' will both match the same arguments from the configuration file"},
        // The set is sorted: "abc*" comes before "abcd*", which conflicts
        // with the prefix after it.
        {{"abcd*", "abc*"},
         "options 'abcd*' and 'abc*' will both match the same arguments from the configuration file"},
        {{"b*", "a*", "ab*"}, "options 'ab*' and 'a*' will both match the same arguments from the configuration file"},
        // Names sort with their '*', prefixes without it: "x!*" comes first,
        // and the shorter "x" then finds it after itself.
        {{"x*", "x!*"}, "options 'x*' and 'x!*' will both match the same arguments from the configuration file"},
        // Disjoint prefixes and a literal name under a wildcard are fine.
        {{"abc*", "abd*", "abcx", "b*"}, ""},
        // The empty wildcard takes every name, so it overlaps any other.
        {{"*", "x*"}, "options 'x*' and '*' will both match the same arguments from the configuration file"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.names.front() + " " + r.names.back());
        po::options_description d;
        for (const auto& n : r.names)
            d.add_options()(n, po::value<std::string>());
        std::istringstream is("");
        std::string got;
        try {
            po::parse_config_file(is, d);
        } catch (const po::error& e) {
            got = e.what();
        }
        EXPECT_EQ(got, r.expected);
    }

    po::options_description d;
    d.add_options()("long", "")(",s", "");
    std::istringstream is("long=1");
    try {
        po::parse_config_file(is, d);
        FAIL();
    } catch (const po::error& e) {
        EXPECT_STREQ(e.what(), "abbreviated option names are not permitted in options configuration files");
    }
}

TEST(ConfigFileIterator, AllowedNamesAndEnd) {
    struct probe : po::detail::common_config_file_iterator {
        probe(const std::set<std::string>& names) : common_config_file_iterator(names) {}
    };
    const probe p({"abc*", "logger", "x.y*"});
    struct row {
        const char* name;
        bool allowed;
    };
    const row rows[] = {{"abcd", true}, {"abc.x", true},  {"abc", false}, {"ab", false},
                        {"abd", false}, {"logger", true}, {"log", false}, {"loggers", false},
                        {"x.y", false}, {"x.yz", true},   {"", false},    {"zzz", false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(p.allowed_option(r.name), r.allowed);
    }

    // A base iterator reads nothing; the end compares equal to itself.
    probe q({"a"});
    q.get();
    EXPECT_TRUE(q == po::detail::common_config_file_iterator());
    std::istringstream is("a=1\na=2");
    po::detail::basic_config_file_iterator<char> i(is, {"a"}), end;
    ASSERT_TRUE(i != end);
    EXPECT_EQ(i->values.front(), "1");
    ++i;
    EXPECT_EQ((*i).values.front(), "2");
    ++i;
    EXPECT_TRUE(i == end);
}

// A file in the test's own temporary directory, removed afterwards.
class ConfigFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/po_config_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        file = dir + "/app.cfg";
    }
    void TearDown() override {
        std::remove(file.c_str());
        rmdir(dir.c_str());
    }
    void write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

    std::string dir, file;
};

TEST_F(ConfigFileOnDisk, ByNameNarrowAndWide) {
    po::options_description desc;
    desc.add_options()("name", po::value<std::string>())("wname", po::wvalue<std::wstring>());
    write("name = caf\xC3\xA9\nwname = caf\xC3\xA9\n");

    const po::parsed_options narrow = po::parse_config_file(file.c_str(), desc);
    EXPECT_EQ(describe(narrow.options), "name=caf\xC3\xA9|wname=caf\xC3\xA9");
    const po::parsed_options by_string = po::parse_config_file(file, desc);
    EXPECT_EQ(describe(by_string.options), describe(narrow.options));

    // A wide stream of already decoded text: values come out wide, and
    // store reads them as UTF-8.
    std::wistringstream wis(L"name = cafe\nwname = caf\u00e9\n");
    const po::wparsed_options wide = po::parse_config_file(wis, desc);
    ASSERT_EQ(wide.options.size(), 2u);
    EXPECT_EQ(wide.options[1].values.front(), L"caf\u00e9");
    EXPECT_EQ(wide.utf8_options.options[1].values.front(), "caf\xC3\xA9");
    po::variables_map vm;
    po::store(wide, vm);
    EXPECT_EQ(vm["wname"].as<std::wstring>(), L"caf\u00e9");
    EXPECT_EQ(vm["name"].as<std::string>(), "cafe");

    // A non-ASCII value for a narrow-typed option cannot be had in the
    // classic locale: an option error naming it.
    std::wistringstream wbad(L"name = caf\u00e9\n");
    po::variables_map vm_bad;
    try {
        po::store(po::parse_config_file(wbad, desc), vm_bad);
        FAIL();
    } catch (const po::invalid_option_value& e) {
        EXPECT_STREQ(e.what(), "the argument ('<unrepresentable unicode string>') for option 'name' is invalid");
    }

    // The wide file form opens a wide file stream (ASCII here, which any
    // locale reads).
    write("name = plain\n");
    const po::wparsed_options wfile = po::parse_config_file<wchar_t>(file.c_str(), desc);
    ASSERT_EQ(wfile.options.size(), 1u);
    EXPECT_EQ(wfile.options[0].values.front(), L"plain");
}

TEST_F(ConfigFileOnDisk, UnreadableFile) {
    po::options_description desc;
    desc.add_options()("name", po::value<std::string>());
    const std::string missing = dir + "/missing.cfg";
    for (const std::string& name : {missing, dir}) {
        SCOPED_TRACE(name);
        try {
            po::parse_config_file(name.c_str(), desc);
            // A directory opens on some systems but cannot be read.
            ADD_FAILURE() << "no error";
        } catch (const po::reading_file& e) {
            EXPECT_EQ(std::string(e.what()), "can not read options configuration file '" + name + "'");
        }
        EXPECT_THROW(po::parse_config_file<wchar_t>(name.c_str(), desc), po::reading_file);
    }
}

TEST_F(ConfigFileOnDisk, CommandLineWinsComposingMerges) {
    po::options_description desc;
    int level = 0;
    desc.add_options()("level", po::value<int>(&level)->default_value(1))("path", po::value<strings>()->composing())(
        "name", po::value<std::string>())("required", po::value<std::string>()->required());
    write("level = 9\npath = /etc\nname = from-file\nrequired = yes\n");

    const char* argv[] = {"prog", "--level=5", "--path", "/usr"};
    po::variables_map vm;
    po::store(po::parse_command_line(4, argv, desc), vm);
    po::store(po::parse_config_file(file.c_str(), desc), vm);
    po::notify(vm);
    EXPECT_EQ(level, 5);
    EXPECT_FALSE(vm["level"].defaulted());
    EXPECT_EQ(vm["path"].as<strings>(), (strings{"/usr", "/etc"}));
    EXPECT_EQ(vm["name"].as<std::string>(), "from-file");

    // Twice in one file is still an error for an ordinary option, and it
    // is named as the file names it.
    write("name = a\nname = b\n");
    po::variables_map vm2;
    try {
        po::store(po::parse_config_file(file.c_str(), desc), vm2);
        FAIL();
    } catch (const po::multiple_occurrences& e) {
        EXPECT_STREQ(e.what(), "option 'name' cannot be specified more than once");
    }
    // A bad value names the option without prefix.
    write("level = high\n");
    po::variables_map vm3;
    try {
        po::store(po::parse_config_file(file.c_str(), desc), vm3);
        FAIL();
    } catch (const po::invalid_option_value& e) {
        EXPECT_STREQ(e.what(), "the argument ('high') for option 'level' is invalid");
    }
}

}  // namespace
