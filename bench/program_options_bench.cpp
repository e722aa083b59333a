// Option lookup in a large description, whole command lines (long options
// only, and mixed styles) parsed, stored and delivered, a 10,000-line
// configuration file read, and a 10^6-token command line; side by side with
// CLI11 and cxxopts when their headers are installed.
#include <vantle/program_options.hpp>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#if __has_include(<CLI/CLI.hpp>)
#include <CLI/CLI.hpp>
// Switches on the two CLI11 rows further down; without the header they are left out and the file
// still builds.
#define VANTLE_BENCH_CLI11 1
#endif
#if __has_include(<cxxopts.hpp>)
#include <cxxopts.hpp>
// Switches on the three cxxopts rows: the plain, the mixed and the huge command line. The
// configuration file has no cxxopts row.
#define VANTLE_BENCH_CXXOPTS 1
#endif

namespace po = vantle::program_options;

namespace {

// Pads to three digits, so 7 becomes "007" and 42 becomes "042". Equal width keeps one number from
// being the prefix of another, as "1" is of "10", which matters when names are looked up by
// abbreviation. The buffer holds seven characters and the terminator; the callers stay below 200.
std::string num(int i) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03d", i);
    return buf;
}

// 200 options "option-NNN-name"; every tenth of them is a wildcard
// "wild-NNN*" instead when wildcards are asked for.
po::options_description lookup_description(bool wildcards) {
    po::options_description desc;
    for (int i = 0; i < 200; ++i) {
        // With wildcards, i = 30 gives "wild-030*" and i = 33 still gives "option-033-name". The
        // 20 multiples of ten therefore exist under one spelling or the other, never both, and the
        // name lists of the callers have to follow that.
        const std::string name = (wildcards && i % 10 == 0) ? "wild-" + num(i) + "*" : "option-" + num(i) + "-name";
        desc.add_options()(name.c_str(), po::value<int>(), "");
    }
    return desc;
}

// Shared body of the three lookup rows. The description is built before the timed loop, and one
// iteration looks up the whole name list. The result goes to DoNotOptimize without being
// inspected, so the names must fit the description built for the same wildcards value.
void lookup(benchmark::State& state, bool wildcards, bool approx, std::vector<std::string> names) {
    const po::options_description desc = lookup_description(wildcards);
    for (auto _ : state)
        for (const auto& n : names)
            benchmark::DoNotOptimize(desc.find_nothrow(n, approx));
    // One iteration counts as names.size() items, 20 in the rows below, so the reported rate is
    // lookups per second and not passes per second.
    state.SetItemsProcessed(state.iterations() * static_cast<long>(names.size()));
}

void BM_find_exact(benchmark::State& state) {
    std::vector<std::string> names;
    // Gives 3, 13, 23 up to 193, spread over the whole description, so the figure does not depend
    // on how early a single entry is found.
    for (int i = 0; i < 20; ++i)
        names.push_back("option-" + num(i * 10 + 3) + "-name");
    lookup(state, false, false, names);
}
BENCHMARK(BM_find_exact);

void BM_find_abbreviated(benchmark::State& state) {
    std::vector<std::string> names;
    // "option-013-n" stops after the number, so it is a prefix of "option-013-name" and of no
    // other entry. A cut before the last digit would fit several options and make the lookup
    // ambiguous.
    for (int i = 0; i < 20; ++i)
        names.push_back("option-" + num(i * 10 + 3) + "-n");
    lookup(state, false, true, names);
}
BENCHMARK(BM_find_abbreviated);

void BM_find_wildcard(benchmark::State& state) {
    std::vector<std::string> names;
    // i * 10 runs over 0, 10, up to 190, exactly the entries lookup_description turns into
    // wildcards. "wild-030-value" begins with the text before the star of "wild-030*".
    for (int i = 0; i < 20; ++i)
        names.push_back("wild-" + num(i * 10) + "-value");
    lookup(state, true, true, names);
}
BENCHMARK(BM_find_wildcard);

// The command line: 100 options (50 integers, 30 texts, 20 switches) and
// positional files; 60 tokens: 20 "--int-NNN=v", 10 "--str-NNN v",
// 10 "--flag-NNN", 10 files.
struct command_line {
    command_line() {
        args.push_back("prog");
        // Sets the even integers int-000 to int-038, name and value in one token. The last pass of
        // the loop, i = 19, yields "--int-038=133", which the result checks look for.
        for (int i = 0; i < 20; ++i)
            args.push_back("--int-" + num(i * 2) + "=" + std::to_string(i * 7));
        // Here the value is a token of its own, so the parser has to know from the description
        // that str-NNN takes one.
        for (int i = 0; i < 10; ++i) {
            args.push_back("--str-" + num(i * 3));
            args.push_back("text" + std::to_string(i));
        }
        for (int i = 0; i < 10; ++i)
            args.push_back("--flag-" + num(i * 2));
        // These tokens carry no option name and reach "files" through the positional setup of each
        // parser.
        for (int i = 0; i < 10; ++i)
            args.push_back("file" + std::to_string(i) + ".txt");
        // The pointers are taken after the last push_back, because growing args may move its
        // strings and leave earlier c_str() results dangling. They point into this object's own
        // args, so a copy of the object would still refer to the strings of the original.
        for (const auto& a : args)
            argv.push_back(a.c_str());
    }
    // Counts "prog" as well, 61 in total. argv has no null pointer at its end, so this count is
    // what bounds it.
    int argc() const { return static_cast<int>(argv.size()); }
    std::vector<std::string> args;
    std::vector<const char*> argv;
};

// Destinations the options are bound to by address or reference. The vectors get their full size
// here and must not be resized once options are registered, since that could move the elements.
// The object is declared before the parser's description so that it outlives it.
struct targets {
    std::vector<int> ints = std::vector<int>(50);
    std::vector<std::string> strs = std::vector<std::string>(30);
    // A deque, because std::vector<bool> packs its values into bits and has no bool whose address
    // could be given to bool_switch.
    std::deque<bool> flags = std::deque<bool>(20);
    std::vector<std::string> files;
};

void BM_cmdline_vantle(benchmark::State& state) {
    const command_line cl;
    targets t;
    po::options_description desc;
    for (int i = 0; i < 50; ++i)
        desc.add_options()(("int-" + num(i)).c_str(), po::value<int>(&t.ints[i]), "an integer");
    for (int i = 0; i < 30; ++i)
        desc.add_options()(("str-" + num(i)).c_str(), po::value<std::string>(&t.strs[i]), "a text");
    for (int i = 0; i < 20; ++i)
        desc.add_options()(("flag-" + num(i)).c_str(), po::bool_switch(&t.flags[i]), "a switch");
    desc.add_options()("files", po::value<std::vector<std::string>>(&t.files), "files");
    po::positional_options_description pos;
    // This single entry with -1 has to take all ten file tokens; the size check after the loop
    // depends on it.
    pos.add("files", -1);

    for (auto _ : state) {
        // A new map for each pass, so no value stored by an earlier pass is present. Its
        // construction and destruction belong to the timed work.
        po::variables_map vm;
        po::store(po::command_line_parser(cl.argc(), cl.argv.data()).options(desc).positional(pos).run(), vm);
        // Delivery into t comes after store has filled vm; the check below reads t and not vm.
        po::notify(vm);
        benchmark::DoNotOptimize(t.files.data());
    }
    // Checked once after the loop, outside the timing. int-038 and flag-018 are the last integer
    // and the last switch on the line, and exactly 10 files also means that repeated passes did
    // not pile up names in the bound vector.
    if (t.ints[38] != 19 * 7 || t.files.size() != 10 || !t.flags[18])
        state.SkipWithError("wrong result");
}
BENCHMARK(BM_cmdline_vantle);

#ifdef VANTLE_BENCH_CLI11
void BM_cmdline_cli11(benchmark::State& state) {
    const command_line cl;
    targets t;
    // The switches are bound to this array instead of t.flags, so the final check reads fl[18].
    bool fl[20] = {};
    CLI::App app{"bench"};
    for (int i = 0; i < 50; ++i)
        app.add_option("--int-" + num(i), t.ints[i], "an integer");
    for (int i = 0; i < 30; ++i)
        app.add_option("--str-" + num(i), t.strs[i], "a text");
    for (int i = 0; i < 20; ++i)
        app.add_flag("--flag-" + num(i), fl[i], "a switch");
    // A name without leading dashes makes this a positional option in CLI11, so the file tokens
    // end up here.
    app.add_option("files", t.files, "files");
    for (auto _ : state) {
        // The app is reused; each parse starts by clearing the last one.
        app.parse(cl.argc(), cl.argv.data());
        benchmark::DoNotOptimize(t.files.data());
    }
    if (t.ints[38] != 19 * 7 || t.files.size() != 10 || !fl[18])
        state.SkipWithError("wrong result");
}
BENCHMARK(BM_cmdline_cli11);
#endif

#ifdef VANTLE_BENCH_CXXOPTS
void BM_cmdline_cxxopts(benchmark::State& state) {
    const command_line cl;
    targets t;
    cxxopts::Options options("bench");
    for (int i = 0; i < 50; ++i)
        options.add_options()("int-" + num(i), "an integer", cxxopts::value<int>(t.ints[i]));
    for (int i = 0; i < 30; ++i)
        options.add_options()("str-" + num(i), "a text", cxxopts::value<std::string>(t.strs[i]));
    // Declared without a value or a destination: a switch can be seen only in the parse result,
    // not in t.
    for (int i = 0; i < 20; ++i)
        options.add_options()("flag-" + num(i), "a switch");
    options.add_options()("files", "files", cxxopts::value<std::vector<std::string>>(t.files));
    options.parse_positional({"files"});
    // The parse result dies at the end of each pass, so the one switch that is checked is copied
    // out to this variable.
    bool flag18 = false;
    for (auto _ : state) {
        // Each pass starts from an empty bound list; the check for exactly 10 files would
        // otherwise depend on how many passes ran.
        t.files.clear();
        auto result = options.parse(cl.argc(), cl.argv.data());
        flag18 = result.count("flag-018") != 0;
        benchmark::DoNotOptimize(t.files.data());
    }
    if (t.ints[38] != 19 * 7 || t.files.size() != 10 || !flag18)
        state.SkipWithError("wrong result");
}
BENCHMARK(BM_cmdline_cxxopts);
#endif

// The mixed command line: 100 options as above, where flags 0-19 have the
// short names a-t, integers 0-9 the short names A-J and texts 0-4 K-O;
// 60 tokens: three groups "-abcde", five "--flag-NNN", ten "-A0".."-J9",
// five "-K v" pairs, ten "--int-NNN=v", eight "--str-NNN v", six files.
struct mixed_line {
    mixed_line() {
        args.push_back("prog");
        // The three groups cover a to o, that is flags 0 to 14, and the loop after them sets flags
        // 15 to 19 by long name. All 20 switches end up on.
        args.push_back("-abcde");
        args.push_back("-fghij");
        args.push_back("-klmno");
        for (int i = 15; i < 20; ++i)
            args.push_back("--flag-" + num(i));
        // Short name and value share a token: "-A0", "-B3", up to "-J27" for integer 9.
        for (int i = 0; i < 10; ++i)
            args.push_back(std::string("-") + char('A' + i) + std::to_string(i * 3));
        // The same letters-for-numbers scheme, but with the value in the next token: "-K" then
        // "short0", up to "-O" then "short4".
        for (int i = 0; i < 5; ++i) {
            args.push_back(std::string("-") + char('K' + i));
            args.push_back("short" + std::to_string(i));
        }
        for (int i = 10; i < 20; ++i)
            args.push_back("--int-" + num(i) + "=" + std::to_string(i * 3));
        // Starts at 5 because texts 0 to 4 were already given by their short names; a second
        // occurrence would set the same option twice.
        for (int i = 5; i < 13; ++i) {
            args.push_back("--str-" + num(i));
            args.push_back("long" + std::to_string(i));
        }
        for (int i = 0; i < 6; ++i)
            args.push_back("file" + std::to_string(i) + ".txt");
        // As in command_line, the pointers are collected only when args has stopped growing.
        for (const auto& a : args)
            argv.push_back(a.c_str());
    }
    int argc() const { return static_cast<int>(argv.size()); }
    std::vector<std::string> args;
    std::vector<const char*> argv;
};

// Builds the "long,short" spelling. The first `shorts` numbers get a letter: ("int-", 3, 'A', 10)
// gives "int-003,D", while i = 12 gives plain "int-012". The ranges used, A-J, K-O and a-t, do not
// overlap, so each letter names one option.
std::string mixed_name(const char* kind, int i, char first_short, int shorts) {
    std::string name = std::string(kind) + num(i);
    if (i < shorts)
        name += std::string(",") + char(first_short + i);
    return name;
}

// Tests one value per token style: 27 came from "-J27", 57 from "--int-019=57", "short4" from "-O
// short4" and "long12" from "--str-012 long12". Despite its name, flag19 carries the caller's
// combined result for three switches.
bool mixed_ok(const targets& t, bool flag19) {
    return t.ints[9] == 27 && t.ints[19] == 57 && t.strs[4] == "short4" && t.strs[12] == "long12" &&
           t.files.size() == 6 && flag19;
}

void BM_mixed_vantle(benchmark::State& state) {
    const mixed_line cl;
    targets t;
    po::options_description desc;
    for (int i = 0; i < 50; ++i)
        desc.add_options()(mixed_name("int-", i, 'A', 10), po::value<int>(&t.ints[i]), "an integer");
    for (int i = 0; i < 30; ++i)
        desc.add_options()(mixed_name("str-", i, 'K', 5), po::value<std::string>(&t.strs[i]), "a text");
    for (int i = 0; i < 20; ++i)
        desc.add_options()(mixed_name("flag-", i, 'a', 20), po::bool_switch(&t.flags[i]), "a switch");
    desc.add_options()("files", po::value<std::vector<std::string>>(&t.files), "files");
    po::positional_options_description pos;
    pos.add("files", -1);

    for (auto _ : state) {
        po::variables_map vm;
        po::store(po::command_line_parser(cl.argc(), cl.argv.data()).options(desc).positional(pos).run(), vm);
        po::notify(vm);
        benchmark::DoNotOptimize(t.files.data());
    }
    // Flag 19 was given by long name, flag 0 is the first letter of the first group and flag 14
    // the last letter of the third, so a group split wrongly at either end shows up here.
    if (!mixed_ok(t, t.flags[19] && t.flags[0] && t.flags[14]))
        state.SkipWithError("wrong result");
}
BENCHMARK(BM_mixed_vantle);

#ifdef VANTLE_BENCH_CXXOPTS
void BM_mixed_cxxopts(benchmark::State& state) {
    const mixed_line cl;
    targets t;
    cxxopts::Options options("bench");
    // cxxopts spells a short name first: "A,int-000".
    const auto spelled = [](const char* kind, int i, char first_short, int shorts) {
        std::string name = std::string(kind) + num(i);
        // From `shorts` on there is no letter, so i = 12 with ten shorts gives just "int-012".
        return i < shorts ? std::string(1, char(first_short + i)) + "," + name : name;
    };
    for (int i = 0; i < 50; ++i)
        options.add_options()(spelled("int-", i, 'A', 10), "an integer", cxxopts::value<int>(t.ints[i]));
    for (int i = 0; i < 30; ++i)
        options.add_options()(spelled("str-", i, 'K', 5), "a text", cxxopts::value<std::string>(t.strs[i]));
    for (int i = 0; i < 20; ++i)
        options.add_options()(spelled("flag-", i, 'a', 20), "a switch");
    options.add_options()("files", "files", cxxopts::value<std::vector<std::string>>(t.files));
    options.parse_positional({"files"});
    bool flags = false;
    for (auto _ : state) {
        t.files.clear();
        auto result = options.parse(cl.argc(), cl.argv.data());
        // Read inside the loop because result exists only for this pass. The three count calls are
        // therefore part of the timed work.
        flags = result.count("flag-019") && result.count("flag-000") && result.count("flag-014");
        benchmark::DoNotOptimize(t.files.data());
    }
    if (!mixed_ok(t, flags))
        state.SkipWithError("wrong result");
}
BENCHMARK(BM_mixed_cxxopts);
#endif

// The configuration file: 50 options "opt-NN", each a composing list of
// integers; 10,000 lines, each option's 200 values on consecutive lines
// (which CLI11 also merges into one list), every tenth line with a
// trailing comment. Both sides read the same file from disk.
struct config_file {
    config_file() {
        char templ[] = "/tmp/vantle_po_bench_XXXXXX";
        // mkstemp creates the file and overwrites the X's in place, so templ has to be a writable
        // array and path can be taken from it only afterwards.
        const int fd = mkstemp(templ);
        // The descriptor is not used for writing; the stream below opens the file again by name.
        if (fd >= 0)
            close(fd);
        path = templ;
        // The stream is local, so it is flushed and closed when the constructor returns, before a
        // benchmark opens the file.
        std::ofstream out(path);
        for (int k = 0; k < 50; ++k)
            for (int j = 0; j < 200; ++j) {
                // The value encodes both counters: k = 3, j = 10 writes "opt-003 = 3010".
                // config_ok recomputes it the same way.
                out << "opt-" << num(k) << " = " << k * 1000 + j;
                // True for j = 0, 10, up to 190: 20 lines per option, 1,000 in the file. The
                // integer before the comment must still parse cleanly.
                if (j % 10 == 0)
                    out << "  # every tenth";
                out << '\n';
            }
    }
    // Deletes the file, so the object has to live as long as the loop that reads it.
    ~config_file() { std::remove(path.c_str()); }
    // Not copyable: two objects with the same path would both delete it, the first while the other
    // may still need it.
    config_file(const config_file&) = delete;
    config_file& operator=(const config_file&) = delete;
    std::string path;
};

// Checks length, first and last value per list; option 3 must run from 3000 to 3199. The length of
// 200 also fails if values from several passes are added together.
bool config_ok(const std::vector<std::vector<int>>& lists) {
    for (int k = 0; k < 50; ++k)
        if (lists[k].size() != 200 || lists[k][0] != k * 1000 || lists[k][199] != k * 1000 + 199)
            return false;
    return true;
}

void BM_config_vantle(benchmark::State& state) {
    const config_file file;
    std::vector<std::vector<int>> lists(50);
    po::options_description desc;
    // Each option writes to its own element of lists, which therefore keeps its size of 50 from
    // here on.
    for (int k = 0; k < 50; ++k)
        desc.add_options()("opt-" + num(k), po::value<std::vector<int>>(&lists[k])->composing(), "a list");
    for (auto _ : state) {
        po::variables_map vm;
        // The path is handed over, not an open stream, so opening and reading the file count in
        // every pass.
        po::store(po::parse_config_file(file.path, desc), vm);
        po::notify(vm);
        benchmark::DoNotOptimize(lists.data());
    }
    if (!config_ok(lists))
        state.SkipWithError("wrong result");
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_config_vantle);

#ifdef VANTLE_BENCH_CLI11
void BM_config_cli11(benchmark::State& state) {
    const config_file file;
    std::vector<std::vector<int>> lists(50);
    CLI::App app{"bench"};
    // The key "opt-007" in the file corresponds to the long name "--opt-007" here.
    for (int k = 0; k < 50; ++k)
        app.add_option("--opt-" + num(k), lists[k], "a list");
    // The second argument is the default file, which CLI11 reads when the command line has no
    // --config. That is why parse below gets nothing but the program name.
    app.set_config("--config", file.path);
    const char* argv[] = {"prog"};
    for (auto _ : state) {
        app.parse(1, argv);
        benchmark::DoNotOptimize(lists.data());
    }
    if (!config_ok(lists))
        state.SkipWithError("wrong result");
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_config_cli11);
#endif

// 10^6 tokens: 250,000 "--in N" pairs for a composing integer list and
// 500,000 positional files, interleaved.
struct huge_line {
    huge_line() {
        args.push_back("prog");
        // Each step adds four tokens; i = 3 gives "--in", "3", "f6", "f7". That makes 1,000,000
        // tokens besides "prog", and file numbers that rise without gaps from 0 to 499999.
        for (int i = 0; i < 250000; ++i) {
            args.push_back("--in");
            args.push_back(std::to_string(i));
            args.push_back("f" + std::to_string(2 * i));
            args.push_back("f" + std::to_string(2 * i + 1));
        }
        for (const auto& a : args)
            argv.push_back(a.c_str());
    }
    int argc() const { return static_cast<int>(argv.size()); }
    std::vector<std::string> args;
    std::vector<const char*> argv;
};

// The last elements are compared along with the sizes, so values that arrive out of order at the
// end are noticed: 249999 and "f499999" come from the final step, i = 249999.
bool huge_ok(const std::vector<int>& in, const std::vector<std::string>& files) {
    return in.size() == 250000 && in.back() == 249999 && files.size() == 500000 && files.back() == "f499999";
}

void BM_huge_vantle(benchmark::State& state) {
    const huge_line cl;
    std::vector<int> in;
    std::vector<std::string> files;
    po::options_description desc;
    desc.add_options()("in", po::value<std::vector<int>>(&in)->composing(), "numbers")(
        "files", po::value<std::vector<std::string>>(&files), "files");
    po::positional_options_description pos;
    pos.add("files", -1);
    for (auto _ : state) {
        po::variables_map vm;
        po::store(po::command_line_parser(cl.argc(), cl.argv.data()).options(desc).positional(pos).run(), vm);
        po::notify(vm);
        benchmark::DoNotOptimize(files.data());
    }
    if (!huge_ok(in, files))
        state.SkipWithError("wrong result");
    // Counts the tokens after "prog", so the rate is tokens per second.
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_huge_vantle)->Unit(benchmark::kMillisecond);

#ifdef VANTLE_BENCH_CXXOPTS
void BM_huge_cxxopts(benchmark::State& state) {
    const huge_line cl;
    std::vector<int> in;
    std::vector<std::string> files;
    cxxopts::Options options("bench");
    options.add_options()("in", "numbers", cxxopts::value<std::vector<int>>(in))(
        "files", "files", cxxopts::value<std::vector<std::string>>(files));
    options.parse_positional({"files"});
    for (auto _ : state) {
        // Both bound lists are emptied before each parse, since huge_ok expects the values of
        // exactly one pass.
        in.clear();
        files.clear();
        auto result = options.parse(cl.argc(), cl.argv.data());
        benchmark::DoNotOptimize(files.data());
    }
    if (!huge_ok(in, files))
        state.SkipWithError("wrong result");
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_huge_cxxopts)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
