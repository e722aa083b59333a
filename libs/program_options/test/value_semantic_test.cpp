// Value semantics: token counts, help names, the conversions of tokens into
// typed values, defaults, implicit values and delivery.
#include <vantle/program_options/value_semantic.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace po = vantle::program_options;
using strings = std::vector<std::string>;

namespace {

// An empty token and a missing token both mean true, so a bare switch and "flag=" turn the option
// on. Letter case is ignored, but nothing else is forgiving: "2" is no number for true, "yess"
// must not match by prefix, and the leading blank of " on" is not trimmed.
TEST(BoolValidate, Spellings) {
    struct Case {
        strings tokens;
        int expected;  // 0, 1, or -1 for invalid_bool_value
    };
    const Case cases[] = {
        {{"Yes"}, 1}, {{"TRUE"}, 1}, {{"On"}, 1},    {{""}, 1},   {{}, 1},        {{"1"}, 1},    {{"off"}, 0},
        {{"NO"}, 0},  {{"0"}, 0},    {{"False"}, 0}, {{"2"}, -1}, {{"yess"}, -1}, {{" on"}, -1},
    };
    for (const auto& c : cases) {
        // The case with no tokens has no element 0 to use as a label.
        SCOPED_TRACE(c.tokens.empty() ? "<none>" : c.tokens[0]);
        vantle::any v;
        if (c.expected < 0) {
            // The null pointer carries no object. Its type alone tells overload resolution which
            // conversion to run.
            EXPECT_THROW(po::validate(v, c.tokens, static_cast<bool*>(nullptr), 0), po::invalid_bool_value);
            // A failed conversion must leave the target empty, or a later occurrence would count
            // as a repeat.
            EXPECT_TRUE(v.empty());
            continue;
        }
        po::validate(v, c.tokens, static_cast<bool*>(nullptr), 0);
        EXPECT_EQ(vantle::any_cast<bool>(v), c.expected == 1);
    }
}

TEST(BoolValidate, ErrorsCarryFoldedValueAndCounts) {
    vantle::any v;
    try {
        po::validate(v, strings{"MAYBE"}, static_cast<bool*>(nullptr), 0);
        FAIL();
    } catch (po::invalid_bool_value& e) {
        // Conversion does not know the option's name, so the caller adds it afterwards. This
        // changes the exception, hence the catch by non-const reference. The text shows 'maybe'
        // for the token MAYBE because the value is folded to lower case first.
        e.attach_context("flag", "--flag=MAYBE", 1);
        EXPECT_EQ(std::string(e.what()),
                  "the argument ('maybe') for option '--flag' is invalid. Valid choices are 'on|off', 'yes|no', "
                  "'1|0' and 'true|false'");
    }
    try {
        po::validate(v, strings{"1", "0"}, static_cast<bool*>(nullptr), 0);
        FAIL();
    } catch (const po::validation_error& e) {
        EXPECT_EQ(e.kind(), po::validation_error::too_many_values);
    }
    // The token "1" is good in itself; the throw comes from the value already held in v.
    v = true;
    EXPECT_THROW(po::validate(v, strings{"1"}, static_cast<bool*>(nullptr), 0), po::multiple_occurrences);
}

TEST(BoolValidate, Wide) {
    vantle::any v;
    po::validate(v, std::vector<std::wstring>{L"YES"}, static_cast<bool*>(nullptr), 0);
    EXPECT_TRUE(vantle::any_cast<bool>(v));
    vantle::any w;
    try {
        // U+20AC has no place in the narrow message, so a placeholder must appear there instead of
        // a second failure while the error is being built.
        po::validate(w, std::vector<std::wstring>{std::wstring(1, wchar_t(0x20AC))}, static_cast<bool*>(nullptr), 0);
        FAIL();
    } catch (const po::invalid_bool_value& e) {
        EXPECT_NE(std::string(e.what()).find("<unrepresentable unicode string>"), std::string::npos);
    }
}

TEST(TextValidate, SingleTokenRules) {
    vantle::any v;
    po::validate(v, strings{"hello"}, static_cast<std::string*>(nullptr), 0);
    EXPECT_EQ(vantle::any_cast<std::string>(v), "hello");
    // The second call is refused because v still holds "hello"; a scalar is never overwritten by a
    // repeat.
    EXPECT_THROW(po::validate(v, strings{"again"}, static_cast<std::string*>(nullptr), 0), po::multiple_occurrences);

    vantle::any none;
    try {
        // Text has no meaning for a missing token, unlike bool, where the same empty list reads as
        // true.
        po::validate(none, strings{}, static_cast<std::string*>(nullptr), 0);
        FAIL();
    } catch (const po::validation_error& e) {
        EXPECT_EQ(e.kind(), po::validation_error::no_value);
    }
    vantle::any wide;
    po::validate(wide, std::vector<std::wstring>{L"w"}, static_cast<std::wstring*>(nullptr), 0);
    EXPECT_EQ(vantle::any_cast<std::wstring>(wide), L"w");
}

// Generic conversion through stream extraction reads the whole token.
TEST(GenericValidate, Numbers) {
    struct Case {
        const char* token;
        bool ok;
        long expected;
    };
    // The whole token must be the number. "5x" leaves a rest, " 5" would pass if blanks were
    // skipped, "+-5" has two signs and "0x10" is not read as hexadecimal. 99999999999 does not fit
    // an int, while -2147483648 is its lowest value and must still pass.
    const Case ints[] = {{"42", true, 42}, {"-7", true, -7},   {"5x", false, 0},
                         {"", false, 0},   {" 5", false, 0},   {"99999999999", false, 0},
                         {"+5", true, 5},  {"+-5", false, 0},  {"+", false, 0},
                         {"-", false, 0},  {"0x10", false, 0}, {"-2147483648", true, -2147483648L}};
    for (const auto& c : ints) {
        SCOPED_TRACE(c.token);
        vantle::any v;
        if (!c.ok) {
            EXPECT_THROW(po::validate(v, strings{c.token}, static_cast<int*>(nullptr), 0), po::invalid_option_value);
            continue;
        }
        po::validate(v, strings{c.token}, static_cast<int*>(nullptr), 0);
        EXPECT_EQ(vantle::any_cast<int>(v), c.expected);
    }

    vantle::any u;
    // Plain stream extraction would wrap "-1" round to 4294967295, so the sign has to be refused
    // separately. The same u is then filled with the true maximum, which works only because the
    // failed call left it empty.
    EXPECT_THROW(po::validate(u, strings{"-1"}, static_cast<unsigned*>(nullptr), 0), po::invalid_option_value);
    po::validate(u, strings{"4294967295"}, static_cast<unsigned*>(nullptr), 0);
    EXPECT_EQ(vantle::any_cast<unsigned>(u), 4294967295u);

    vantle::any d;
    po::validate(d, strings{"2.5"}, static_cast<double*>(nullptr), 0);
    EXPECT_DOUBLE_EQ(vantle::any_cast<double>(d), 2.5);

    vantle::any w;
    po::validate(w, std::vector<std::wstring>{L"12"}, static_cast<int*>(nullptr), 0);
    EXPECT_EQ(vantle::any_cast<int>(w), 12);
}

TEST(GenericValidate, MessageNamesTheValue) {
    vantle::any v;
    try {
        po::validate(v, strings{"abc"}, static_cast<int*>(nullptr), 0);
        FAIL();
    } catch (po::invalid_option_value& e) {
        // Unlike the bool error, the generic one lists no valid choices after the name.
        e.attach_context("level", "--level=abc", 1);
        EXPECT_EQ(std::string(e.what()), "the argument ('abc') for option '--level' is invalid");
    }
}

TEST(VectorValidate, AppendsAndKeepsOldContentOnError) {
    vantle::any v;
    po::validate(v, strings{"1", "2"}, static_cast<std::vector<int>*>(nullptr), 0);
    // A vector target accepts a second occurrence and appends to it: {1, 2} and then "3" give {1,
    // 2, 3}.
    po::validate(v, strings{"3"}, static_cast<std::vector<int>*>(nullptr), 0);
    EXPECT_EQ(vantle::any_cast<std::vector<int>>(v), (std::vector<int>{1, 2, 3}));
    // "4" converts before "x" fails, yet it must not stay behind: the old content is kept as a
    // whole.
    EXPECT_THROW(po::validate(v, strings{"4", "x"}, static_cast<std::vector<int>*>(nullptr), 0),
                 po::invalid_option_value);
    EXPECT_EQ(vantle::any_cast<std::vector<int>>(v), (std::vector<int>{1, 2, 3}));

    vantle::any s;
    // Each token becomes one element, so a blank inside does not split it and an empty token is
    // kept.
    po::validate(s, strings{"a b", ""}, static_cast<std::vector<std::string>*>(nullptr), 0);
    EXPECT_EQ(vantle::any_cast<strings>(s), (strings{"a b", ""}));
}

TEST(TypedValue, NamesAndTokenCounts) {
    struct Case {
        const char* label;
        std::shared_ptr<po::value_semantic> s;
        const char* name;
        unsigned min, max;
    };
    // An implicit value lowers the minimum to 0 and puts the argument in brackets. A default adds
    // its text in parentheses, and an empty text removes that part altogether. The switch prints
    // false as 0. The multitoken maximum, 4294967295, is the largest 32-bit unsigned value, so
    // there is no practical limit. The smart pointers take over the raw pointers that the chained
    // setters return.
    const Case cases[] = {
        {"plain", std::shared_ptr<po::value_semantic>(po::value<int>()), "arg", 1, 1},
        {"default", std::shared_ptr<po::value_semantic>(po::value<int>()->default_value(3)), "arg (=3)", 1, 1},
        {"default text",
         std::shared_ptr<po::value_semantic>(po::value<int>()->default_value(3, "three")->value_name("n")),
         "n (=three)", 1, 1},
        {"default empty text", std::shared_ptr<po::value_semantic>(po::value<int>()->default_value(3, "")), "arg", 1,
         1},
        {"implicit", std::shared_ptr<po::value_semantic>(po::value<int>()->implicit_value(7)), "[=arg(=7)]", 0, 1},
        {"implicit and default",
         std::shared_ptr<po::value_semantic>(po::value<int>()->implicit_value(7)->default_value(1)), "[=arg(=7)] (=1)",
         0, 1},
        {"multitoken", std::shared_ptr<po::value_semantic>(po::value<strings>()->multitoken()), "arg", 1, 4294967295u},
        {"zero tokens", std::shared_ptr<po::value_semantic>(po::value<int>()->zero_tokens()), "arg", 0, 0},
        {"bool_switch", std::shared_ptr<po::value_semantic>(po::bool_switch()), "arg (=0)", 0, 0},
        {"untyped", std::make_shared<po::untyped_value>(), "arg", 1, 1},
        {"untyped switch", std::make_shared<po::untyped_value>(true), "arg", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.s->name(), c.name);
        EXPECT_EQ(c.s->min_tokens(), c.min);
        EXPECT_EQ(c.s->max_tokens(), c.max);
    }
}

TEST(TypedValue, FlagsDefaultsImplicitAndDelivery) {
    int target = 0;
    std::vector<int> seen;
    // Each setter returns the same object, so the end of the chain is the pointer to own.
    std::unique_ptr<po::typed_value<int>> s(
        po::value<int>(&target)->default_value(5)->implicit_value(9)->composing()->required()->notifier(
            [&seen](const int& v) { seen.push_back(v); }));
    EXPECT_TRUE(s->composes());
    EXPECT_TRUE(s->must_appear());
    EXPECT_EQ(s->value_type_info(), typeid(int));

    vantle::any store;
    // The return value tells whether there was a default to write; the plain value below returns
    // false.
    EXPECT_TRUE(s->fill_default(store));
    EXPECT_EQ(vantle::any_cast<int>(store), 5);

    vantle::any implicit;
    // With no token the implicit 9 is stored, not the default 5, which is for an option that does
    // not appear at all.
    s->parse(implicit, strings{}, false);
    EXPECT_EQ(vantle::any_cast<int>(implicit), 9);

    vantle::any given;
    s->parse(given, strings{"12"}, false);
    // Delivery both writes the target and calls the notifier. That seen holds just 12 shows that
    // neither filling the default nor parsing had called it.
    s->deliver(given);
    EXPECT_EQ(target, 12);
    EXPECT_EQ(seen, std::vector<int>{12});

    std::unique_ptr<po::typed_value<int>> plain(po::value<int>());
    vantle::any none;
    EXPECT_FALSE(plain->fill_default(none));
    EXPECT_FALSE(plain->composes());
    EXPECT_FALSE(plain->must_appear());
}

TEST(TypedValue, BoolSwitchDefaultsFalseAndStores) {
    // Starting from true makes the delivered false visible.
    bool flag = true;
    std::unique_ptr<po::typed_value<bool>> s(po::bool_switch(&flag));
    vantle::any store;
    ASSERT_TRUE(s->fill_default(store));
    s->deliver(store);
    EXPECT_FALSE(flag);
    vantle::any on;
    // A switch takes no tokens, so its presence alone must yield true.
    s->parse(on, strings{}, false);
    s->deliver(on);
    EXPECT_TRUE(flag);
}

TEST(TypedValue, WideValueDecodesUtf8Tokens) {
    std::unique_ptr<po::typed_value<std::wstring, wchar_t>> s(po::wvalue<std::wstring>());
    vantle::any store;
    // With the last argument true, the bytes C3 A9 are decoded as UTF-8 into the single wide
    // character E9; widening byte by byte would give two.
    s->parse(store, strings{"\xC3\xA9"}, true);
    EXPECT_EQ(vantle::any_cast<std::wstring>(store), std::wstring(1, wchar_t(0xE9)));
}

TEST(UntypedValue, OneTokenAtMostOnce) {
    po::untyped_value s;
    vantle::any store;
    s.parse(store, strings{"a"}, false);
    EXPECT_EQ(vantle::any_cast<std::string>(store), "a");
    EXPECT_THROW(s.parse(store, strings{"b"}, false), po::multiple_occurrences);
    vantle::any two;
    // The target is fresh here, so the error is about the number of tokens and not about a repeat.
    EXPECT_THROW(s.parse(two, strings{"a", "b"}, false), po::multiple_values);

    po::untyped_value sw(true);
    vantle::any flag;
    sw.parse(flag, strings{}, false);
    // A switch stores an empty string, not an empty any. That is how the next occurrence can still
    // be recognised as a repeat.
    EXPECT_EQ(vantle::any_cast<std::string>(flag), "");
    EXPECT_THROW(sw.parse(flag, strings{}, false), po::multiple_occurrences);
}

}  // namespace
