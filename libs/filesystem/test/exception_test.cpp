// filesystem_error texts and record sharing, and the code-conversion category.
#include <vantle/filesystem/codecvt_error_category.hpp>
#include <vantle/filesystem/exception.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace fs = vantle::filesystem;
namespace sys = vantle::system;

// Pins the composed text exactly. For code ENOENT the base is "op: ", the system's message and "
// [system:2]"; the paths are appended after it.
TEST(FilesystemError, MessageForms) {
    const sys::error_code ec(ENOENT, sys::system_category());
    const std::string base = std::string("op: ") + std::strerror(ENOENT) + " [system:2]";
    struct row {
        const char* what;
        fs::filesystem_error e;
        std::string expected;
    };
    // A first path is introduced by ": " and a second one by ", ", each independently, so a lone
    // second path gives `, "b"` with no colon before it. An empty path adds nothing.
    const row rows[] = {
        {"no paths", fs::filesystem_error("op", ec), base},
        {"first path", fs::filesystem_error("op", fs::path("a b"), ec), base + ": \"a b\""},
        {"both paths", fs::filesystem_error("op", fs::path("a"), fs::path("b"), ec), base + ": \"a\", \"b\""},
        {"second path only", fs::filesystem_error("op", fs::path(), fs::path("b"), ec), base + ", \"b\""},
        {"empty first path", fs::filesystem_error(std::string("op"), fs::path(), ec), base},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(std::string(r.e.what()), r.expected);
        // Asking twice gives the same composed text.
        EXPECT_EQ(std::string(r.e.what()), r.expected);
        EXPECT_EQ(r.e.code(), ec);
    }
}

TEST(FilesystemError, CopiesShareTheRecord) {
    const sys::error_code ec(EACCES, sys::system_category());
    fs::filesystem_error a("op", fs::path("x"), fs::path("y"), ec);
    fs::filesystem_error b(a);
    // Both sides are const char*, so this compares addresses, not characters: equal text in two
    // buffers would fail.
    EXPECT_EQ(a.what(), b.what());  // one composed text, shared
    EXPECT_EQ(&a.path1(), &b.path1());
    EXPECT_EQ(b.path1().string(), "x");
    EXPECT_EQ(b.path2().string(), "y");

    fs::filesystem_error c("other", sys::error_code(EPERM, sys::system_category()));
    c = a;  // releases its own record, shares a's
    EXPECT_EQ(c.what(), a.what());
    EXPECT_EQ(c.code(), ec);
    // Self-assignment through an alias: the record must still be alive afterwards, whatever order
    // releasing and sharing take.
    const fs::filesystem_error& same = c;
    c = same;
    EXPECT_EQ(c.path1().string(), "x");

    fs::filesystem_error none("op", ec);
    // An error built without paths must still hand out valid, empty ones.
    EXPECT_TRUE(none.path1().empty());
    EXPECT_TRUE(none.path2().empty());
}

TEST(FilesystemError, CaughtAsItsBases) {
    try {
        throw fs::filesystem_error("op", fs::path("p"), sys::error_code(EIO, sys::system_category()));
    } catch (const sys::system_error& e) {
        EXPECT_EQ(e.code().value(), EIO);
        // The path shows up through the base reference because what() is virtual.
        EXPECT_NE(std::string(e.what()).find("\"p\""), std::string::npos);
    }
    EXPECT_THROW(throw fs::filesystem_error("op", sys::error_code(EIO, sys::system_category())), std::runtime_error);
}

TEST(CodecvtCategory, MessagesAndIdentity) {
    const sys::error_category& cat = fs::codecvt_error_category();
    EXPECT_STREQ(cat.name(), "codecvt");
    struct row {
        int value;
        const char* message;
    };
    // 4 and -1 lie just outside the named values 0 to 3 and share one fallback text.
    const row rows[] = {{0, "ok"},     {1, "partial"},       {2, "error"},
                        {3, "noconv"}, {4, "unknown error"}, {-1, "unknown error"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(cat.message(r.value), r.message);
        char buffer[4];
        // Four bytes hold three characters and the terminator, so "partial" is cut to "par" while
        // "ok" fits whole.
        EXPECT_EQ(std::string(cat.message(r.value, buffer, sizeof buffer)), std::string(r.message).substr(0, 3));
    }
    EXPECT_TRUE(cat == fs::codecvt_error_category());
    EXPECT_FALSE(cat == sys::generic_category());
    EXPECT_FALSE(sys::generic_category() == cat);
    sys::error_code ec(2, cat);
    EXPECT_TRUE(ec.failed());
    EXPECT_EQ(ec.to_string(), "codecvt:2");
    // Zero means success in this category too.
    EXPECT_FALSE(sys::error_code(0, cat).failed());
}
