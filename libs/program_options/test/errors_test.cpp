// Message templates, placeholder substitution and canonical option names of
// the option errors.
#include <vantle/exception/exception.hpp>
#include <vantle/program_options/errors.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace po = vantle::program_options;

namespace {

TEST(ErrorTemplates, SyntaxKinds) {
    // The kind is a plain int so that the table can also hold values without an enumerator.
    struct Case {
        int kind;
        const char* text;
    };
    // Kinds 30 to 36 have texts of their own; 29 and 37 test the fallback just outside both ends.
    // The texts are raw templates, with placeholders still unfilled.
    const Case cases[] = {
        {29, "unknown command line syntax error for '%s'"},
        {30, "the unabbreviated option '%canonical_option%' is not valid"},
        {31, "the unabbreviated option '%canonical_option%' does not take any arguments"},
        {32, "the abbreviated option '%canonical_option%' does not take any arguments"},
        {33, "the argument for option '%canonical_option%' should follow immediately after the equal sign"},
        {34, "the required argument for option '%canonical_option%' is missing"},
        {35, "option '%canonical_option%' does not take any arguments"},
        {36, "the options configuration file contains an invalid line '%invalid_line%'"},
        {37, "unknown command line syntax error for '%s'"},
        // Any 32-bit value is a kind; far ones fall back too.
        {1000, "unknown command line syntax error for '%s'"},
        {-1, "unknown command line syntax error for '%s'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(po::invalid_syntax::get_template(static_cast<po::invalid_syntax::kind_t>(c.kind)), c.text);
    }
}

TEST(ErrorTemplates, ValidationKinds) {
    struct Case {
        int kind;
        const char* text;
    };
    // Here the known range is 30 to 34, and the fallback text has no placeholder. The same number
    // selects a different text than in invalid_syntax, so the two kinds must not be mixed up.
    const Case cases[] = {
        {29, "unknown error"},
        {30, "option '%canonical_option%' only takes a single argument"},
        {31, "option '%canonical_option%' requires at least one argument"},
        {32,
         "the argument ('%value%') for option '%canonical_option%' is invalid. Valid choices are 'on|off', "
         "'yes|no', '1|0' and 'true|false'"},
        {33, "the argument ('%value%') for option '%canonical_option%' is invalid"},
        {34, "option '%canonical_option%' is not valid"},
        {35, "unknown error"},
        {1000, "unknown error"},
        {-1, "unknown error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(po::validation_error::get_template(static_cast<po::validation_error::kind_t>(c.kind)), c.text);
    }
}

TEST(ErrorTemplates, KindIsAnyInteger) {
    for (int kind : {-1, 29, 1000}) {
        SCOPED_TRACE(kind);
        const po::invalid_syntax s(static_cast<po::invalid_syntax::kind_t>(kind));
        // The constructor stores the number as given, without clamping it to a known kind; the
        // fallback is chosen when the template is looked up.
        EXPECT_EQ(static_cast<int>(s.kind()), kind);
        const po::validation_error v(static_cast<po::validation_error::kind_t>(kind));
        EXPECT_EQ(static_cast<int>(v.kind()), kind);
    }
}

// The canonical name per style and token spelling.
TEST(ErrorNames, CanonicalName) {
    struct Case {
        const char* name;
        const char* token;
        int style;
        const char* expected;
    };
    // Styles 4 and 4096 both print one dash but differ in what follows: 4 takes the first
    // character of the token after its dashes, so "-vfoo" gives "-v", while 4096 takes the full
    // option name. Dashes in front of a stored name are stripped before the prefix is added, so
    // "--verbose" with style 0 gives "verbose". For the token "--" with style 4, the prefix "-"
    // and the first character "-" make "--".
    const Case cases[] = {
        {"", "-q", 4, "-q"},  // no name: the token unchanged
        {"", "", 1, ""},
        {"verbose", "-vfoo", 4, "-v"},
        {"verbose", "--verbose", 1, "--verbose"},
        {"verbose", "-verbose", 4096, "-verbose"},
        {"verbose", "/v", 8, "/v"},
        {"verbose", "", 4, "verbose"},  // short style without a token
        {"--verbose", "x", 0, "verbose"},
        {"alpha", "--", 1, "--alpha"},  // a token of dashes only is kept whole
        {"alpha", "--", 4, "--"},
        {"execute", "-x", 4, "-x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.token + " / " + std::to_string(c.style));
        // The template plays no part in the check: the name is worked out directly from name,
        // token and style.
        po::error_with_option_name e("%canonical_option%", c.name, c.token, c.style);
        EXPECT_EQ(e.get_canonical_option_name(), c.expected);
    }
}

TEST(ErrorNames, CanonicalPrefix) {
    // Each style maps to one prefix. Style 0 means that no style is known and gives an empty
    // prefix, not an error.
    const std::pair<int, const char*> cases[] = {{0, ""}, {1, "--"}, {4, "-"}, {8, "/"}, {4096, "-"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        po::error_with_option_name e("x", "", "", c.first);
        EXPECT_EQ(e.get_canonical_option_prefix(), c.second);
    }
}

TEST(ErrorNames, BadStyleIsPlainLogicErrorButWhatStaysQuiet) {
    // Style 2 is outside the accepted set. Construction still succeeds, because the style is
    // examined when a prefix is requested.
    po::error_with_option_name e("option '%canonical_option%' is bad", "name", "--name", 2);
    try {
        e.get_canonical_option_prefix();
        // FAIL returns from the test instead of throwing, so the handlers below do not catch it.
        FAIL() << "no exception";
    } catch (const vantle::exception&) {
        FAIL() << "raised through the wrapper";
    } catch (const po::error&) {
        FAIL() << "raised as an option error";
    } catch (const std::logic_error& l) {
        EXPECT_EQ(std::string(l.what()),
                  "error_with_option_name::m_option_style can only be one of [0, allow_dash_for_short, "
                  "allow_slash_for_short, allow_long_disguise or allow_long]");
    }
    // Filling the placeholder meets the same bad style, but what() must not let an exception out.
    // The test asks just for a non-null pointer and leaves the text open.
    EXPECT_NE(e.what(), nullptr);
}

TEST(ErrorMessages, Texts) {
    struct Case {
        const char* label;
        // A string and not a pointer: many rows call what() on a temporary error that is gone once
        // the table is built.
        std::string text;
        const char* expected;
    };
    // The parameter is the base class by value, so a derived error is sliced on the way in. The
    // expected texts therefore also show that the template and the substitutions live in the base
    // part and survive a copy.
    auto with = [](po::error_with_option_name e, const char* name, const char* token, int style) {
        e.attach_context(name, token, style);
        // The text is copied into a string because e, which owns the characters behind what(), is
        // destroyed on return.
        return std::string(e.what());
    };
    // When no option name is known, the quoted placeholder disappears together with the blank
    // before it, giving "for option is invalid" instead of empty quotes. With context, "--level=x"
    // shows as '--level', since the name comes from the option and the value part of the token is
    // left out. An empty prefix is still substituted, so "[%prefix%]" becomes "[]", whereas "%s"
    // and "%nothing%" match no known placeholder and stay as they are.
    const Case cases[] = {
        {"required", po::required_option("--input").what(), "the option '--input' is required but missing"},
        {"required styled", with(po::required_option("--input"), "", "--input", 4),
         "the option '--input' is required but missing"},
        {"bad value bare", po::invalid_option_value("x").what(), "the argument ('x') for option is invalid"},
        {"bad value context", with(po::invalid_option_value("x"), "level", "--level=x", 1),
         "the argument ('x') for option '--level' is invalid"},
        {"unknown", with(po::unknown_option(), "q", "-q", 4), "unrecognised option '-q'"},
        {"unknown bare", po::unknown_option("-z").what(), "unrecognised option '-z'"},
        {"multiple occurrences", with(po::multiple_occurrences(), "x", "--x", 1),
         "option '--x' cannot be specified more than once"},
        {"multiple values", with(po::multiple_values(), "x", "-x", 4), "option '-x' only takes a single argument"},
        {"no name known", po::multiple_values().what(), "option only takes a single argument"},
        {"missing argument",
         with(po::invalid_command_line_syntax(po::invalid_syntax::missing_argument), "file", "--file", 1),
         "the required argument for option '--file' is missing"},
        {"bool", with(po::invalid_bool_value("2"), "flag", "--flag=2", 1),
         "the argument ('2') for option '--flag' is invalid. Valid choices are 'on|off', 'yes|no', '1|0' and "
         "'true|false'"},
        {"fallback keeps %s", po::invalid_syntax(static_cast<po::invalid_syntax::kind_t>(40), "a", "--a", 1).what(),
         "unknown command line syntax error for '%s'"},
        {"config line", po::invalid_config_file_syntax("a b", po::invalid_syntax::invalid_config_line).what(),
         "the options configuration file contains an invalid line 'a b'"},
        {"reading file", po::reading_file("conf.ini").what(), "can not read options configuration file 'conf.ini'"},
        {"too many positional", po::too_many_positional_options_error().what(),
         "too many positional options have been specified on the command line"},
        {"prefix placeholder", with(po::error_with_option_name("[%prefix%]"), "", "", 0), "[]"},
        {"unknown placeholder stays", po::error_with_option_name("%nothing% here").what(), "%nothing% here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(ErrorMessages, TokenContainingPlaceholderIsShownLiterally) {
    po::unknown_option e;
    // The token looks like a placeholder itself. Substituted text must not be scanned again, or
    // the replacement would keep finding its own output.
    e.attach_context("", "%canonical_option%", 1);
    EXPECT_EQ(std::string(e.what()), "unrecognised option '%canonical_option%'");
    // The same rule for a value that holds its own placeholder twice: both copies come out
    // unchanged.
    po::invalid_option_value v("%value%%value%");
    EXPECT_EQ(std::string(v.what()), "the argument ('%value%%value%') for option is invalid");
}

TEST(ErrorMessages, WhatIsStableAndRebuiltAfterContext) {
    po::multiple_values e;
    // Copied before the next call, because a later what() may rebuild the buffer that the pointer
    // refers to.
    const std::string first = e.what();
    EXPECT_EQ(first, e.what());
    // The message was already built without a name. Attaching context must discard that text, or
    // the next what() would still lack '--name'.
    e.attach_context("name", "--name", 1);
    EXPECT_EQ(std::string(e.what()), "option '--name' only takes a single argument");
}

TEST(ErrorMessages, NoOptionNameErrorsIgnoreAssignedName) {
    po::unknown_option e("--abc");
    const std::string before = e.what();
    // This error class drops an assigned name: an unrecognised token belongs to no declared
    // option, so the message keeps showing the token.
    e.assign_option_name("other");
    EXPECT_EQ(before, e.what());
    EXPECT_EQ(e.get_option_name(), "");
    // Through the base: the override is virtual.
    po::error_with_option_name& base = e;
    // The name "other" is ignored here too, while the token and the style are taken over. Without
    // virtual dispatch the base would store the name and the message would read '--other'.
    base.attach_context("other", "--abc", 1);
    EXPECT_EQ(std::string(e.what()), "unrecognised option '--abc'");
}

TEST(ErrorMessages, Ambiguous) {
    struct Case {
        std::vector<std::string> alternatives;
        int style;
        const char* token;
        const char* expected;
    };
    // For the message the alternatives are sorted and duplicates removed: "foo-baz", "foo-bar" is
    // printed with "foo-bar" first, and "foo" twice shrinks to one name, reported as different
    // versions. Styles 0 and 1 list the candidates, each with the prefix of the style. Styles 4
    // and 8 stop after "is ambiguous", as does an empty list.
    const Case cases[] = {
        {{"foo-baz", "foo-bar"}, 1, "--foo", "option '--foo' is ambiguous and matches '--foo-bar', and '--foo-baz'"},
        {{"foo", "foo"}, 1, "--foo", "option '--foo' is ambiguous and matches different versions of '--foo'"},
        {{"a", "b", "c"}, 0, "a", "option 'a' is ambiguous and matches 'a', 'b', and 'c'"},
        {{"only"}, 1, "--o", "option '--o' is ambiguous and matches '--only'"},
        {{"x-a", "x-b"}, 4, "-x", "option '-x' is ambiguous"},
        {{"x-a", "x-b"}, 8, "/x", "option '/x' is ambiguous"},
        {{}, 1, "--e", "option '--e' is ambiguous"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        po::ambiguous_option e(c.alternatives);
        // The name passed here appears in no expected text; the message is made from the token and
        // the alternatives.
        e.attach_context("ignored", c.token, c.style);
        EXPECT_EQ(std::string(e.what()), c.expected);
        // Sorting and removal of duplicates affect the text alone: the accessor still returns the
        // names in their given order and with repeats, even after what() has run.
        EXPECT_EQ(e.alternatives(), c.alternatives);
    }
}

TEST(ErrorMessages, WideInvalidValue) {
    // Wide text is converted to narrow when the error is built, since what() can return just
    // narrow characters.
    EXPECT_EQ(std::string(po::invalid_option_value(std::wstring(L"abc")).what()),
              "the argument ('abc') for option is invalid");
    // Outside the classic locale's range: replaced, never thrown.
    EXPECT_EQ(std::string(po::invalid_option_value(std::wstring(1, wchar_t(0x20AC))).what()),
              "the argument ('<unrepresentable unicode string>') for option is invalid");
}

TEST(ErrorMessages, OffendingTokens) {
    // For a command line error the offending text is the original token, dashes included, and the
    // kind can be read back unchanged.
    po::invalid_command_line_syntax s(po::invalid_syntax::missing_argument, "file", "--file", 1);
    EXPECT_EQ(s.offending_tokens(), "--file");
    EXPECT_EQ(s.kind(), po::invalid_syntax::missing_argument);
    po::invalid_config_file_syntax c("bad line", po::invalid_syntax::invalid_config_line);
    // Read through the base reference, as a handler for invalid_syntax would see it. For a config
    // file error the offending text is the whole line.
    const po::invalid_syntax& base = c;
    EXPECT_EQ(base.offending_tokens(), "bad line");
}

}  // namespace
