// Option names, matching, keys and lookup with ambiguity.
#include <vantle/program_options/options_description.hpp>
#include <vantle/program_options/positional_options.hpp>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace po = vantle::program_options;

namespace {

// A null first pointer from long_names() means the option has no long name, as with ",v". It
// becomes an empty vector here, so a table row can compare the result with {} directly.
std::vector<std::string> long_names_of(const po::option_description& d) {
    auto p = d.long_names();
    return p.first ? std::vector<std::string>(p.first, p.first + p.second) : std::vector<std::string>();
}

TEST(OptionNames, SetNames) {
    struct Case {
        const char* names;
        std::vector<std::string> longs;
        const char* format;
        const char* key;
    };
    // Only the piece after the last comma can become the short name, and only if it is a single
    // character: "a,b,c" gives long names a and b with short c, while "long,xy" keeps xy as a long
    // name. A lone "v" has no comma and stays long. An empty piece in the middle survives as an
    // empty long name, but an empty last piece is dropped. The display form shows the short name
    // and the first long name, so b is missing from "-c [ --a ]".
    const Case cases[] = {
        {"verbose,v", {"verbose"}, "-v [ --verbose ]", "verbose"},
        {"v", {"v"}, "--v", "v"},
        {",v", {}, "-v", "-v"},
        {"a,b,c", {"a", "b"}, "-c [ --a ]", "a"},
        {"verbose", {"verbose"}, "--verbose", "verbose"},
        {"long,xy", {"long", "xy"}, "--long", "long"},
        {"a,,b", {"a", ""}, "-b [ --a ]", "a"},
        {"name,", {"name"}, "--name", "name"},
        {"", {}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        po::option_description d(c.names, new po::untyped_value(true));
        EXPECT_EQ(long_names_of(d), c.longs);
        EXPECT_EQ(d.format_name(), c.format);
        // None of these names holds a '*', so the argument "typed" must not show up in the result.
        // The key is the first long name, else the short name with its dash, else empty.
        EXPECT_EQ(d.key("typed"), c.key);
    }
}

// A wildcard option can be reached under many names, so its key is the name it was looked up by.
// "include-path" comes back in place of "include*".
TEST(OptionNames, KeyOfWildcardIsTheGivenName) {
    po::option_description d("include*", new po::untyped_value());
    EXPECT_EQ(d.key("include-path"), "include-path");
}

TEST(OptionNames, CanonicalDisplayName) {
    po::option_description both("input,i", new po::untyped_value());
    po::option_description shortonly(",i", new po::untyped_value());
    po::option_description longonly("input", new po::untyped_value());
    struct Case {
        const po::option_description* d;
        int style;
        const char* expected;
    };
    // The same option is spelled by style: 1 gives "--input", 4096 "-input", 4 "-i", 8 "/i" and 0
    // the bare name. The other rows pin the fallbacks. With no long name, styles 1 and 0 both give
    // "-i"; with no short name, style 4 gives "input" without a prefix.
    const Case cases[] = {
        {&both, 1, "--input"},   {&both, 4096, "-input"},   {&both, 4, "-i"},      {&both, 8, "/i"},
        {&both, 0, "input"},     {&shortonly, 1, "-i"},     {&shortonly, 8, "/i"}, {&shortonly, 0, "-i"},
        {&longonly, 4, "input"}, {&longonly, 1, "--input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expected));
        EXPECT_EQ(c.d->canonical_display_name(c.style), c.expected);
    }
}

TEST(OptionMatch, Rules) {
    struct Case {
        const char* names;
        const char* option;
        bool approx, long_case, short_case;
        po::option_description::match_result expected;
    };
    using M = po::option_description;
    // The three flags are approximate matching, long-name case folding and short-name case
    // folding, in that order. A wildcard reports match_partial even with approximation off, so
    // "include-path" ranks below a literal name; "includ" is shorter than the prefix "include" and
    // fails. The empty input is a prefix of "verbose", which makes it a partial match once
    // approximation is on.
    const Case cases[] = {
        {"verbose,v", "verbose", false, false, false, M::match_exact},
        {"verbose,v", "verb", false, false, false, M::match_none},
        {"verbose,v", "verb", true, false, false, M::match_partial},
        {"verbose,v", "-v", false, false, false, M::match_exact},
        {"verbose,v", "VERBOSE", false, false, false, M::match_none},
        {"verbose,v", "VERBOSE", false, true, false, M::match_exact},
        {"Verbose", "verbose", false, true, false, M::match_exact},
        {"include*", "include-path", false, false, false, M::match_partial},
        {"include*", "includ", false, false, false, M::match_none},
        {"include*", "include*", false, false, false, M::match_exact},
        // Short names fold only under short_ignore_case, the input only
        // under long_ignore_case.
        {"x,V", "-v", false, false, true, M::match_exact},
        {"x,v", "-V", false, false, true, M::match_none},
        {"x,v", "-V", false, true, false, M::match_exact},
        // The declared spelling always matches itself.
        {"x,V", "-V", false, false, true, M::match_exact},
        {"x,V", "-V", false, true, false, M::match_exact},
        {"x,V", "-V", false, true, true, M::match_exact},
        // No short name is not an empty short name.
        {"verbose", "", false, false, false, M::match_none},
        {"verbose", "", true, false, false, M::match_partial},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.names) + " <- '" + c.option + "'");
        po::option_description d(c.names, new po::untyped_value());
        EXPECT_EQ(d.match(c.option, c.approx, c.long_case, c.short_case), c.expected);
    }
}

// The shared option set holds two pairs in which one name is a prefix of the other, all with
// all-chroots and file with file-list, so an abbreviation can hit both while the full shorter name
// is still exact.
class Lookup : public ::testing::Test {
protected:
    Lookup() {
        desc.add_options()("all", "")("all-chroots", "")("verbose,v", "")("include*", po::value<std::string>())(
            "file", po::value<std::string>())("file-list", po::value<std::string>());
    }
    po::options_description desc;
};

TEST_F(Lookup, FindsOrRaisesAmbiguity) {
    struct Case {
        const char* name;
        bool approx;
        const char* key;  // nullptr: not found; "!": ambiguous
        std::vector<std::string> alternatives;
    };
    const Case cases[] = {
        {"all", true, "all", {}},  // exact beats any number of partials
        {"al", true, "!", {"all", "all-chroots"}},
        {"al", false, nullptr, {}},
        {"verb", true, "verbose", {}},
        {"-v", false, "verbose", {}},
        {"include-path", false, "include-path", {}},
        {"fil", true, "!", {"file", "file-list"}},
        {"file", true, "file", {}},
        {"nothing", true, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Despite its name, find_nothrow returns null only when nothing matches; an ambiguous name
        // still throws. Those rows therefore need their own branch, and reaching the line after
        // the call is a failure.
        if (c.key && std::string(c.key) == "!") {
            try {
                desc.find_nothrow(c.name, c.approx);
                ADD_FAILURE() << "no ambiguity";
            } catch (const po::ambiguous_option& e) {
                // The order counts: alternatives come in the order the options were added, so "al"
                // must list all before all-chroots.
                EXPECT_EQ(e.alternatives(), c.alternatives);
            }
            continue;
        }
        const po::option_description* d = desc.find_nothrow(c.name, c.approx);
        if (!c.key) {
            EXPECT_EQ(d, nullptr);
            continue;
        }
        ASSERT_NE(d, nullptr);
        // The looked-up name is passed on to key() because the wildcard row expects "include-path"
        // back, not "include*".
        EXPECT_EQ(d->key(c.name), c.key);
    }
}

TEST_F(Lookup, WildcardOnlyWhileNothingElseMatched) {
    po::options_description d;
    // The wildcard is added first on purpose, so a lookup that stopped at the first match would
    // return it. Its key for "input" would read "input" too.
    d.add_options()("in*", "")("input", "");
    // "input" is exact for the second option and partial for the first:
    // the exact one wins.
    EXPECT_EQ(d.find("input", false).key("input"), "input");
}

// Both candidates have the same key, so listing them would only repeat it. The message then speaks
// of different versions of one name.
TEST_F(Lookup, SameKeyTwiceIsAmbiguousWithOneName) {
    po::options_description d;
    d.add_options()("foo", "")("foo", "");
    try {
        d.find("foo", false);
        FAIL();
    } catch (po::ambiguous_option& e) {
        // The lookup does not know how the user spelled the option, so the prefix and style are
        // added after the throw. That changes the error object, hence the catch by non-const
        // reference.
        e.attach_context("", "--foo", 1);
        EXPECT_EQ(std::string(e.what()), "option '--foo' is ambiguous and matches different versions of '--foo'");
    }
}

TEST_F(Lookup, FindRaisesUnknownWithEmptyToken) {
    try {
        desc.find("nothing", false);
        FAIL();
    } catch (po::unknown_option& e) {
        // The error can also be reached as vantle::exception, so a handler for that type sees it
        // as well.
        EXPECT_TRUE(dynamic_cast<vantle::exception*>(&e) != nullptr);
        e.attach_context("nothing", "--nothing", 1);
        EXPECT_EQ(std::string(e.what()), "unrecognised option '--nothing'");
    }
}

TEST(OptionsDescription, RenamedAfterAddIsFoundByNewName) {
    po::options_description d;
    d.add_options()("old,o", "")("other", "");
    // The description is changed behind the container's back: options() hands out the live object,
    // and no member of d is told of the new names. Lookup still has to drop both old spellings,
    // long and short, and find the new ones.
    d.options()[0]->set_names("new,n");
    EXPECT_EQ(d.find_nothrow("old", false), nullptr);
    EXPECT_EQ(d.find_nothrow("-o", false), nullptr);
    ASSERT_NE(d.find_nothrow("new", false), nullptr);
    EXPECT_EQ(d.find_nothrow("-n", false), d.options()[0].get());
    // Assigning another description over an added one renames it too.
    po::options_description a;
    a.add_options()("first", "")("other", "");
    *a.options()[1] = po::option_description("assigned", new po::untyped_value(true));
    EXPECT_EQ(a.find_nothrow("other", false), nullptr);
    EXPECT_EQ(a.find_nothrow("assigned", false), a.options()[1].get());
    // Two options of one name through the index: ambiguous, in order.
    po::options_description twice;
    // Unlike the error text, the alternatives list keeps duplicates: two options named same give
    // the name twice, and x between them is left out.
    twice.add_options()("same,s", "")("x", "")("same", "");
    try {
        twice.find_nothrow("same", false);
        FAIL();
    } catch (const po::ambiguous_option& e) {
        EXPECT_EQ(e.alternatives(), (std::vector<std::string>{"same", "same"}));
    }
}

// The name index must give what walking every option gives. Renaming an
// option to its own names makes the index stale, so the twin walks.
TEST(OptionsDescription, IndexedLookupAgreesWithWalk) {
    // The list mixes shared prefixes, wildcards, a repeated name, a short-only option, an empty
    // long name and an option with no name at all, the cases where an index and a walk could
    // easily differ.
    const char* names[] = {"all", "all-chroots", "alpha,a", "in*", "include", "inc*,i", "beta", "beta",
                           "b-x", "b-y",         "gamma*",  ",g",  "A-upper", "x,,y",   "",     "verbose,v"};
    po::options_description indexed, walked;
    for (const char* n : names) {
        indexed.add_options()(n, "");
        walked.add_options()(n, "");
    }
    walked.options()[0]->set_names("all");

    const char* queries[] = {"",        "a",       "al",   "all",     "all-",   "all-c", "alpha",   "-a",
                             "in",      "inc",     "incl", "include", "inx",    "i",     "-i",      "beta",
                             "b",       "b-",      "b-x",  "gamma",   "gammax", "g",     "-g",      "A",
                             "A-upper", "a-upper", "x",    "y",       "-y",     "-v",    "verbose", "zzz"};
    // Turns a lookup into text that can be compared across the two containers. They hold separate
    // objects, so a found option is reported by its position, not its address. An ambiguity
    // includes its alternatives in order, so "beta" gives "ambiguous beta beta" and a mere change
    // of order also fails.
    auto outcome = [](const po::options_description& d, const std::string& q, bool approx) {
        try {
            const po::option_description* o = d.find_nothrow(q, approx);
            if (!o)
                return std::string("none");
            for (std::size_t i = 0; i < d.options().size(); ++i)
                if (d.options()[i].get() == o)
                    return "option " + std::to_string(i);
            return std::string("foreign");
        } catch (const po::ambiguous_option& e) {
            std::string r = "ambiguous";
            for (const auto& a : e.alternatives())
                r += " " + a;
            return r;
        }
    };
    for (const char* q : queries) {
        for (bool approx : {false, true}) {
            SCOPED_TRACE(std::string("'") + q + "' approx " + (approx ? "on" : "off"));
            EXPECT_EQ(outcome(indexed, q, approx), outcome(walked, q, approx));
        }
    }
}

TEST(OptionsDescription, GroupsShareOptionsAndDefaults) {
    EXPECT_EQ(po::options_description::m_default_line_length, 80u);
    po::options_description outer("outer"), inner("inner");
    inner.add_options()("x", "");
    outer.add_options()("y", "");
    // Adding a group appends its options to the flat list after the ones already there, so y stays
    // first and x becomes findable through outer.
    outer.add(inner);
    ASSERT_EQ(outer.options().size(), 2u);
    EXPECT_EQ(outer.options()[1], inner.options()[0]);  // the same shared description
    EXPECT_NE(outer.find_nothrow("x", false), nullptr);
}

TEST(OptionsDescription, AddedToItselfAsGroup) {
    po::options_description d("self");
    d.add_options()("a", "")("b", "");
    // The source list is also the one that grows, so add() has to stop after the two original
    // entries, giving a, b, a, b. The repeated entries are the same objects, yet lookup counts
    // them as two matches and throws.
    d.add(d);
    ASSERT_EQ(d.options().size(), 4u);
    EXPECT_EQ(d.options()[2], d.options()[0]);
    EXPECT_EQ(d.options()[3], d.options()[1]);
    EXPECT_THROW(d.find_nothrow("a", false), po::ambiguous_option);
}

TEST(OptionsDescription, FormatParameter) {
    po::option_description sw("s", new po::untyped_value(true));
    po::option_description val("v", new po::untyped_value(false));
    // The value name replaces the default "arg", and the default value follows it in brackets.
    po::option_description typed("t", po::value<int>()->default_value(3)->value_name("n"));
    EXPECT_EQ(sw.format_parameter(), "");
    EXPECT_EQ(val.format_parameter(), "arg");
    EXPECT_EQ(typed.format_parameter(), "n (=3)");
}

}  // namespace

namespace {

TEST(OptionNames, StringAndStringViewWhereCStringsAreTaken) {
    const std::string name = "level,l", text = "the level";
    const std::string_view view_name = "quiet,q", view_text = "say less";
    po::options_description desc(std::string_view("Caption"));
    // The chained calls mix strings, views and literals for name and text, with and without a
    // value, so that each combination has to pick a working overload.
    desc.add_options()(name, po::value<int>(), text)(view_name, view_text)(std::string("out"), po::value<int>())(
        "mixed", std::string("literal name, string text"))(std::string("mixed2"), "string name, literal text");
    EXPECT_EQ(desc.find("level", false).description(), "the level");
    EXPECT_EQ(desc.find("-q", false).description(), "say less");
    EXPECT_EQ(desc.find("out", false).long_name(), "out");
    EXPECT_EQ(desc.find("mixed", false).description(), "literal name, string text");
    EXPECT_EQ(desc.find("mixed2", false).description(), "string name, literal text");

    po::option_description d(std::string("a,b"), po::value<int>(), std::string_view("d"));
    EXPECT_EQ(d.format_name(), "-b [ --a ]");
    d.set_names(std::string("c,d"));
    EXPECT_EQ(d.format_name(), "-d [ --c ]");

    po::positional_options_description pos;
    // The count 1 gives "first" position 0 alone; -1 lets "rest" take all positions after it,
    // which is why position 5 resolves to it.
    pos.add(std::string("first"), 1).add(std::string_view("rest"), -1);
    EXPECT_EQ(pos.name_for_position(0), "first");
    EXPECT_EQ(pos.name_for_position(5), "rest");

    std::ostringstream os;
    os << desc;
    // Only the first eight characters are compared, the caption and its added colon, so the layout
    // of the options below it is not pinned here.
    EXPECT_EQ(os.str().compare(0, 8, "Caption:"), 0);
}

}  // namespace
