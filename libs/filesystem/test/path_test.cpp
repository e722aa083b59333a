// Lexical path behaviour: decomposition, iteration both ways, composition,
// comparison, normalisation and relative paths, in both generations.
#include <vantle/filesystem/path.hpp>

#include "generation_cases.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace fs = vantle::filesystem;
using alg = fs::detail::path_algorithms;

TEST(PathGeneration4, DifferencesTable) {
    check_generation_cases(4);
}

// The _v4 columns are checked through the members of fs::path and the _v3 columns through alg
// directly, so this table also pins the members to generation 4.
TEST(PathDecomposition, Table) {
    struct row {
        const char* p;
        const char* root_name;
        const char* root_directory;
        const char* root_path;
        const char* relative_path;
        const char* parent_path;
        // For a path ending in a separator, generation 3 reports "." and generation 4 an empty
        // filename: "a/" gives "." and "". For a bare root such as "/", generation 3 reports the
        // root itself.
        const char* filename_v3;
        const char* filename_v4;
        // A name whose sole dot comes first splits differently: ".profile" is an empty stem plus
        // an extension in generation 3, but all stem in generation 4. "." and ".." have no
        // extension in either.
        const char* stem_v3;
        const char* stem_v4;
        const char* extension_v3;
        const char* extension_v4;
    };
    // Exactly two leading slashes start a root name, while three count as one root directory:
    // "//net" is all root name, "///a" is "/" plus "a". Parents keep inner slash runs, so "/a//b/"
    // yields "/a//b".
    const row rows[] = {
        {"", "", "", "", "", "", "", "", "", "", "", ""},
        {"/", "", "/", "/", "", "", "/", "", "/", "", "", ""},
        {"//", "//", "", "//", "", "", "//", "", "//", "", "", ""},
        {"///a", "", "/", "/", "a", "/", "a", "a", "a", "a", "", ""},
        {"//net", "//net", "", "//net", "", "", "//net", "", "//net", "", "", ""},
        {"//net/", "//net", "/", "//net/", "", "//net", "/", "", "/", "", "", ""},
        {"//net/x", "//net", "/", "//net/", "x", "//net/", "x", "x", "x", "x", "", ""},
        {"//net//x", "//net", "/", "//net/", "x", "//net/", "x", "x", "x", "x", "", ""},
        {"a", "", "", "", "a", "", "a", "a", "a", "a", "", ""},
        {"a/", "", "", "", "a/", "a", ".", "", ".", "", "", ""},
        {"/a", "", "/", "/", "a", "/", "a", "a", "a", "a", "", ""},
        {"/a/", "", "/", "/", "a/", "/a", ".", "", ".", "", "", ""},
        {"/a//b/", "", "/", "/", "a//b/", "/a//b", ".", "", ".", "", "", ""},
        {"a//b", "", "", "", "a//b", "a", "b", "b", "b", "b", "", ""},
        {"a/b.txt", "", "", "", "a/b.txt", "a", "b.txt", "b.txt", "b", "b", ".txt", ".txt"},
        {"a.b/c.d.e", "", "", "", "a.b/c.d.e", "a.b", "c.d.e", "c.d.e", "c.d", "c.d", ".e", ".e"},
        {".profile", "", "", "", ".profile", "", ".profile", ".profile", "", ".profile", ".profile", ""},
        {"...", "", "", "", "...", "", "...", "...", "..", "..", ".", "."},
        {"file.", "", "", "", "file.", "", "file.", "file.", "file", "file", ".", "."},
        {".", "", "", "", ".", "", ".", ".", ".", ".", "", ""},
        {"..", "", "", "", "..", "", "..", "..", "..", "..", "", ""},
        {"/a/..", "", "/", "/", "a/..", "/a", "..", "..", "..", "..", "", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string("path \"") + r.p + "\"");
        fs::path p(r.p);
        EXPECT_EQ(p.root_name().string(), r.root_name);
        EXPECT_EQ(p.root_directory().string(), r.root_directory);
        EXPECT_EQ(p.root_path().string(), r.root_path);
        EXPECT_EQ(p.relative_path().string(), r.relative_path);
        EXPECT_EQ(p.parent_path().string(), r.parent_path);
        EXPECT_EQ(alg::filename_v3(p).string(), r.filename_v3);
        EXPECT_EQ(p.filename().string(), r.filename_v4);
        EXPECT_EQ(alg::stem_v3(p).string(), r.stem_v3);
        EXPECT_EQ(p.stem().string(), r.stem_v4);
        EXPECT_EQ(alg::extension_v3(p).string(), r.extension_v3);
        EXPECT_EQ(p.extension().string(), r.extension_v4);
        // Both flags come from the root_directory column because a root name alone does not make a
        // path absolute: "//net" is not, "//net/" is.
        EXPECT_EQ(p.has_root_directory(), *r.root_directory != '\0');
        EXPECT_EQ(p.is_absolute(), *r.root_directory != '\0');
    }
}

TEST(PathDecomposition, RootPositions) {
    struct row {
        const char* p;
        std::size_t root_name_size;
        // Without a root directory this is the path's length, not zero: 2 for "//" and 1 for "a".
        // The size of 0 tells that apart from a real position.
        std::size_t root_dir_pos;
        std::size_t root_dir_size;
    };
    // "///a" expects position 0 and size 1, so just one slash of the run is reported as the root
    // directory.
    const row rows[] = {
        {"//", 2, 2, 0}, {"///a", 0, 0, 1}, {"//net/x", 5, 5, 1}, {"a", 0, 1, 0}, {"/", 0, 0, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.p);
        fs::path p(r.p);
        EXPECT_EQ(alg::find_root_name_size(p), r.root_name_size);
        alg::substring d = alg::find_root_directory(p);
        EXPECT_EQ(d.pos, r.root_dir_pos);
        EXPECT_EQ(d.size, r.root_dir_size);
    }
}

namespace {

// Collects the elements front to back by calling the chosen generation's increment instead of
// operator++. Both generations start from the same begin() and end(); only the stepping differs.
std::vector<std::string> forward(const fs::path& p, bool v3) {
    std::vector<std::string> out;
    fs::path::iterator it = p.begin(), last = p.end();
    // The guard ends the loop after 64 elements, so an increment that misses end() shows up as a
    // failed comparison and not as a hang.
    for (std::size_t guard = 0; it != last && guard < 64; ++guard) {
        out.push_back(it->string());
        v3 ? alg::increment_v3(it) : alg::increment_v4(it);
    }
    return out;
}

// Collects the elements from end() to begin() but returns them in forward order, so the result can
// be compared with the same expected list as forward().
std::vector<std::string> backward(const fs::path& p, bool v3) {
    std::vector<std::string> out;
    fs::path::iterator it = p.end(), first = p.begin();
    for (std::size_t guard = 0; it != first && guard < 64; ++guard) {
        // Stepping comes before reading because end() refers to no element.
        v3 ? alg::decrement_v3(it) : alg::decrement_v4(it);
        out.insert(out.begin(), it->string());
    }
    return out;
}

}  // namespace

TEST(PathIteration, BothWaysBothGenerations) {
    struct row {
        const char* p;
        std::vector<std::string> elements;  // generation 4; a final "" is "." in generation 3
    };
    // A slash run after a name yields one final empty element, as in "a//b//", but a run that
    // forms the root directory does not: "//net//" is just "//net" and "/".
    const row rows[] = {
        {"", {}},
        {"/", {"/"}},
        {"//", {"//"}},
        {"///", {"/"}},
        {"///a", {"/", "a"}},
        {"//net", {"//net"}},
        {"//net/", {"//net", "/"}},
        {"//net//", {"//net", "/"}},
        {"//net/x", {"//net", "/", "x"}},
        {"//net//x//", {"//net", "/", "x", ""}},
        {"a", {"a"}},
        {"a/", {"a", ""}},
        {"a/b", {"a", "b"}},
        {"a//b//", {"a", "b", ""}},
        {"/a//b/", {"/", "a", "b", ""}},
        {"./..", {".", ".."}},
        {"a/.", {"a", "."}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string("path \"") + r.p + "\"");
        fs::path p(r.p);
        std::vector<std::string> v3 = r.elements;
        // The empty path has no elements, and back() on an empty vector is undefined, hence the
        // first test. Otherwise only the last element changes: {"a", "b", ""} becomes {"a", "b",
        // "."}.
        if (!v3.empty() && v3.back().empty())
            v3.back() = ".";
        EXPECT_EQ(forward(p, false), r.elements);
        EXPECT_EQ(backward(p, false), r.elements);
        EXPECT_EQ(forward(p, true), v3);
        EXPECT_EQ(backward(p, true), v3);

        // The front end and its reverse iterator agree with the algorithms.
        std::vector<std::string> front(p.begin(), p.end());
        EXPECT_EQ(front, r.elements);
        std::vector<std::string> rev;
        // Inserting at the front undoes the reversed order, so the same expected list applies.
        for (fs::path::reverse_iterator it = p.rbegin(); it != p.rend(); ++it)
            rev.insert(rev.begin(), it->string());
        EXPECT_EQ(rev, r.elements);
    }
}

// std::reverse_iterator dereferences a temporary copy of its base, which would leave a dangling
// reference if the element lived inside the iterator. The path's own reverse iterator has to keep
// the element alive itself.
TEST(PathIteration, ReverseIteratorDoesNotDangle) {
    fs::path p("/usr/local/lib");
    fs::path::reverse_iterator it = p.rbegin();
    const fs::path& last = *it;  // must stay valid while 'it' is alive and unchanged
    // The text is copied while the reference is still good; after ++it below, nothing may rely on
    // last.
    std::string copy = last.string();
    EXPECT_EQ(copy, "lib");
    // Dereferencing must not move the base: it stays one position past the element shown, which
    // for the last element is end().
    EXPECT_EQ(it.base(), p.end());
    ++it;
    EXPECT_EQ(it->string(), "local");
    --it;
    EXPECT_EQ(it->string(), "lib");
    // Stepping back from rend() lands on the first element, here the root directory, and the base
    // is then the second position.
    fs::path::reverse_iterator r = p.rend();
    --r;
    EXPECT_EQ(r->string(), "/");
    EXPECT_EQ(r.base(), ++p.begin());
}

// In generation 4 a right side with a root directory, or with a different root name, replaces the
// left. With the same root name only the rest is appended: "//net/a" / "//net" leaves an empty
// rest, which adds a separator just as "a" / "" gives "a/".
TEST(PathComposition, AppendGeneration4) {
    struct row {
        const char* left;
        const char* right;
        const char* expected;
    };
    const row rows[] = {
        {"a", "b", "a/b"},
        {"a/", "b", "a/b"},
        {"a", "/b", "/b"},
        {"", "b", "b"},
        {"", "", ""},
        {"a", "", "a/"},
        {"a/", "", "a/"},
        {"/", "a", "/a"},
        {"//net", "x", "//net/x"},
        {"//net/a", "//net", "//net/a/"},
        {"//net/a", "//other", "//other"},
        {"a", "//net", "//net"},
        {"a", "//net/x", "//net/x"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.left) + " / " + r.right);
        EXPECT_EQ((fs::path(r.left) / r.right).string(), r.expected);
        fs::path p(r.left);
        // The range form takes a begin and end pointer, so the terminating zero is left out. It
        // must agree with operator/ above.
        alg::append_v4(p, r.right, r.right + std::char_traits<char>::length(r.right));
        EXPECT_EQ(p.string(), r.expected);
    }
}

// Generation 3 joins text and does not let a rooted right side replace the left. A separator is
// added only when neither side supplies one, existing ones are kept ("a/" with "/b" gives "a//b"),
// and an empty right side changes nothing.
TEST(PathComposition, AppendGeneration3) {
    struct row {
        const char* left;
        const char* right;
        const char* expected;
    };
    const row rows[] = {
        {"a", "b", "a/b"}, {"a", "/b", "a/b"}, {"a", "", "a"}, {"a/", "/b", "a//b"}, {"", "/b", "/b"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.left) + " / " + r.right);
        fs::path p(r.left);
        alg::append_v3(p, r.right, r.right + std::char_traits<char>::length(r.right));
        EXPECT_EQ(p.string(), r.expected);
    }
}

// The appended range may point into the target's own buffer, which growing or overwriting the
// target can invalidate. Each expected value is built from a separate copy, so any corruption
// shows up as a difference.
TEST(PathComposition, AppendFromOwnStorage) {
    const char* starts[] = {"a/b", "/x/yy", "//net/q", "dir/"};
    for (const char* s : starts) {
        SCOPED_TRACE(s);
        for (int gen = 3; gen <= 4; ++gen) {
            fs::path p(s);
            fs::path expected(s);
            std::string copy = p.string();
            // Both functions need the same signature, since the conditional must yield a single
            // pointer type.
            auto app = gen == 3 ? &alg::append_v3 : &alg::append_v4;
            app(expected, copy.data(), copy.data() + copy.size());
            app(p, p.native().data(), p.native().data() + p.native().size());
            EXPECT_EQ(p.string(), expected.string());

            // Starting one character in can select another branch: the tail of "a/b" is "/b",
            // which in generation 4 replaces the whole path with a piece of its own buffer, while
            // generation 3 gives "a/b/b".
            fs::path q(s);
            fs::path expected_tail(s);
            app(expected_tail, copy.data() + 1, copy.data() + copy.size());
            app(q, q.native().data() + 1, q.native().data() + q.native().size());
            EXPECT_EQ(q.string(), expected_tail.string());
        }
        fs::path self(s);
        const fs::path& same = self;
        self /= same;
        // The expected value uses two separate objects, so no storage is shared while it is
        // computed.
        EXPECT_EQ(self.string(), (fs::path(s) / fs::path(s)).string());
    }
}

// Unlike /=, += adds no separator: "a" and "b" make "ab".
TEST(PathComposition, ConcatAndAssign) {
    fs::path p("a");
    p += "b";
    p += std::string("/c");
    p += 'd';
    p += std::string_view("e");
    EXPECT_EQ(p.string(), "ab/cde");
    // The source is the target itself, so its text must survive the growth of the buffer.
    p += p;
    EXPECT_EQ(p.string(), "ab/cdeab/cde");
    // Source and target overlap here as well. Offset 3 skips "ab/", leaving "cdeab/cde".
    p.assign(p.native().begin() + 3, p.native().end());
    EXPECT_EQ(p.string(), "cdeab/cde");
    std::vector<char> v{'x', '/', 'y'};
    EXPECT_EQ(fs::path(v.begin(), v.end()).string(), "x/y");
}

// Generation 3 also drops the separator before the filename unless it belongs to the root: "a/b"
// becomes "a", but "/a" becomes "/". Generation 4 keeps it, and leaves "a/b/" unchanged because
// its filename is empty. replace_filename builds on the generation 4 result.
TEST(PathModifiers, RemoveReplace) {
    struct row {
        const char* p;
        const char* remove_v3;
        const char* remove_v4;
        const char* replaced_with_c;
    };
    const row rows[] = {
        {"a/b", "a", "a/", "a/c"}, {"a/b/", "a/b", "a/b/", "a/b/c"},
        {"/a", "/", "/", "/c"},    {"/", "", "/", "/c"},
        {"a", "", "", "c"},        {"//net/x", "//net/", "//net/", "//net/c"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.p);
        fs::path a(r.p), b(r.p), c(r.p);
        alg::remove_filename_v3(a);
        alg::remove_filename_v4(b);
        EXPECT_EQ(a.string(), r.remove_v3);
        EXPECT_EQ(b.string(), r.remove_v4);
        EXPECT_EQ(c.replace_filename("c").string(), r.replaced_with_c);
    }
    // A single call strips one separator, whereas the combined function below strips the whole
    // run. It keeps "b", because the filename of "a/b//" is empty.
    fs::path t("a/b//");
    EXPECT_EQ(t.remove_trailing_separator().string(), "a/b/");
    EXPECT_EQ(fs::path("a/b//").remove_filename_and_trailing_separators().string(), "a/b");
}

TEST(PathModifiers, ReplaceExtension) {
    struct row {
        const char* p;
        const char* ext;
        const char* v3;
        const char* v4;
    };
    // A missing dot is supplied, so "md" and ".md" act alike, and an empty extension just removes
    // the old one. Only the last extension is touched: "d/a.b.c" becomes "d/a.b". ".profile"
    // differs because generation 3 treats the whole name as the extension.
    const row rows[] = {
        {"a.txt", ".md", "a.md", "a.md"}, {"a.txt", "md", "a.md", "a.md"},   {"a.txt", "", "a", "a"},
        {"a", ".x", "a.x", "a.x"},        {"d/a.b.c", "", "d/a.b", "d/a.b"}, {".profile", "x", ".x", ".profile.x"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.p) + " <- " + r.ext);
        fs::path a(r.p), b(r.p);
        alg::replace_extension_v3(a, fs::path(r.ext));
        alg::replace_extension_v4(b, fs::path(r.ext));
        EXPECT_EQ(a.string(), r.v3);
        EXPECT_EQ(b.string(), r.v4);
    }
    fs::path self("x.y");
    // The argument is the path being changed, so its text has to be kept before ".y" is cut off:
    // "x" plus "." plus the old "x.y" gives "x.x.y".
    self.replace_extension(self);
    EXPECT_EQ(self.string(), "x.x.y");
}

TEST(PathCompare, ElementWise) {
    struct row {
        const char* a;
        const char* b;
        int v3;
        int v4;
    };
    // Slash runs do not affect the order, since elements are compared and not raw text. "a/b/"
    // against "a/b/." is equal in generation 3, where the last element is "." for both, but less
    // in generation 4, where "" sorts before ".". The "\xff" row requires bytes to compare as
    // unsigned.
    const row rows[] = {
        {"a//b", "a/b", 0, 0},         {"a/b/", "a/b", 1, 1}, {"a/b/", "a/b/.", 0, -1}, {"a", "b", -1, -1},
        {"a/b", "a/c", -1, -1},        {"a", "a/b", -1, -1},  {"/a", "a", -1, -1},      {"\xff", "a", 1, 1},
        {"//net/x", "//net//x", 0, 0}, {"", "", 0, 0},        {"", "a", -1, -1},        {"a///", "a/", 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.a) + " <=> " + r.b);
        fs::path a(r.a), b(r.b);
        EXPECT_EQ(alg::compare_v3(a, b), r.v3);
        EXPECT_EQ(alg::compare_v4(a, b), r.v4);
        // Swapping the operands must flip the sign exactly, so the functions have to return -1, 0
        // or 1 and not just any negative or positive number.
        EXPECT_EQ(alg::compare_v3(b, a), -r.v3);
        EXPECT_EQ(alg::compare_v4(b, a), -r.v4);
        EXPECT_EQ(alg::lex_compare_v3(a.begin(), a.end(), b.begin(), b.end()), r.v3);
        EXPECT_EQ(alg::lex_compare_v4(a.begin(), a.end(), b.begin(), b.end()), r.v4);
        EXPECT_EQ(a == b, r.v4 == 0);
        EXPECT_EQ(a < b, r.v4 < 0);
        // Paths that compare equal must hash equal even when their text differs, as "a//b" and
        // "a/b" do. Unequal paths are not checked, because collisions are allowed.
        if (r.v4 == 0) {
            EXPECT_EQ(hash_value(a), hash_value(b));
            EXPECT_EQ(std::hash<fs::path>()(a), std::hash<fs::path>()(b));
        }
    }
    // "a/b" and "a//b" count as one key, so three insertions leave two entries.
    std::unordered_set<fs::path> set{fs::path("a/b"), fs::path("a//b"), fs::path("a/c")};
    EXPECT_EQ(set.size(), 2u);
}

TEST(PathNormal, Table) {
    struct row {
        const char* p;
        const char* v3;
        const char* v4;
    };
    // A trailing separator or dot becomes "/." in generation 3 and "/" in generation 4, except
    // that generation 4 ends plainly after "..". In "a/../../" the first ".." cancels "a" and the
    // second stays, giving "../." and "..". A ".." directly after the root is kept, and a path
    // that cancels out entirely becomes ".", while an empty one stays empty.
    const row rows[] = {
        {"", "", ""},
        {"/", "/", "/"},
        {".", ".", "."},
        {"..", "..", ".."},
        {"a/.", "a/.", "a/"},
        {"a/b/", "a/b/.", "a/b/"},
        {"a/..", ".", "."},
        {"./", ".", "."},
        {"../", "../.", ".."},
        {"a/b/../", "a/.", "a/"},
        {"a/../../b", "../b", "../b"},
        {"/../a", "/../a", "/../a"},
        {"/..", "/..", "/.."},
        {"a//b", "a/b", "a/b"},
        {"///a//b", "/a/b", "/a/b"},
        {"/a/./b/../c", "/a/c", "/a/c"},
        {"//net/a/../b", "//net/b", "//net/b"},
        {"//net", "//net", "//net"},
        {"//net//", "//net/", "//net/"},
        {"../../a/..", "../..", "../.."},
        {"a/./b/.", "a/b/.", "a/b/"},
        {"/.", "/.", "/"},
        {"a/b/c/../../..", ".", "."},
        {"a/../../", "../.", ".."},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string("path \"") + r.p + "\"");
        fs::path p(r.p);
        EXPECT_EQ(alg::lexically_normal_v3(p).string(), r.v3);
        EXPECT_EQ(alg::lexically_normal_v4(p).string(), r.v4);
        EXPECT_EQ(p.lexically_normal().string(), r.v4);
    }
}

TEST(PathRelative, Table) {
    struct row {
        const char* p;
        const char* base;
        const char* relative;
        const char* proximate;
    };
    // An empty relative result means that no relative path was found, and proximate then falls
    // back to p itself. That includes paths with no common first element, such as "b" against "a".
    // A "." in the base costs no step: "a/b" against "a/./c" needs a single "..".
    const row rows[] = {
        {"/a/b", "/a/c", "../b", "../b"},
        {"a", "a", ".", "."},
        {"/a", "b", "", "/a"},
        {"a", "a/..", "", "a"},
        {"b", "a", "", "b"},
        {"/a/b/c", "/a", "b/c", "b/c"},
        {"/a", "/a/b/c", "../..", "../.."},
        {"a/b", "a/./c", "../b", "../b"},
        {"a/b/", "a/b", ".", "."},
        {"a/b", "a/b/", ".", "."},
        {"/a/b", "/a/b/../c", ".", "."},
        {"a/b/c", "a/d/e", "../../b/c", "../../b/c"},
        {"a/b/", "a", "b/", "b/"},
        {"", "", "", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.p) + " against " + r.base);
        fs::path p(r.p);
        EXPECT_EQ(p.lexically_relative(r.base).string(), r.relative);
        EXPECT_EQ(p.lexically_proximate(r.base).string(), r.proximate);
    }
}

TEST(PathGeneric, CollapsesSeparators) {
    struct row {
        const char* p;
        const char* generic;
    };
    // The two slashes that open a root name survive, while other runs shrink to one: "//net//x//"
    // becomes "//net/x/". A trailing separator is kept.
    const row rows[] = {
        {"a//b", "a/b"}, {"//net//x//", "//net/x/"}, {"///a", "/a"}, {"a/", "a/"}, {"", ""}, {"//", "//"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.p);
        EXPECT_EQ(fs::path(r.p).generic_string(), r.generic);
        EXPECT_EQ(alg::generic_path_v3(fs::path(r.p)).string(), r.generic);
    }
}

TEST(PathStream, QuotedRoundTrip) {
    const char* names[] = {"plain", "with space", "quote\"inside", "amp&and", "", "trailing\\"};
    for (const char* n : names) {
        SCOPED_TRACE(n);
        std::ostringstream os;
        os << fs::path(n);
        std::istringstream is(os.str());
        // The junk start value proves that extraction really overwrites the path, which matters
        // most for the empty name, written as just a pair of quotes.
        fs::path back("junk");
        is >> back;
        EXPECT_EQ(back.string(), n);
    }
    std::ostringstream os;
    // Quotes and ampersands inside the name are each preceded by an ampersand. A backslash is no
    // escape, so a name may end in one right before the closing quote.
    os << fs::path("a \"b\"&c");
    EXPECT_EQ(os.str(), "\"a &\"b&\"&&c\"");
}

TEST(PathMisc, DotPathsAndSwap) {
    EXPECT_EQ(fs::detail::dot_path().string(), ".");
    EXPECT_EQ(fs::detail::dot_dot_path().string(), "..");
    fs::path a("x"), b("y");
    // The unqualified call relies on argument-dependent lookup to find the swap that belongs to
    // path.
    swap(a, b);
    EXPECT_EQ(a.string(), "y");
    EXPECT_EQ(b.string(), "x");
    // The return value is the index of the separator just added, here the old length of "y". Zero
    // means that nothing was appended, as the second call shows.
    std::size_t pos = alg::append_separator_if_needed(a);
    EXPECT_EQ(pos, 1u);
    EXPECT_EQ(a.string(), "y/");
    EXPECT_EQ(alg::append_separator_if_needed(a), 0u);
    fs::path r("a//b");
    // Index 1 is the first of the two adjacent slashes, and one of the pair is removed.
    alg::erase_redundant_separator(r, 1);
    EXPECT_EQ(r.string(), "a/b");
}
