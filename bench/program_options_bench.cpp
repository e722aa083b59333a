// Option lookup in a large description, and a whole command line parsed,
// stored and delivered, side by side with CLI11 and cxxopts when their
// headers are installed.
#include <vantle/program_options.hpp>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#if __has_include(<CLI/CLI.hpp>)
#include <CLI/CLI.hpp>
#define VANTLE_BENCH_CLI11 1
#endif
#if __has_include(<cxxopts.hpp>)
#include <cxxopts.hpp>
#define VANTLE_BENCH_CXXOPTS 1
#endif

namespace po = vantle::program_options;

namespace {

// Padding to three digits keeps one generated number from being the start of another: num(7) is
// "007" and num(70) is "070". Unpadded, "int-1" would also be an abbreviation of "int-10".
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
        const std::string name = (wildcards && i % 10 == 0) ? "wild-" + num(i) + "*" : "option-" + num(i) + "-name";
        desc.add_options()(name.c_str(), po::value<int>(), "");
    }
    return desc;
}

// One iteration looks up the whole list, so its time covers all the names, and the item rate gives
// single lookups. Results are not checked: the names must fit the description, or misses would be
// timed instead.
void lookup(benchmark::State& state, bool wildcards, bool approx, std::vector<std::string> names) {
    const po::options_description desc = lookup_description(wildcards);
    for (auto _ : state)
        for (const auto& n : names)
            benchmark::DoNotOptimize(desc.find_nothrow(n, approx));
    state.SetItemsProcessed(state.iterations() * static_cast<long>(names.size()));
}

void BM_find_exact(benchmark::State& state) {
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i)
        names.push_back("option-" + num(i * 10 + 3) + "-name");
    lookup(state, false, false, names);
}
BENCHMARK(BM_find_exact);

void BM_find_abbreviated(benchmark::State& state) {
    std::vector<std::string> names;
    // "option-003-n" stops short of the full name, so the lookup needs approx set; the number
    // still makes it fit a single option.
    for (int i = 0; i < 20; ++i)
        names.push_back("option-" + num(i * 10 + 3) + "-n");
    lookup(state, false, true, names);
}
BENCHMARK(BM_find_abbreviated);

void BM_find_wildcard(benchmark::State& state) {
    std::vector<std::string> names;
    // "wild-000-value" to "wild-190-value" each fit one of the twenty patterns, which exist only
    // when lookup() is given wildcards = true.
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
        // Sets the even-numbered integers; the last token is "--int-038=133", the value that the
        // checks after the loops look for.
        for (int i = 0; i < 20; ++i)
            args.push_back("--int-" + num(i * 2) + "=" + std::to_string(i * 7));
        for (int i = 0; i < 10; ++i) {
            args.push_back("--str-" + num(i * 3));
            args.push_back("text" + std::to_string(i));
        }
        for (int i = 0; i < 10; ++i)
            args.push_back("--flag-" + num(i * 2));
        for (int i = 0; i < 10; ++i)
            args.push_back("file" + std::to_string(i) + ".txt");
        // A second pass, once args is complete: push_back may move the strings and leave earlier
        // c_str() pointers dangling. For the same reason args must not change later, and a copy of
        // this object would still point into the original.
        for (const auto& a : args)
            argv.push_back(a.c_str());
    }
    int argc() const { return static_cast<int>(argv.size()); }
    std::vector<std::string> args;
    std::vector<const char*> argv;
};

struct targets {
    // Sized up front because the options are bound to single elements, whose addresses must not
    // move. The sizes have to match the 50, 30 and 20 of the registration loops.
    std::vector<int> ints = std::vector<int>(50);
    std::vector<std::string> strs = std::vector<std::string>(30);
    // A deque, because vector<bool> packs its bits and has no bool* to hand to bool_switch.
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
    // The -1 has to let "files" take any number of positional tokens; the check after the loop
    // wants all ten.
    pos.add("files", -1);

    for (auto _ : state) {
        // A fresh map for each parse, so no values carry over from the iteration before.
        po::variables_map vm;
        po::store(po::command_line_parser(cl.argc(), cl.argv.data()).options(desc).positional(pos).run(), vm);
        po::notify(vm);
        benchmark::DoNotOptimize(t.files.data());
    }
    // Tests the last integer and last switch given, and the file count. Ten files after many
    // iterations also shows that each parse replaced the list instead of adding to it.
    if (t.ints[38] != 19 * 7 || t.files.size() != 10 || !t.flags[18])
        state.SkipWithError("wrong result");
}
BENCHMARK(BM_cmdline_vantle);

#ifdef VANTLE_BENCH_CLI11
void BM_cmdline_cli11(benchmark::State& state) {
    const command_line cl;
    targets t;
    bool fl[20] = {};
    CLI::App app{"bench"};
    for (int i = 0; i < 50; ++i)
        app.add_option("--int-" + num(i), t.ints[i], "an integer");
    for (int i = 0; i < 30; ++i)
        app.add_option("--str-" + num(i), t.strs[i], "a text");
    for (int i = 0; i < 20; ++i)
        app.add_flag("--flag-" + num(i), fl[i], "a switch");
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
    for (int i = 0; i < 20; ++i)
        options.add_options()("flag-" + num(i), "a switch");
    options.add_options()("files", "files", cxxopts::value<std::vector<std::string>>(t.files));
    options.parse_positional({"files"});
    // The switches have no bound variable here, so the last one is read from the parse result,
    // inside the timed loop.
    bool flag18 = false;
    for (auto _ : state) {
        // cxxopts appends to a bound vector, so without this the second iteration would end with
        // 20 files and the final check would fail.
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

}  // namespace

BENCHMARK_MAIN();
