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
    fs::path p("/a//b/");
    std::vector<std::string> got;
    for (const fs::path& e : p)
        got.push_back(e.string());
    EXPECT_EQ(got, (std::vector<std::string>{"/", "a", "b", "."}));
    std::vector<std::string> back;
    for (auto it = p.rbegin(); it != p.rend(); ++it)
        back.push_back(it->string());
    EXPECT_EQ(back, (std::vector<std::string>{".", "b", "a", "/"}));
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
