// The element split a path keeps after its first iteration: every change to
// the path (through any member or algorithm) is seen by the next iteration,
// copies and moves iterate their own text, and const paths iterate from
// several threads at once.
#include <vantle/filesystem/path.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = vantle::filesystem;
namespace alg = fs::detail;

namespace {

// Iterating is also what makes the path keep its split, so the tests call this before a change to
// have something that could go stale.
std::vector<std::string> elements(const fs::path& p) {
    std::vector<std::string> out;
    for (const fs::path& e : p)
        out.push_back(e.native());
    return out;
}

// Walks from the end but inserts at the front, so the result is in forward order and compares
// directly with elements().
std::vector<std::string> backwards(const fs::path& p) {
    std::vector<std::string> out;
    for (auto it = p.rbegin(); it != p.rend(); ++it)
        out.insert(out.begin(), it->native());
    return out;
}

// What a path never iterated before gives for the same text.
std::vector<std::string> fresh(const fs::path& p) {
    // Builds a new path from the bare text, so no split kept by p can reach the result.
    return elements(fs::path(p.native()));
}

TEST(PathElements, EveryChangeIsSeenByTheNextIteration) {
    struct Case {
        const char* name;
        const char* start;
        // Several changes keep the length of the text, as from "a/b" to "c/d", so a kept split
        // that was checked by length alone would pass as current.
        std::function<void(fs::path&)> change;
    } cases[] = {
        {"assign same length", "a/b", [](fs::path& p) { p = "c/d"; }},
        {"assign path same length", "a/b", [](fs::path& p) { p = fs::path("x/y"); }},
        {"move assign", "a/b", [](fs::path& p) { p = fs::path("/q/r/s"); }},
        {"assign string", "a/b", [](fs::path& p) { p.assign(std::string("e/f")); }},
        {"assign range", "a/b",
         [](fs::path& p) {
             const std::string s = "g/h";
             p.assign(s.begin(), s.end());
         }},
        {"append", "a/b", [](fs::path& p) { p /= "c"; }},
        {"append rooted", "a/b", [](fs::path& p) { p /= "/c"; }},
        {"concat", "a/b", [](fs::path& p) { p += "c"; }},
        {"concat char", "a/b", [](fs::path& p) { p += '/'; }},
        {"concat string_view", "a/b", [](fs::path& p) { p.concat(std::string_view("x")); }},
        {"clear", "a/b", [](fs::path& p) { p.clear(); }},
        {"remove filename", "a/b", [](fs::path& p) { p.remove_filename(); }},
        {"remove filename v3", "a/b", [](fs::path& p) { alg::path_algorithms::remove_filename_v3(p); }},
        {"replace filename", "a/b", [](fs::path& p) { p.replace_filename("z"); }},
        {"replace extension", "a/b.c", [](fs::path& p) { p.replace_extension(".h"); }},
        {"replace extension v3", "a/b.c", [](fs::path& p) { alg::path_algorithms::replace_extension_v3(p, ".h"); }},
        {"remove trailing separator", "a/b/", [](fs::path& p) { p.remove_trailing_separator(); }},
        {"remove filename and separators", "a/b/c", [](fs::path& p) { p.remove_filename_and_trailing_separators(); }},
        {"separator if needed", "a/b", [](fs::path& p) { alg::path_algorithms::append_separator_if_needed(p); }},
        {"erase redundant separator", "a//b",
         [](fs::path& p) { alg::path_algorithms::erase_redundant_separator(p, 1); }},
        {"append v3", "a/b",
         [](fs::path& p) {
             const char s[] = "zz";
             // The end pointer stops before the terminating null, so two characters are appended.
             alg::path_algorithms::append_v3(p, s, s + 2);
         }},
        {"swap", "a/b",
         [](fs::path& p) {
             fs::path other("p/q");
             p.swap(other);
         }},
        {"read from a stream", "a/b",
         [](fs::path& p) {
             std::istringstream in("\"m/n\"");
             in >> p;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path p(c.start);
        // This first iteration does more than check the start: without it the path would hold no
        // split, and the checks after the change would prove nothing.
        ASSERT_EQ(elements(p), fresh(p));
        c.change(p);
        EXPECT_EQ(elements(p), fresh(p)) << p.native();
        // The reverse walk is checked as well, since it enters the split from its other end.
        EXPECT_EQ(backwards(p), fresh(p)) << p.native();
    }
}

TEST(PathElements, CopiesAndMovesIterateTheirOwnText) {
    fs::path a("x/y/z");
    ASSERT_EQ(elements(a).size(), 3u);
    fs::path b(a);
    // Changes the copy after the original was split; a split shared between them would give a four
    // elements or b three.
    b /= "w";
    EXPECT_EQ(elements(a), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(elements(b), (std::vector<std::string>{"x", "y", "z", "w"}));
    fs::path c(std::move(b));
    EXPECT_EQ(elements(c), (std::vector<std::string>{"x", "y", "z", "w"}));
    std::vector<fs::path> many;
    for (int i = 0; i < 100; ++i) {
        // Short texts such as d7/f usually sit inside the string object itself, so a move gives
        // them a new address, and a split that pointed at the old characters would read freed
        // memory.
        many.push_back(fs::path("d" + std::to_string(i) + "/f"));
        elements(many.back());  // split, then moved as the vector grows
    }
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(elements(many[i]), (std::vector<std::string>{"d" + std::to_string(i), "f"}));
    // A long path: its text moves with its heap buffer.
    fs::path longer("/a-rather-long-folder-name/with-a-longer-file-name-too.txt");
    elements(longer);
    fs::path moved(std::move(longer));
    EXPECT_EQ(elements(moved),
              (std::vector<std::string>{"/", "a-rather-long-folder-name", "with-a-longer-file-name-too.txt"}));
    // A path that was moved from may be assigned again, and must then show its new text and not
    // the three elements it had before.
    longer = "q";
    EXPECT_EQ(elements(longer), (std::vector<std::string>{"q"}));
}

TEST(PathElements, ManyElements) {
    // The root and the empty last element come on top of the count, so 31 names make 33 elements.
    for (int count : {31, 32, 33, 100}) {
        SCOPED_TRACE(count);
        std::string s = "/";
        std::vector<std::string> expected{"/"};
        for (int i = 0; i < count; ++i) {
            // Doubled separators split like single ones: /e0//e1// gives /, e0, e1 and, for the
            // separators at the end, an empty element.
            s += "e" + std::to_string(i) + "//";
            expected.push_back("e" + std::to_string(i));
        }
        expected.push_back("");
        const fs::path p(s);
        EXPECT_EQ(elements(p), expected);
        EXPECT_EQ(backwards(p), expected);
    }
}

TEST(PathElements, TrailingElementPerGeneration) {
    const fs::path p("a/b/");
    std::vector<std::string> v3;
    // Steps with the v3 function in place of ++, which gives "." for the trailing separator. The
    // ordinary walk over the same path afterwards must still end in an empty element, so the first
    // walk may leave nothing of its own behind.
    for (auto it = p.begin(); it != p.end(); alg::path_algorithms::increment_v3(it))
        v3.push_back(it->native());
    EXPECT_EQ(v3, (std::vector<std::string>{"a", "b", "."}));
    EXPECT_EQ(elements(p), (std::vector<std::string>{"a", "b", ""}));
}

TEST(PathElements, ConstPathFromSeveralThreads) {
    for (int round = 0; round < 20; ++round) {
        const fs::path p("/usr/lib/x86_64-linux-gnu/libexample.so." + std::to_string(round));
        // Works on a new path made from the text, so p itself is still not iterated and the
        // threads meet on its very first split. Calling elements(p) here would remove that race
        // from the test.
        const std::vector<std::string> expected = fresh(p);
        std::vector<std::thread> threads;
        // One int per thread, so each writes an object of its own. A vector of bool packs its
        // values into shared words, and neighbouring threads would then race.
        std::vector<int> ok(4, 0);
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 50; ++i)
                    ok[t] += elements(p) == expected;
            });
        // The counts are read after all threads have ended, so no lock is needed; 50 means that
        // each comparison in that thread held.
        for (std::thread& t : threads)
            t.join();
        for (int n : ok)
            EXPECT_EQ(n, 50);
    }
}

}  // namespace
