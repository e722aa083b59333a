// Store, notify and the chained variables map, and the whole road from an
// argument vector to the program's variables.
#include <vantle/program_options.hpp>

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

namespace po = vantle::program_options;
using strings = std::vector<std::string>;

namespace {

// Parses args as a command line without a program name, so the first element is already an
// argument. Errors from run() reach the caller.
po::parsed_options parsed(const po::options_description& desc, const strings& args,
                          const po::positional_options_description* pos = nullptr) {
    po::command_line_parser p(args);
    p.options(desc);
    if (pos)
        p.positional(*pos);
    return p.run();
}

// A source the way the configuration-file parser builds one: plain keys, no
// prefix style.
po::parsed_options config_source(const po::options_description& desc,
                                 const std::vector<std::pair<std::string, std::string>>& entries) {
    // Style 0 makes error messages name the option without dashes, as 'level' and not '--level'.
    // The result keeps a pointer to desc, which must therefore outlive it.
    po::parsed_options p(&desc, 0);
    for (const auto& e : entries) {
        po::option o(e.first, strings{e.second});
        o.source_tokens = {e.first};
        p.options.push_back(o);
    }
    return p;
}

TEST(Store, FirstSourceWinsComposingAccumulates) {
    po::options_description desc;
    desc.add_options()("level", po::value<int>())("path", po::value<strings>()->composing())("other",
                                                                                             po::value<std::string>());
    po::variables_map vm;
    po::store(parsed(desc, {"--level=1", "--path", "a"}), vm);
    // Three rules meet in this store: level is already set, so 2 is ignored; path is composing, so
    // b is appended after a; other is new, so it is stored.
    po::store(config_source(desc, {{"level", "2"}, {"path", "b"}, {"other", "o"}}), vm);
    EXPECT_EQ(vm["level"].as<int>(), 1);
    EXPECT_EQ(vm["path"].as<strings>(), (strings{"a", "b"}));
    EXPECT_EQ(vm["other"].as<std::string>(), "o");
}

TEST(Store, DuplicateInOneSource) {
    po::options_description desc;
    desc.add_options()("x", po::value<int>());
    po::variables_map vm;
    try {
        // A repeat within one source is an error for an option that is not composing, whereas a
        // repeat in a later source is silently ignored. The first value, 1, is stored before the
        // second one throws.
        po::store(parsed(desc, {"--x=1", "--x=2"}), vm);
        FAIL();
    } catch (const po::multiple_occurrences& e) {
        EXPECT_EQ(std::string(e.what()), "option '--x' cannot be specified more than once");
    }
    // Entries stored before the error stay.
    EXPECT_EQ(vm["x"].as<int>(), 1);
}

TEST(Store, ErrorsGetContextPerSourceStyle) {
    po::options_description desc;
    desc.add_options()("level,l", po::value<int>())("flag", po::value<bool>());
    struct Case {
        po::parsed_options source;
        const char* message;
    };
    // Parsing keeps the values as text and succeeds for all rows; the conversion to int or bool
    // fails only in store. That is why the sources can be built here, outside the try block. The
    // row with -l still reports '--level', so the message uses the long name and not the token
    // typed.
    const Case cases[] = {
        {parsed(desc, {"--level=abc"}), "the argument ('abc') for option '--level' is invalid"},
        {parsed(desc, {"-l", "abc"}), "the argument ('abc') for option '--level' is invalid"},
        {config_source(desc, {{"level", "abc"}}), "the argument ('abc') for option 'level' is invalid"},
        {config_source(desc, {{"flag", "maybe"}}),
         "the argument ('maybe') for option 'flag' is invalid. Valid choices are 'on|off', 'yes|no', '1|0' and "
         "'true|false'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        po::variables_map vm;
        try {
            po::store(c.source, vm);
            ADD_FAILURE() << "stored";
        } catch (const po::error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(Store, UnknownKeyWithoutTokenIsNamedByKey) {
    po::options_description desc;
    po::parsed_options p(&desc, 0);
    // Only key and value are set, without source tokens, as for an option from the environment.
    // The message then has to fall back on the key.
    p.options.push_back(po::option("from_env", strings{"1"}));
    po::variables_map vm;
    try {
        po::store(p, vm);
        FAIL();
    } catch (const po::unknown_option& e) {
        EXPECT_EQ(std::string(e.what()), "unrecognised option 'from_env'");
    }
}

TEST(Store, WithoutDescriptionIsAnError) {
    // The source holds no options at all, yet store still refuses it, because the null description
    // is an error in itself.
    po::parsed_options p(nullptr, 1);
    po::variables_map vm;
    EXPECT_THROW(po::store(p, vm), po::error);
}

TEST(Store, SkipsNamelessAndUnregistered) {
    po::options_description desc;
    desc.add_options()("a", "");
    po::variables_map vm;
    // With no positional names declared, x becomes an option without a name, and --zzz is let
    // through as unregistered. Store passes over both, so only a is counted.
    po::store(po::command_line_parser(strings{"x", "--zzz", "--a"}).options(desc).allow_unregistered().run(), vm);
    EXPECT_EQ(vm.size(), 1u);
    EXPECT_TRUE(vm.count("a"));
}

TEST(Store, DefaultsFillAndYieldToLaterSource) {
    po::options_description desc;
    desc.add_options()("level", po::value<int>()->default_value(3))("x*", po::value<int>()->default_value(1));
    po::variables_map vm;
    // An empty source still fills in defaults, so storing it is not a no-op.
    po::store(parsed(desc, {}), vm);
    ASSERT_TRUE(vm.count("level"));
    EXPECT_TRUE(vm["level"].defaulted());
    EXPECT_EQ(vm["level"].as<int>(), 3);
    EXPECT_EQ(vm.size(), 1u);  // a wildcard option gets no default
    // A default does not count as a first source: the 8 replaces the defaulted 3 and clears the
    // defaulted mark, where an explicit value would have stayed.
    po::store(config_source(desc, {{"level", "8"}}), vm);
    EXPECT_FALSE(vm["level"].defaulted());
    EXPECT_EQ(vm["level"].as<int>(), 8);
}

TEST(Notify, RequiredByDisplayNameBeforeAnyDelivery) {
    struct Case {
        int style;
        const char* message;
    };
    // The style of the stored source picks the name shown for the same missing option: 1 gives
    // '--input', 0 gives 'input' and 4 gives '-i'.
    const Case cases[] = {{1, "the option '--input' is required but missing"},
                          {0, "the option 'input' is required but missing"},
                          {4, "the option '-i' is required but missing"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        int delivered = 0;
        po::options_description desc;
        desc.add_options()("input,i", po::value<std::string>()->required())(
            "a", po::value<int>(&delivered)->default_value(5));
        po::variables_map vm;
        // The source has no options, but storing it records that input is required, along with the
        // style for its name, and gives a its default of 5.
        po::store(po::parsed_options(&desc, c.style), vm);
        try {
            po::notify(vm);
            ADD_FAILURE() << "notified";
        } catch (const po::required_option& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // The key a sorts before input, so delivering values while checking would already have
        // written 5. Zero shows that all required options are checked before any variable is
        // written.
        EXPECT_EQ(delivered, 0);
    }
}

TEST(Notify, LongestDisplayNameWinsAcrossSources) {
    po::options_description desc;
    desc.add_options()("input,i", po::value<std::string>()->required());
    po::variables_map vm;
    po::store(po::parsed_options(&desc, 1), vm);
    // The second source would name the option 'input'. The longer '--input' from the first is
    // kept, so the result does not depend on which source came last.
    po::store(po::parsed_options(&desc, 0), vm);
    try {
        vm.notify();
        FAIL();
    } catch (const po::required_option& e) {
        EXPECT_EQ(std::string(e.what()), "the option '--input' is required but missing");
    }
    // Clearing drops the recorded requirements as well as the values, so notify has nothing left
    // to complain about.
    vm.clear();
    EXPECT_NO_THROW(vm.notify());
}

TEST(Notify, DeliversInKeyOrderAndStopsAtThrowingNotifier) {
    std::vector<std::string> order;
    po::options_description desc;
    desc.add_options()("b", po::value<int>()->notifier([&](const int&) { order.push_back("b"); }))(
        "a", po::value<int>()->notifier([&](const int&) { order.push_back("a"); }))(
        "c", po::value<int>()->notifier([&](const int&) {
            // The name is recorded before the throw, so c appears in the order although its
            // notifier fails. The exception leaves notify, and d is not reached.
            order.push_back("c");
            throw std::runtime_error("stop");
        }))("d", po::value<int>()->notifier([&](const int&) { order.push_back("d"); }));
    po::variables_map vm;
    // The arguments come in reverse order, so the expected a, b, c can only result from sorting by
    // key.
    po::store(parsed(desc, {"--d=1", "--c=1", "--b=1", "--a=1"}), vm);
    EXPECT_THROW(po::notify(vm), std::runtime_error);
    EXPECT_EQ(order, (strings{"a", "b", "c"}));
}

TEST(VariablesMap, ChainedLookup) {
    po::options_description desc;
    desc.add_options()("level", po::value<int>()->default_value(1))("only", po::value<int>());
    po::variables_map parent;
    po::store(parsed(desc, {"--level=9", "--only=4"}), parent);
    // The child refers to the parent by pointer, so the parent must outlive it and is consulted at
    // lookup.
    po::variables_map child(&parent);
    po::store(parsed(desc, {}), child);
    EXPECT_EQ(child["level"].as<int>(), 9);  // explicit parent beats child default
    EXPECT_EQ(child["only"].as<int>(), 4);   // missing in child

    po::variables_map defaulted_parent;
    po::store(parsed(desc, {}), defaulted_parent);
    po::variables_map child2(&defaulted_parent);
    // A separate description with default 2 makes the two defaults distinguishable: the parent
    // holds 1 and the child 2. When both are defaulted, the child wins.
    po::options_description other;
    other.add_options()("level", po::value<int>()->default_value(2));
    po::store(parsed(other, {}), child2);
    EXPECT_EQ(child2["level"].as<int>(), 2);
    // Looking up an unknown name gives an empty value instead of throwing; the error comes only
    // when that value is read with as.
    EXPECT_TRUE(child2["nothing"].empty());
    EXPECT_THROW(child2["nothing"].as<int>(), po::error);
}

// A user type converted by its own validate, found by argument lookup.
namespace user {
struct point {
    int x = 0, y = 0;
};
// The unnamed point pointer carries no data; it only selects this overload by type. For "3,4" the
// comma is at index 1, so the parts are "3" and "4", giving x = 3 and y = 4. Text without a comma
// is rejected as an invalid option value.
void validate(vantle::any& v, const strings& tokens, point*, int) {
    po::validators::check_first_occurrence(v);
    const std::string& s = po::validators::single_token(tokens);
    const auto comma = s.find(',');
    if (comma == std::string::npos)
        VANTLE_THROW_EXCEPTION(po::invalid_option_value(s));
    v = point{std::stoi(s.substr(0, comma)), std::stoi(s.substr(comma + 1))};
}
}  // namespace user

// The road a program takes: declare, parse with positional names, store,
// notify, read.
TEST(EndToEnd, TypicalRequest) {
    int level = 0;
    std::string output;
    po::options_description desc("Allowed options");
    desc.add_options()("help,h", "produce help message")("level,l", po::value<int>(&level)->default_value(3), "level")(
        "include-path,I", po::value<strings>()->composing(), "dirs")("ratio", po::value<double>(), "ratio")(
        "output,o", po::value<std::string>(&output)->required(), "output")("at", po::value<user::point>(), "at")(
        "input", po::value<strings>(), "inputs");
    po::positional_options_description pos;
    // A count of -1 lets input take any number of positional arguments, here in1 and in2.
    pos.add("input", -1);

    // The a after -I is the value of include-path, not a positional argument, and it merges with b
    // from the long form. Positional arguments may stand between options. The count of 11 passed
    // below includes prog.
    const char* argv[] = {"prog",    "-I",  "a",        "in1", "--include-path=b", "-o", "out",
                          "--ratio", "0.5", "--at=3,4", "in2"};
    po::variables_map vm;
    po::store(po::command_line_parser(11, argv).options(desc).positional(pos).run(), vm);
    // The bound variables are written here and not by store. level receives its default of 3 this
    // way, and the required check passes because -o was given.
    po::notify(vm);

    EXPECT_EQ(vm["level"].as<int>(), 3);
    EXPECT_EQ(level, 3);
    EXPECT_EQ(output, "out");
    EXPECT_EQ(vm["include-path"].as<strings>(), (strings{"a", "b"}));
    EXPECT_DOUBLE_EQ(vm["ratio"].as<double>(), 0.5);
    EXPECT_EQ(vm["at"].as<user::point>().y, 4);
    EXPECT_EQ(vm["input"].as<strings>(), (strings{"in1", "in2"}));
    EXPECT_FALSE(vm.count("help"));

    const char* bad[] = {"prog", "-o", "x", "--level", "high"};
    po::variables_map vm2;
    try {
        // parse_command_line accepts "high" as plain text; store throws when converting it to int,
        // so notify is not needed to see the error.
        po::store(po::parse_command_line(5, bad, desc), vm2);
        FAIL();
    } catch (const po::invalid_option_value& e) {
        EXPECT_EQ(std::string(e.what()), "the argument ('high') for option '--level' is invalid");
    }
}

TEST(EndToEnd, WideOptionsStoreAsUtf8) {
    po::options_description desc;
    // Both kinds of option can be fed from one wide command line: name keeps its value as a wide
    // string, while n receives a narrow one.
    desc.add_options()("name", po::wvalue<std::wstring>())("n", po::value<std::string>());
    const wchar_t* argv[] = {L"prog", L"--name=\u00e9t\u00e9", L"--n=plain"};
    po::variables_map vm;
    po::store(po::wcommand_line_parser(3, argv).options(desc).run(), vm);
    EXPECT_EQ(vm["name"].as<std::wstring>(), std::wstring(L"\u00e9t\u00e9"));
    EXPECT_EQ(vm["n"].as<std::string>(), "plain");
}

}  // namespace

namespace {

TEST(VariableValue, MissingOrMistypedNamesTheType) {
    po::options_description desc;
    desc.add_options()("port", po::value<int>())("name", po::value<std::string>())("list", po::value<strings>());
    po::variables_map vm;
    po::store(parsed(desc, {"--name=x", "--list=a"}), vm);
    struct row {
        // The reads are wrapped in functions so that nothing throws while the table is built; each
        // one runs inside the try block below.
        std::function<void()> read;
        const char* expected;
    };
    const row rows[] = {
        {[&] { (void)vm["port"].as<int>(); }, "the option has no value to read as 'int'"},
        {[&] { (void)vm["name"].as<int>(); }, "the option value is of type 'std::string', not 'int'"},
        {[&] { (void)vm["name"].as<strings>(); },
         "the option value is of type 'std::string', not 'std::vector<std::string>'"},
        {[&] { (void)vm["list"].as<std::string>(); },
         "the option value is of type 'std::vector<std::string>', not 'std::string'"},
        {[&] { vm.at("name").as<double>() = 1; }, "the option value is of type 'std::string', not 'double'"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.expected);
        try {
            r.read();
            ADD_FAILURE() << "no error";
        } catch (const po::error& e) {
            EXPECT_STREQ(e.what(), r.expected);
        }
    }
    // The failed write as double threw before assigning, so the stored string is still "x".
    // Through at, a reference of the right type changes the value in place.
    EXPECT_EQ(vm["name"].as<std::string>(), "x");
    vm.at("name").as<std::string>() = "y";
    EXPECT_EQ(vm["name"].as<std::string>(), "y");
}

}  // namespace

namespace {

// A source may name an option by a later long name (an environment mapper
// can); the entry is kept under that name, and the option's own key still
// gets its default, in a fresh map and in one that holds entries already.
TEST(Store, DefaultsUnderOwnKeyWhenStoredByAnotherName) {
    po::options_description desc;
    // Both names are long ones, and the first, level, is the option's own key.
    desc.add_options()("level,lvl", po::value<int>()->default_value(1))("other", po::value<int>()->default_value(7));
    for (bool fresh : {true, false}) {
        SCOPED_TRACE(fresh);
        po::variables_map vm;
        if (!fresh)
            po::store(config_source(desc, {{"other", "8"}}), vm);
        // In the second round the map already holds other = 8 and a defaulted level, so this store
        // must leave both alone while adding lvl. In the first round it fills in both defaults
        // itself, hence 7 for other.
        po::store(config_source(desc, {{"lvl", "5"}}), vm);
        EXPECT_EQ(vm["lvl"].as<int>(), 5);
        EXPECT_TRUE(vm["level"].defaulted());
        EXPECT_EQ(vm["level"].as<int>(), 1);
        EXPECT_EQ(vm["other"].as<int>(), fresh ? 7 : 8);
        EXPECT_EQ(vm["other"].defaulted(), fresh);
    }
}

}  // namespace
