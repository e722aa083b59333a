// Path conversion through the process-wide locale and UTF-8, the name
// portability predicates, unique names and the temporary directory.
#include "temp_tree.hpp"

#include <vantle/filesystem.hpp>
#include <vantle/filesystem/codecvt_error_category.hpp>
#include <vantle/filesystem/detail/utf8_codecvt_facet.hpp>
#include <vantle/system/system_error.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <locale>
#include <set>

namespace {

namespace fs = vantle::filesystem;
namespace vs = vantle::system;

// Installs a UTF-8 locale for paths for one test and puts the old one back.
class Utf8Paths : public ::testing::Test {
protected:
    void SetUp() override {
        // Paths across the whole process convert through the imbued locale, so the replaced one,
        // which imbue returns, is kept for TearDown. Without that, later tests would run with this
        // facet still installed.
        previous_ = fs::path::imbue(std::locale(std::locale::classic(), new fs::detail::utf8_codecvt_facet));
    }
    void TearDown() override { fs::path::imbue(previous_); }
    std::locale previous_;
};

TEST_F(Utf8Paths, WideTextRoundTrips) {
    // The three non-ASCII parts cover the multi-byte lengths of UTF-8: U+00E9 takes two bytes,
    // each of the two ideographs three, and U+1F600 four.
    const std::wstring wide = L"/tmp/caf\u00e9/\u65e5\u672c/\U0001F600";
    const fs::path p(wide);
    EXPECT_EQ(p.native(), "/tmp/caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac/\xf0\x9f\x98\x80");
    EXPECT_EQ(p.wstring(), wide);
    EXPECT_EQ(fs::path(wide.c_str()), p);
    EXPECT_EQ(p.generic_wstring(), wide);
    EXPECT_EQ(p.u8string(), p.native());
    EXPECT_EQ(fs::u8path(p.native()), p);
    // Long enough for the heap buffer.
    const std::wstring long_wide(1000, L'\u00e9');
    // Each character takes two bytes, so 1000 of them are stored as 2000 bytes, and both
    // directions run at that size.
    EXPECT_EQ(fs::path(long_wide).wstring(), long_wide);
}

TEST_F(Utf8Paths, EmptyRangesLeaveTheTargetAlone) {
    std::wstring w = L"kept";
    // Two null pointers form an empty range. The target must keep its old text, so a caller can't
    // count on convert to clear it.
    fs::detail::path_traits::convert(static_cast<const char*>(nullptr), nullptr, w);
    EXPECT_EQ(w, L"kept");
    std::string n = "kept";
    fs::detail::path_traits::convert(static_cast<const wchar_t*>(nullptr), nullptr, n);
    EXPECT_EQ(n, "kept");
}

TEST_F(Utf8Paths, InvalidTextThrowsWithThePrefix) {
    struct row {
        const char* name;
        std::string narrow;
    };
    // 0x80 is a continuation byte with no lead byte before it. 0xC3 announces a two-byte sequence,
    // but '(' can't continue one; it also ends the hex escape, as it is no hex digit.
    const row rows[] = {{"lone continuation", "a\x80"}, {"bad continuation", "\xc3(x"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        try {
            (void)fs::path(r.narrow).wstring();
            ADD_FAILURE() << "no exception";
        } catch (const vs::system_error& e) {
            // The code's value is the codecvt result itself, so a caller can tell error from
            // partial.
            EXPECT_EQ(e.code().value(), std::codecvt_base::error);
            // Error categories are compared by address, hence the check that it is the same
            // object.
            EXPECT_EQ(&e.code().category(), &fs::codecvt_error_category());
            // rfind with position 0 can match only at the start, so this is a "begins with" test
            // that lets any text follow the prefix.
            EXPECT_EQ(std::string(e.what()).rfind("vantle::filesystem::path codecvt to wstring", 0), 0u) << e.what();
        }
    }
    // An incomplete sequence at the end is partial, also refused.
    EXPECT_THROW((void)fs::path(std::string("ab\xe2\x82")).wstring(), vs::system_error);
}

TEST(PathLocale, ImbueReturnsWhatItReplaces) {
    const std::locale utf8(std::locale::classic(), new fs::detail::utf8_codecvt_facet);
    const std::locale first = fs::path::imbue(utf8);
    // Putting the first locale back returns the UTF-8 one, so this call both restores the process
    // state and yields the value to check.
    const std::locale second = fs::path::imbue(first);
    EXPECT_TRUE(std::has_facet<fs::detail::utf8_codecvt_facet>(second));
    // Copies of a locale share their facets, so equal addresses show that the very facet installed
    // above came back.
    EXPECT_EQ(&std::use_facet<fs::path::codecvt_type>(second), &std::use_facet<fs::path::codecvt_type>(utf8));
}

TEST(Portability, PredicatesTable) {
    struct row {
        std::string name;
        bool native, posix, windows, portable, directory, file;
    };
    // The rows pin the limits of each rule. For portable_file_name, a.txt passes, while a.tar.gz
    // with two dots and a.html with a four-letter extension do not. A space at the front is
    // refused even by native, one at the end is not. The name with a null byte needs an explicit
    // length, or the string would stop after "a".
    const row rows[] = {
        {"a.txt", true, true, true, true, false, true},
        {"README", true, true, true, true, true, true},
        {"a.tar.gz", true, true, true, true, false, false},
        {"a.html", true, true, true, true, false, false},
        {".profile", true, true, true, false, false, false},
        {"-x", true, true, true, false, false, false},
        {".", true, true, true, true, true, false},
        {"..", true, true, true, true, true, false},
        {"a.", true, true, false, false, false, false},
        {"a ", true, false, false, false, false, false},
        {" a", false, false, false, false, false, false},
        {"a:b", true, false, false, false, false, false},
        {"a/b", false, false, false, false, false, false},
        {std::string("a\0b", 3), true, false, false, false, false, false},
        {"a\x1f", true, false, false, false, false, false},
        {"caf\xc3\xa9", true, false, true, false, false, false},
        {"", false, false, false, false, false, false},
    };
    for (const row& r : rows) {
        // The quotes keep the empty name and the names with a space at either end readable in a
        // failure message.
        SCOPED_TRACE("'" + r.name + "'");
        EXPECT_EQ(fs::native(r.name), r.native);
        EXPECT_EQ(fs::portable_posix_name(r.name), r.posix);
        EXPECT_EQ(fs::windows_name(r.name), r.windows);
        EXPECT_EQ(fs::portable_name(r.name), r.portable);
        EXPECT_EQ(fs::portable_directory_name(r.name), r.directory);
        EXPECT_EQ(fs::portable_file_name(r.name), r.file);
    }
}

TEST(UniquePath, FillsEveryPercentWithHexDigits) {
    const std::string model = "%%%%-%%%%";
    // Eight hex digits give 2^32 names, so a repeat among 50 is very unlikely. The check below
    // still tolerates a few instead of demanding 50 distinct ones.
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string s = fs::unique_path(model).native();
        ASSERT_EQ(s.size(), model.size());
        for (std::size_t k = 0; k < s.size(); ++k) {
            if (model[k] == '-')
                EXPECT_EQ(s[k], '-');
            else
                EXPECT_NE(std::string("0123456789abcdef").find(s[k]), std::string::npos) << s;
        }
        seen.insert(s);
    }
    EXPECT_GT(seen.size(), 45u) << "random names repeat";
    // With no percent sign there is nothing to fill, and the model comes back unchanged.
    EXPECT_EQ(fs::unique_path("plain-name"), fs::path("plain-name"));
    // More than one pool's worth: 33 digits need a second read.
    const std::string many = fs::unique_path(std::string(40, '%')).native();
    EXPECT_EQ(many.find('%'), std::string::npos);
    EXPECT_EQ(fs::unique_path().native().size(), 19u);
}

// Sets (or unsets, with null) an environment variable for a scope.
class env_override {
public:
    env_override(const char* name, const char* value) : name_(name) {
        // The old value is copied before the variable is changed, because the pointer from getenv
        // may not stay valid after setenv or unsetenv.
        if (const char* old = std::getenv(name))
            old_ = old, had_ = true;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~env_override() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers here pass
    // literals.
    const char* name_;
    std::string old_;
    // Tells a variable that was unset from one set to the empty string, which the destructor must
    // restore differently.
    bool had_ = false;
};

class TempDirectory : public temp_tree::TempTree {};

TEST_F(TempDirectory, VariablesInOrderThenTmp) {
    const std::string a = dir("a"), b = dir("b"), c = dir("c"), d = dir("d");
    const std::string f = file("f"), none = at("none");
    struct row {
        const char* name;
        const char *tmpdir, *tmp, *temp, *tempdir;
        std::string expected;
        int error;
    };
    // An empty TMPDIR still counts as set: TMP holds a usable folder in that row, yet the result
    // is ENOTDIR. On failure the returned path differs too: a regular file is handed back along
    // with its error, a missing one gives an empty path.
    const row rows[] = {
        {"TMPDIR first", a.c_str(), b.c_str(), c.c_str(), d.c_str(), a, 0},
        {"then TMP", nullptr, b.c_str(), c.c_str(), d.c_str(), b, 0},
        {"then TEMP", nullptr, nullptr, c.c_str(), d.c_str(), c, 0},
        {"then TEMPDIR", nullptr, nullptr, nullptr, d.c_str(), d, 0},
        {"none: /tmp", nullptr, nullptr, nullptr, nullptr, "/tmp", 0},
        {"empty TMPDIR", "", b.c_str(), nullptr, nullptr, "", ENOTDIR},
        {"a file", f.c_str(), nullptr, nullptr, nullptr, f, ENOTDIR},
        {"missing", none.c_str(), nullptr, nullptr, nullptr, "", ENOENT},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // All four variables are set or cleared in each row, so nothing from the caller's
        // environment leaks in. They are restored at the end of each pass.
        env_override e1("TMPDIR", r.tmpdir), e2("TMP", r.tmp), e3("TEMP", r.temp), e4("TEMPDIR", r.tempdir);
        vs::error_code ec;
        EXPECT_EQ(fs::temp_directory_path(ec), fs::path(r.expected));
        EXPECT_EQ(ec.value(), r.error);
    }
    // TMPDIR is looked at first, so the other three need no override here.
    env_override e("TMPDIR", f.c_str());
    EXPECT_THROW(fs::temp_directory_path(), fs::filesystem_error);
}

}  // namespace
