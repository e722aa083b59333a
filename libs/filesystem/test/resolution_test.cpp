// Path resolution against a tree of folders and symbolic links: absolute in
// both generations, canonical through chains of links (and past the link
// budget), weakly canonical with missing tails, relative and proximate,
// cross-checked with realpath(1) where both define the result.
#include <vantle/filesystem/exception.hpp>
#include <vantle/filesystem/operations.hpp>
#include <vantle/filesystem/resolution.hpp>

#include "temp_tree.hpp"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

namespace fs = vantle::filesystem;
namespace sys = vantle::system;
using temp_tree::TempTree;

namespace {

// Checks path resolution against a small tree of folders and links that the fixture rebuilds for
// each test and makes the current directory, so relative inputs resolve under root_. Expected
// results are literals, strings built on root_, or the output of the realpath tool; the tests that
// compare with the tool skip when it is not installed. The first test works on strings alone and
// needs no tree. The base fixture's set-up has to run before anything is created, because it sets
// root_, and its tear-down leaves the tree before removing it.
class Resolution : public TempTree {
protected:
    void SetUp() override {
        TempTree::SetUp();
        dir("a");
        dir("a/b");
        dir("a/b/c");
        file("a/b/file");
        link(at("a"), "l_abs");
        link("a/b", "l_rel");
        // The target is read from the folder holding the link, so a/up is the tree's root and
        // a/up/a/b is a/b again.
        link("..", "a/up");
        link(".", "a/dot");
        // Seen from a/b, ../../l_rel is the link in the root, which leads to a/b. Resolving
        // a/b/back/c thus follows two links and ends at a/b/c.
        link("../../l_rel", "a/b/back");
        link("b/", "a/slash");
        // Two links naming each other: following either never reaches a file, which gives the
        // ELOOP cases their input.
        link("loop2", "loop1");
        link("loop1", "loop2");
        link("missing", "dangling");
        // chain0 -> chain1 -> ... -> chainN -> a: following chainK takes N-K+1 links.
        for (int i = 0; i < chain_length; ++i)
            link("chain" + std::to_string(i + 1), "chain" + std::to_string(i));
        link("a", "chain" + std::to_string(chain_length));
        // The relative inputs below, and realpath_of's, mean paths in the tree only once this has
        // succeeded.
        ASSERT_EQ(::chdir(root_.c_str()), 0);
    }

    // realpath's answer run from the tree's root, or "" when it fails.
    std::string realpath_of(const std::string& args) {
        // The arguments go to the shell as they are, so callers quote each path themselves.
        int rc = 0;
        const std::vector<std::string> out = temp_tree::run_tool(
            "cd " + temp_tree::shell_quote(root_) + " && realpath " + args + " 2>/dev/null", '\n', &rc);
        // Exactly one line counts as an answer; the tool's own error text has been discarded.
        return rc == 0 && out.size() == 1 ? out[0] : std::string();
    }

    // Larger than the budget of 40, so both sides of the limit can be tested: chain5 needs 44 - 5
    // + 1 = 40 links and chain4 needs 41.
    static constexpr int chain_length = 44;
};

TEST(Absolute, BothGenerationsWithBase) {
    // The generations part on an empty path: against /a/b, v3 returns the base unchanged while v4
    // appends an empty name and gives /a/b/. Against / both give /. Dots are not folded, as /a/..
    // shows.
    struct Case {
        const char* p;
        const char* base;
        const char* v3;
        const char* v4;
    } cases[] = {
        {"", "/a/b", "/a/b", "/a/b/"}, {"x", "/a/b", "/a/b/x", "/a/b/x"}, {"x/y/", "/a", "/a/x/y/", "/a/x/y/"},
        {"/x", "/a", "/x", "/x"},      {"..", "/a", "/a/..", "/a/.."},    {"", "/", "/", "/"},
        {"x", "/", "/x", "/x"},        {"x", "/a/", "/a/x", "/a/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.p) + " against " + c.base);
        EXPECT_EQ(fs::detail::absolute_v3(c.p, c.base).native(), c.v3);
        EXPECT_EQ(fs::detail::absolute_v4(c.p, c.base).native(), c.v4);
        // Starts out holding an error, so the check below proves that success clears the code.
        sys::error_code ec(5, sys::system_category());
        EXPECT_EQ(fs::detail::absolute_v4(c.p, c.base, &ec).native(), c.v4);
        EXPECT_FALSE(ec);
    }
}

// A base that is empty or relative is itself completed from the current directory. No folder named
// rel exists in the tree, so the result does not depend on the base being there.
TEST_F(Resolution, AbsoluteAgainstTheCurrentDirectory) {
    struct Case {
        const char* p;
        const char* base;
        std::string v3;
        std::string v4;
    } cases[] = {
        {"x", "", root_ + "/x", root_ + "/x"},
        {"", "", root_, root_ + "/"},
        {"x", "rel", root_ + "/rel/x", root_ + "/rel/x"},
        {"", "rel", root_ + "/rel", root_ + "/rel/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.p) + " against " + c.base);
        EXPECT_EQ(fs::detail::absolute_v3(c.p, c.base).native(), c.v3);
        EXPECT_EQ(fs::detail::absolute_v4(c.p, c.base).native(), c.v4);
    }
    EXPECT_EQ(fs::absolute("x").native(), root_ + "/x");
    EXPECT_EQ(fs::system_complete("x").native(), root_ + "/x");
    // An empty path stays empty here, unlike absolute, which would return the current directory.
    EXPECT_EQ(fs::system_complete("").native(), "");
    EXPECT_EQ(fs::system_complete("/y").native(), "/y");
}

TEST_F(Resolution, WithoutACurrentDirectory) {
    dir("gone");
    ASSERT_EQ(::chdir(at("gone").c_str()), 0);
    // Removing the folder the process stands in makes later lookups of the current directory fail
    // with ENOENT.
    ASSERT_EQ(::rmdir(at("gone").c_str()), 0);
    sys::error_code ec;
    // A path with a root directory never needs the current directory.
    EXPECT_EQ(fs::absolute("/x", ec).native(), "/x");
    EXPECT_FALSE(ec);
    EXPECT_EQ(fs::absolute("x", ec).native(), "");
    EXPECT_EQ(ec, sys::error_code(ENOENT, sys::system_category()));
    // Reported through the code, never thrown.
    ec.clear();
    EXPECT_EQ(fs::system_complete("x", ec).native(), "");
    EXPECT_EQ(ec, sys::error_code(ENOENT, sys::system_category()));
    EXPECT_THROW(fs::system_complete("x"), fs::filesystem_error);
    std::error_code sec;
    EXPECT_EQ(fs::canonical("x", sec).native(), "");
    EXPECT_EQ(sec, std::errc::no_such_file_or_directory);
    EXPECT_EQ(fs::relative("/a", "b", ec).native(), "");
    EXPECT_TRUE(ec);
}

TEST_F(Resolution, CanonicalMatchesRealpath) {
    if (!temp_tree::tool_available("realpath"))
        GTEST_SKIP() << "realpath not installed";
    const std::string cases[] = {
        "a",
        "a/b/c",
        "l_abs/b",
        "l_rel/c",
        "a/up/a/b",
        "a/dot/b",
        "a/dot",
        "a/b/back/c",
        "a/slash/c",
        "a/slash",
        "l_rel/",
        ".",
        "a/./b/../b/c/",
        "/",
        "a/b/file",
        "chain10",
        "chain10/b",
        root_ + "/l_rel/../b",
        "a/up/l_abs/up",
    };
    for (const std::string& p : cases) {
        SCOPED_TRACE(p);
        // With -e each component must exist, as canonical requires; the -- keeps a path from being
        // read as an option.
        const std::string expected = realpath_of("-e -- " + temp_tree::shell_quote(p));
        // An empty string means that realpath failed, so there would be nothing to compare with.
        ASSERT_FALSE(expected.empty());
        sys::error_code ec;
        EXPECT_EQ(fs::canonical(p, ec).native(), expected);
        EXPECT_FALSE(ec) << ec.message();
        EXPECT_EQ(fs::detail::canonical_v3(p, root_).native(), expected);
        EXPECT_EQ(fs::detail::canonical_v4(p, root_).native(), expected);
    }
}

TEST_F(Resolution, CanonicalFailures) {
    // A missing component fails even when .. follows it: a/missing/.. is not shortened to a first.
    struct Case {
        std::string p;
        int err;
    } cases[] = {
        {"missing", ENOENT},   {"dangling", ENOENT}, {"a/missing/..", ENOENT},
        {"a/b/file/", ENOENT}, {"loop1", ELOOP},     {"chain0", ELOOP},  // 45 links
        {"chain4/b", ELOOP},                                             // 41 links
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        sys::error_code ec;
        EXPECT_EQ(fs::canonical(c.p, ec).native(), "");
        // Either layer may notice too many links, and the category tells which: system when the
        // kernel refuses, generic when the library's own count does.
        if (c.err == ELOOP && ec == sys::error_code(ELOOP, sys::system_category()))
            continue;  // the kernel refused the loop first (status follows links too)
        EXPECT_EQ(ec, sys::error_code(c.err, sys::generic_category())) << ec.to_string();
    }
    try {
        fs::canonical("missing");
        ADD_FAILURE() << "nothing thrown";
    } catch (const fs::filesystem_error& e) {
        // The exception carries the completed path, not the relative one passed in.
        EXPECT_EQ(e.path1().native(), root_ + "/missing");
        // Finding the text at position 0 makes this a prefix test; the rest of the message is left
        // open.
        EXPECT_EQ(std::string(e.what()).rfind("vantle::filesystem::canonical: ", 0), 0u) << e.what();
    }
}

TEST_F(Resolution, LongLinkTarget) {
    // 1,100 characters: read past the first buffer.
    std::string target;
    // Each ./ names the same folder, so the target still means a/b; 549 pairs and the final three
    // characters make 1,101.
    for (int i = 0; i < 549; ++i)
        target += "./";
    target += "a/b";
    link(target, "long");
    EXPECT_EQ(fs::canonical("long/c").native(), root_ + "/a/b/c");
    EXPECT_EQ(fs::weakly_canonical("long/zz").native(), root_ + "/a/b/zz");
}

TEST_F(Resolution, LinkBudgetIsForty) {
    // chainK needs 44 - K + 1 links; with "/b" after it the budget counts them all.
    for (int k = 0; k <= chain_length; ++k) {
        SCOPED_TRACE(k);
        const int links = chain_length - k + 1;
        sys::error_code ec;
        const fs::path r = fs::canonical("chain" + std::to_string(k) + "/b", ec);
        // k = 5 gives 40 links and must resolve; k = 4 gives 41 and must fail with an empty path.
        if (links <= 40) {
            EXPECT_FALSE(ec) << ec.message();
            EXPECT_EQ(r.native(), root_ + "/a/b");
        } else {
            EXPECT_TRUE(ec);
            EXPECT_TRUE(r.empty());
        }
    }
}

TEST_F(Resolution, WeaklyCanonicalMatchesRealpathM) {
    if (!temp_tree::tool_available("realpath"))
        GTEST_SKIP() << "realpath not installed";
    const std::string cases[] = {
        "a/missing/x",     "l_rel/missing/../c", "missing", "a/b/c/../../missing/y", "l_abs/b/c/new", "a/b/file",
        "a/up/a/b/c/nope", "a/./missing/./z",    "a/b/c",   "a/missing/../../x",     "l_rel/c/",
    };
    for (const std::string& p : cases) {
        SCOPED_TRACE(p);
        // With -m the tool accepts missing components, matching the weak form under test.
        const std::string expected = realpath_of("-m -- " + temp_tree::shell_quote(p));
        ASSERT_FALSE(expected.empty());
        sys::error_code ec;
        fs::path r = fs::weakly_canonical(p, ec);
        EXPECT_FALSE(ec) << ec.message();
        // realpath drops a trailing separator that weakly_canonical keeps.
        std::string got = r.native();
        // The size check keeps the root, a lone separator, from being stripped to nothing.
        if (got.size() > 1 && got.back() == '/')
            got.pop_back();
        EXPECT_EQ(got, expected);
        EXPECT_EQ(fs::detail::weakly_canonical_v3(p, root_).native(), r.native());
    }
    // The edge case as the documentation gives it.
    EXPECT_EQ(fs::weakly_canonical(at("l_abs/missing/../x")).native(), root_ + "/a/x");
}

TEST_F(Resolution, RelativeMatchesRealpathRelativeTo) {
    if (!temp_tree::tool_available("realpath"))
        GTEST_SKIP() << "realpath not installed";
    // Links on both sides are resolved before comparing: l_rel/c from a is a/b/c from a, which is
    // b/c.
    struct Case {
        const char* p;
        const char* base;
    } cases[] = {
        {"a/b/c", "a"},        {"a", "a/b/c"}, {"l_rel/c", "a"}, {"a/missing/x", "a/b"}, {"a", "a"},
        {"a/b/file", "l_rel"}, {"/", "a/b"},   {"a/b", "/"},     {"a/b/c", "a/missing"}, {"l_abs", "l_rel/c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.p) + " from " + c.base);
        const std::string expected =
            realpath_of("-m --relative-to=" + temp_tree::shell_quote(c.base) + " -- " + temp_tree::shell_quote(c.p));
        ASSERT_FALSE(expected.empty());
        sys::error_code ec;
        EXPECT_EQ(fs::relative(c.p, c.base, ec).native(), expected);
        EXPECT_FALSE(ec);
        EXPECT_EQ(fs::proximate(c.p, c.base).native(), expected);
    }
    // Without a base the current directory is used, here the tree's root.
    EXPECT_EQ(fs::relative(at("a/b/c")).native(), "a/b/c");
    // Lexical when nothing exists: missing tails carried over.
    EXPECT_EQ(fs::relative("/nowhere/a/b/c", "/nowhere/a/d").native(), "../b/c");
}

TEST_F(Resolution, StdErrorCodeOverloads) {
    std::error_code ec;
    EXPECT_EQ(fs::canonical("l_rel", ec).native(), root_ + "/a/b");
    EXPECT_FALSE(ec);
    fs::canonical("loop1", ec);
    // Comparing with a std::errc condition checks that the library's code keeps its meaning after
    // conversion to std::error_code.
    EXPECT_TRUE(ec == std::errc::too_many_symbolic_link_levels) << ec.message();
    EXPECT_EQ(fs::weakly_canonical("a/zz", ec).native(), root_ + "/a/zz");
    EXPECT_FALSE(ec);
    EXPECT_EQ(fs::relative("a/b", "a", ec).native(), "b");
    EXPECT_EQ(fs::proximate("a/b", ec).native(), "a/b");
    EXPECT_EQ(fs::absolute("q", ec).native(), root_ + "/q");
    EXPECT_FALSE(fs::exists("missing", ec));
    // A missing file makes exists answer false and also leaves the reason in the code; the
    // successful query after it clears the code again.
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    EXPECT_TRUE(fs::is_directory("a", ec));
    EXPECT_FALSE(ec);
}

}  // namespace
