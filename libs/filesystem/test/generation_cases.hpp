// The rows where the two path generations differ, run through the inline
// front end of whichever generation the including file selects.
#ifndef VANTLE_FILESYSTEM_TEST_GENERATION_CASES_HPP
#define VANTLE_FILESYSTEM_TEST_GENERATION_CASES_HPP

#include <vantle/filesystem/path.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

// One row: run yields a string, so that paths and yes/no answers compare alike. It is a plain
// function pointer, so the lambdas in the table cannot capture anything. The unnamed namespace
// gives each including source its own copy.
struct generation_case {
    const char* what;
    std::string (*run)();
    const char* v3;
    const char* v4;
};

namespace fs = vantle::filesystem;

// The two expected values differ in each row, so no row can pass under both generations.
const generation_case generation_cases[] = {
    {"filename of a/", [] { return fs::path("a/").filename().string(); }, ".", ""},
    {"filename of /", [] { return fs::path("/").filename().string(); }, "/", ""},
    {"filename of //net", [] { return fs::path("//net").filename().string(); }, "//net", ""},
    {"extension of .profile", [] { return fs::path(".profile").extension().string(); }, ".profile", ""},
    {"stem of .profile", [] { return fs::path(".profile").stem().string(); }, "", ".profile"},
    {"last iteration element of a/",
     [] {
         // Named, so that the path outlives the iterator taken from it.
         fs::path p("a/");
         return (*--p.end()).string();
     },
     ".", ""},
    {"a appended with /b", [] { return (fs::path("a") / "/b").string(); }, "a/b", "/b"},
    {"a appended with an empty range",
     [] {
         fs::path p("a");
         // Both ends are the same pointer: generation 4 still adds a separator for the empty
         // range, generation 3 leaves "a" alone.
         const char* e = "";
         p.append(e, e);
         return p.string();
     },
     "a", "a/"},
    {"lexically normal a/.", [] { return fs::path("a/.").lexically_normal().string(); }, "a/.", "a/"},
    {"remove filename of a/b/", [] { return fs::path("a/b/").remove_filename().string(); }, "a/b", "a/b/"},
    // Consequences of the rows above that callers meet through other members.
    {"has_filename of a/", [] { return std::string(fs::path("a/").has_filename() ? "yes" : "no"); }, "yes", "no"},
    {"a/b/ equals a/b/.", [] { return std::string(fs::path("a/b/") == fs::path("a/b/.") ? "yes" : "no"); }, "yes",
     "no"},
    {"replace extension of .profile", [] { return fs::path(".profile").replace_extension(".x").string(); }, ".x",
     ".profile.x"},
};

// Any number other than 3 selects the v4 column, so the argument must match the generation the
// including source was compiled for.
inline void check_generation_cases(int generation) {
    for (const generation_case& c : generation_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(), generation == 3 ? c.v3 : c.v4);
    }
}

}  // namespace

#endif
