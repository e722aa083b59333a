// The path front end built for generation 3, linked into the same program as
// the generation-4 tests: each keeps its own inline operations.
#define VANTLE_FILESYSTEM_VERSION 3
#include <vantle/filesystem/path.hpp>

#include "generation_cases.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = vantle::filesystem;

TEST(PathGeneration3, DifferencesTable) {
    check_generation_cases(3);
}

TEST(PathGeneration3, IterationEndsWithDot) {
    // The front end's own steps (plain names are stepped inline) against the
    // generation-3 sequence, both ways.
    struct row {
        const char* p;
        std::vector<std::string> elements;
    };
    const row rows[] = {
        {"/a//b/", {"/", "a", "b", "."}},
        {"a/b/c", {"a", "b", "c"}},
        {"a/", {"a", "."}},
        {"a//", {"a", "."}},
        {"a//b", {"a", "b"}},
        {"//net/x/y/", {"//net", "/", "x", "y", "."}},
        {"///a/b", {"/", "a", "b"}},
        {"./../.", {".", "..", "."}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.p);
        fs::path p(r.p);
        std::vector<std::string> got;
        for (const fs::path& e : p)
            got.push_back(e.string());
        EXPECT_EQ(got, r.elements);
        std::vector<std::string> back;
        for (auto it = p.rbegin(); it != p.rend(); ++it)
            back.insert(back.begin(), it->string());
        EXPECT_EQ(back, r.elements);
    }
}

TEST(PathGeneration3, AppendNeverReplaces) {
    struct row {
        const char* left;
        const char* right;
        const char* expected;
    };
    const row rows[] = {
        {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a/", "/b", "a//b"}, {"", "b", "b"}, {"//net", "//x", "//net//x"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.left) + " / " + r.right);
        EXPECT_EQ((fs::path(r.left) / r.right).string(), r.expected);
    }
}
