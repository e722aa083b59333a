// error_code and error_condition: states, messages, texts with locations,
// comparisons across categories, the buffer forms of message.
#include <vantle/system/error_code.hpp>

#include "categories.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using vantle::system::errc;
using vantle::system::error_category;
using vantle::system::error_code;
using vantle::system::error_condition;
using vantle::system::generic_category;
using vantle::system::interop_category;
using vantle::system::source_location;
using vantle::system::system_category;

// The value, one category pointer and the flags word fill the three words, so the
// standard-category pointer of a wrapped code has to share storage with the ordinary category
// pointer.
static_assert(sizeof(error_code) == 3 * sizeof(void*), "error_code is three words");
static_assert(std::is_trivially_copyable<error_code>::value, "error_code is trivially copyable");
// An address aligned to 4 has its two low bits clear, so bit 0 can hold a flag and still be masked
// off. It also means a stored address can't equal 1, the value that marks a wrapped
// standard-library code.
static_assert(alignof(source_location) >= 4, "the flags word keeps bit 0 of a location's address");

// Codes keep a pointer to their category, so these objects have static storage and outlive every
// code built from them. Two objects of one class are needed to show that identifier 0 compares by
// address and not by type.
system_test::plain_category plain;
system_test::plain_category plain2("plain2");
// Equal to generic_category() under ==, because both carry the generic identifier, yet a different
// object; tests that must tell the two apart compare addresses.
system_test::impostor_generic_category impostor;
system_test::negative_fails_category negative;
system_test::zero_fails_category zero_fails;
system_test::mapped_category mapped;

// A code stores only the address of its location, so the locations need static storage too. The
// arguments are file, line, function and column; this one leaves the column out, and the text then
// shows none.
constexpr source_location loc_a17("a", 17, "f");
constexpr source_location loc_col("file.cpp", 9, "", 3);
constexpr source_location loc_line0("x.cpp", 0, "g", 4);

// Asks the C library for the expected text at run time, since the wording differs between
// platforms. The result is copied into a string because a later strerror call may overwrite its
// buffer.
std::string text(int ev) {
    return std::strerror(ev);
}

// Checks that what() is the message followed by the category name, value and location in brackets,
// while to_string() leaves the location out: value 2 at a:17 still gives "system:2".
TEST(ErrorCode, TextsAndLocations) {
    struct row {
        const char* label;
        error_code ec;
        std::string to_string;
        std::string what;
    };
    const std::vector<row> rows = {
        {"default", error_code(), "system:0", text(0) + " [system:0]"},
        {"system 2", error_code(2, system_category()), "system:2", text(2) + " [system:2]"},
        {"system 2 at a:17", error_code(2, system_category(), &loc_a17), "system:2",
         text(2) + " [system:2 at a:17 in function 'f']"},
        {"column, no function", error_code(5, generic_category(), &loc_col), "generic:5",
         text(5) + " [generic:5 at file.cpp:9:3]"},
        {"line 0", error_code(2, system_category(), &loc_line0), "system:2",
         text(2) + " [system:2 at (unknown source location)]"},
        {"negative value", error_code(-1, plain), "plain:-1", "plain message -1 [plain:-1]"},
        {"interop", error_code(7, interop_category()), "std:unknown:7", "Unknown interop error 7 [std:unknown:7]"},
    };
    for (const row& r : rows) {
        // A failed EXPECT does not end the loop, so the trace names the row in which it happened.
        SCOPED_TRACE(r.label);
        EXPECT_EQ(r.ec.to_string(), r.to_string);
        EXPECT_EQ(r.ec.what(), r.what);
    }
}

// Covers who decides failure. With the generic identifier any non-zero value fails without asking
// the category, so 5 with impostor fails although its failed() returns false. With identifier 0
// the category's own failed() decides, so 5 with negative succeeds and 0 with zero_fails fails.
TEST(ErrorCode, StatesFailedAndLocation) {
    struct row {
        const char* label;
        error_code ec;
        bool failed;
        const source_location* loc;  // null: carries none
        int value;
        // Held as a pointer so that the check compares addresses; comparing with == would accept
        // generic_category() where impostor is expected.
        const error_category* category;
    };
    const std::vector<row> rows = {
        {"default", error_code(), false, nullptr, 0, &system_category()},
        {"generic 0", error_code(0, generic_category()), false, nullptr, 0, &generic_category()},
        {"generic 5", error_code(5, generic_category()), true, nullptr, 5, &generic_category()},
        {"identifier decides, not failed()", error_code(5, impostor), true, nullptr, 5, &impostor},
        {"custom failed(): 5", error_code(5, negative), false, nullptr, 5, &negative},
        {"custom failed(): -5", error_code(-5, negative), true, nullptr, -5, &negative},
        {"0 is the failure", error_code(0, zero_fails), true, nullptr, 0, &zero_fails},
        {"non-zero is a success", error_code(7, zero_fails), false, nullptr, 7, &zero_fails},
        {"0 is the failure, with location", error_code(0, zero_fails, &loc_a17), true, &loc_a17, 0, &zero_fails},
        {"non-zero success, with location", error_code(7, zero_fails, &loc_col), false, &loc_col, 7, &zero_fails},
        // A null location gives a plain code, never the wrapped-standard-code state.
        {"null location, failed", error_code(5, generic_category(), nullptr), true, nullptr, 5, &generic_category()},
        {"null location, ok", error_code(0, generic_category(), nullptr), false, nullptr, 0, &generic_category()},
        {"null location, custom", error_code(3, plain, nullptr), true, nullptr, 3, &plain},
        {"location, failed", error_code(5, generic_category(), &loc_a17), true, &loc_a17, 5, &generic_category()},
        {"location, not failed", error_code(0, plain, &loc_col), false, &loc_col, 0, &plain},
        {"location, custom rule", error_code(-1, negative, &loc_a17), true, &loc_a17, -1, &negative},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(r.ec.failed(), r.failed);
        EXPECT_EQ(static_cast<bool>(r.ec), r.failed);
        EXPECT_EQ(r.ec.carries_location(), r.loc != nullptr);
        // With a location, the code must return the very object it was given, not a copy. Without
        // one, this compares the code's location with itself and proves nothing; the next check
        // covers that case.
        EXPECT_EQ(&r.ec.location(), r.loc ? r.loc : &r.ec.location());
        if (!r.loc) {
            // A code that carries no location still returns a usable reference, equal to a
            // default-constructed location.
            EXPECT_EQ(r.ec.location(), source_location());
        }
        EXPECT_EQ(r.ec.value(), r.value);
        EXPECT_EQ(&r.ec.category(), r.category);
        // The null-location codes behave exactly like codes made without one.
        if (!r.loc) {
            EXPECT_EQ(r.ec.to_string(), error_code(r.value, *r.category).to_string());
        }
    }
}

// Takes one object through three states in turn, so that anything left over from the previous
// state would show up.
TEST(ErrorCode, AssignAndClear) {
    error_code ec;
    ec.assign(ENOENT, generic_category(), &loc_a17);
    EXPECT_TRUE(ec.failed());
    EXPECT_EQ(&ec.location(), &loc_a17);
    // Assigning without a location must drop the earlier one, and the success value must still
    // keep its custom category.
    ec.assign(0, plain);
    EXPECT_FALSE(ec.failed());
    EXPECT_FALSE(ec.carries_location());
    EXPECT_EQ(&ec.category(), &plain);
    // Clearing returns to the default state, which reports the system category and not the one
    // assigned last.
    ec.clear();
    EXPECT_EQ(ec.to_string(), "system:0");
    EXPECT_EQ(&ec.category(), &system_category());
}

// System and generic codes share errno_message(), so ENOENT gives the same text in both. The
// interop category has no texts of its own and only prints the number, sign included.
TEST(ErrorCode, Messages) {
    EXPECT_EQ(error_code().message(), text(0));
    EXPECT_EQ(error_code(ENOENT, system_category()).message(), text(ENOENT));
    EXPECT_EQ(error_code(ENOENT, generic_category()).message(), text(ENOENT));
    EXPECT_EQ(error_code(4, plain).message(), "plain message 4");
    EXPECT_EQ(error_code(-3, interop_category()).message(), "Unknown interop error -3");
    EXPECT_EQ(error_condition(ENOENT, generic_category()).message(), text(ENOENT));
    EXPECT_EQ(vantle::system::make_error_condition(errc::no_such_file_or_directory).message(), text(ENOENT));
}

TEST(SourceLocation, Text) {
    struct row {
        source_location loc;
        const char* text;
    };
    // Column 0 and an empty function name are left out of the text, and null strings count as
    // empty, which leaves ":3". The value 4294967295 is the largest 32-bit unsigned number and
    // would come out as -1 if printed as signed.
    const std::vector<row> rows = {
        {source_location(), "(unknown source location)"},
        {source_location("a.cpp", 0, "f", 2), "(unknown source location)"},
        {source_location("a.cpp", 12), "a.cpp:12"},
        {source_location("a.cpp", 12, "", 5), "a.cpp:12:5"},
        {source_location("a.cpp", 4294967295u, "main", 4294967295u), "a.cpp:4294967295:4294967295 in function 'main'"},
        {source_location(nullptr, 3, nullptr), ":3"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(r.loc.to_string(), r.text);
    }
    // Being constexpr, this also proves at compile time that the macro yields a constant
    // expression.
    static constexpr source_location here = VANTLE_CURRENT_LOCATION;
    // Only the file name is searched for, because the path in front of it depends on how the
    // compiler was called.
    EXPECT_NE(std::string(here.file_name()).find("error_code_test.cpp"), std::string::npos);
    // GoogleTest places the body of each TEST in a member function called TestBody.
    EXPECT_STREQ(here.function_name(), "TestBody");
}

// A shared non-zero identifier makes two objects equal; with identifier 0 only the same object is
// equal to itself. Mixed pairs appear in both orders because the comparison must be symmetric.
TEST(ErrorCategory, Equality) {
    struct row {
        const char* label;
        // References keep the identity of the objects, which the comparison of identifier 0
        // depends on.
        const error_category& a;
        const error_category& b;
        bool equal;
    };
    const std::vector<row> rows = {
        {"identity 0: same object", plain, plain, true},
        {"identity 0: other object", plain, plain2, false},
        {"generic identifier, two objects", generic_category(), impostor, true},
        {"generic identifier, two objects (reversed)", impostor, generic_category(), true},
        {"generic vs system", generic_category(), system_category(), false},
        {"system vs interop", system_category(), interop_category(), false},
        {"identifier vs identity 0", generic_category(), plain, false},
        {"identity 0 vs identifier", plain, generic_category(), false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(r.a == r.b, r.equal);
        EXPECT_EQ(r.a != r.b, !r.equal);
    }
}

// Codes are equal when value and category both match, so two successes can differ: (0, generic) is
// not (0, system). The default code equals an explicit (0, system) although it is stored as a
// state of its own, and locations play no part.
TEST(ErrorCode, EqualityBetweenCodes) {
    struct row {
        const char* label;
        error_code a;
        error_code b;
        bool equal;
    };
    const std::vector<row> rows = {
        {"default vs (0, system)", error_code(), error_code(0, system_category()), true},
        {"(0, generic) vs (0, system)", error_code(0, generic_category()), error_code(0, system_category()), false},
        {"default vs (0, generic)", error_code(), error_code(0, generic_category()), false},
        {"default vs (0, custom)", error_code(), error_code(0, plain), false},
        {"generic identifier objects", error_code(5, generic_category()), error_code(5, impostor), true},
        {"custom, same object", error_code(5, plain), error_code(5, plain), true},
        {"custom, other object", error_code(5, plain), error_code(5, plain2), false},
        {"values differ", error_code(5, system_category()), error_code(6, system_category()), false},
        {"location ignored", error_code(5, generic_category(), &loc_a17), error_code(5, generic_category()), true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(r.a == r.b, r.equal);
        EXPECT_EQ(r.b == r.a, r.equal);
        EXPECT_EQ(r.a != r.b, !r.equal);
    }
}

// A match can come from either side. ENOENT in the system category maps to the generic condition,
// so it equals no_such_file_or_directory. It equals the system condition ENOENT only through the
// other equivalent(), which compares value and category directly.
TEST(ErrorCode, EqualityWithConditions) {
    // A condition with a null category pointer stands for the generic category.
    const error_category* null_category = nullptr;
    struct row {
        const char* label;
        error_code code;
        error_condition cond;
        bool equal;
    };
    const std::vector<row> rows = {
        {"system value maps to generic", error_code(ENOENT, system_category()),
         vantle::system::make_error_condition(errc::no_such_file_or_directory), true},
        {"system value vs system condition", error_code(ENOENT, system_category()),
         error_condition(ENOENT, system_category()), true},
        {"generic vs generic", error_code(ENOENT, generic_category()), error_condition(ENOENT, generic_category()),
         true},
        {"generic vs null (generic)", error_code(ENOENT, generic_category()), error_condition(ENOENT, null_category),
         true},
        {"generic vs other value", error_code(ENOENT, generic_category()), error_condition(EIO, generic_category()),
         false},
        {"custom does not map", error_code(ENOENT, plain), error_condition(ENOENT, generic_category()), false},
        {"custom vs own condition", error_code(5, plain), error_condition(5, plain), true},
        {"custom vs other object", error_code(5, plain), error_condition(5, plain2), false},
        {"default vs default condition", error_code(), error_condition(), true},
        {"default vs success", error_code(), vantle::system::make_error_condition(errc::success), true},
        {"default vs (0, system)", error_code(), error_condition(0, system_category()), true},
        {"default vs (0, custom)", error_code(), error_condition(0, plain), false},
        {"impostor code vs generic condition", error_code(5, impostor), error_condition(5, generic_category()), true},
        {"mapped code vs generic", error_code(EIO, mapped), error_condition(EIO, generic_category()), true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(r.code == r.cond, r.equal);
        EXPECT_EQ(r.cond == r.code, r.equal);
        EXPECT_EQ(r.code != r.cond, !r.equal);
    }
    EXPECT_TRUE(error_code(ENOENT, system_category()) == errc::no_such_file_or_directory);
    EXPECT_TRUE(errc::no_such_file_or_directory == vantle::system::make_error_code(errc::no_such_file_or_directory));
    // An equal number is not enough: plain inherits the default mapping to a condition in itself,
    // so its EIO is not the generic io_error, whereas mapped overrides that mapping and does
    // match.
    EXPECT_TRUE(error_code(EIO, plain) != errc::io_error);
}

TEST(ErrorCondition, EqualityAndQueries) {
    const error_category* null_category = nullptr;
    EXPECT_EQ(error_condition(5, null_category), error_condition(5, generic_category()));
    // The null category takes part as the generic identifier, so it also equals a second object
    // carrying that identifier.
    EXPECT_EQ(error_condition(5, null_category), error_condition(5, impostor));
    EXPECT_EQ(error_condition(5, null_category), error_condition(5, null_category));
    EXPECT_NE(error_condition(5, null_category), error_condition(5, system_category()));
    EXPECT_NE(error_condition(5, plain), error_condition(5, plain2));
    EXPECT_EQ(&error_condition(5, null_category).category(), &generic_category());
    // Conditions follow the category's failure rule just as codes do: -5 fails under negative and
    // 5 does not.
    EXPECT_TRUE(error_condition(-5, negative).failed());
    EXPECT_FALSE(error_condition(5, negative).failed());
    EXPECT_FALSE(error_condition().failed());
}

// Exercises the three buffer forms: the errno one behind generic and system, the interop one, and
// the default in error_category that wraps the string form. Length counts the terminator, so 5
// leaves room for 4 characters, and a text of n characters fits whole only from n + 1.
TEST(ErrorCategory, BufferMessage) {
    struct row {
        const char* label;
        // The call has to go through the base class: plain_category declares only message(int),
        // which hides the buffer overload. For value 99 that function throws, and the noexcept
        // buffer form must catch it and write the fallback text.
        const error_category& cat;
        int value;
        std::size_t len;
        std::string expected;  // "untouched" means the buffer must be left as it was
    };
    const std::string enoent = text(ENOENT);
    const std::vector<row> rows = {
        {"generic, length 0", generic_category(), ENOENT, 0, "untouched"},
        {"generic, length 1", generic_category(), ENOENT, 1, ""},
        {"generic, truncated", generic_category(), ENOENT, 5, enoent.substr(0, 4)},
        {"generic, whole", generic_category(), ENOENT, 64, enoent},
        {"system, length 0", system_category(), ENOENT, 0, "untouched"},
        {"system, length 1", system_category(), ENOENT, 1, ""},
        {"system, exact fit", system_category(), ENOENT, enoent.size() + 1, enoent},
        {"system, one short", system_category(), ENOENT, enoent.size(), enoent.substr(0, enoent.size() - 1)},
        {"default form, length 0", plain, 3, 0, "untouched"},
        {"default form, length 1", plain, 3, 1, ""},
        {"default form, truncated", plain, 3, 8, "plain m"},
        {"default form, whole", plain, 3, 64, "plain message 3"},
        {"default form, message throws", plain, 99, 64, "No message text available for error 99"},
        {"interop, whole", interop_category(), 7, 64, "Unknown interop error 7"},
        {"interop, truncated", interop_category(), 7, 10, "Unknown i"},
        {"interop, length 0", interop_category(), 7, 0, "untouched"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        char buffer[80];
        // The filler makes stray writes visible. A new row needs a length below 79, because the
        // check past the end reads buffer[len] and the last element holds the terminator instead
        // of 'Z'.
        std::memset(buffer, 'Z', sizeof buffer);
        buffer[sizeof buffer - 1] = '\0';
        const char* m = r.cat.message(r.value, buffer, r.len);
        if (r.expected == "untouched") {
            EXPECT_EQ(m, buffer);
            EXPECT_EQ(buffer[0], 'Z');
            // The remaining checks compare text, and with length 0 there is none to compare.
            continue;
        }
        EXPECT_EQ(std::string(m), r.expected);
        // Nothing is written past the given length.
        EXPECT_EQ(buffer[r.len], 'Z');
        // The same request made through a code must give the same text. buffer2 is not filled
        // beforehand, so only the returned text is checked.
        error_code ec(r.value, r.cat);
        char buffer2[80];
        EXPECT_EQ(std::string(ec.message(buffer2, r.len)), r.expected);
    }
    // Repeats the edge lengths for a default code, whose state is kept apart from codes built with
    // an explicit category.
    char buffer[8] = "ZZZZZZZ";
    EXPECT_EQ(error_code().message(buffer, 0), buffer);
    EXPECT_EQ(buffer[0], 'Z');
    EXPECT_EQ(std::string(error_code().message(buffer, 1)), "");
}

// The errc values are the errno numbers, so permission_denied becomes EACCES in the generic
// category, and success becomes a code that has not failed.
TEST(ErrorCode, MakeFromErrc) {
    error_code ec = vantle::system::make_error_code(errc::permission_denied);
    EXPECT_EQ(ec.value(), EACCES);
    EXPECT_EQ(&ec.category(), &generic_category());
    EXPECT_TRUE(ec.failed());
    EXPECT_FALSE(vantle::system::make_error_code(errc::success).failed());
}

TEST(ThrowSentinel, FixedAddress) {
    // Callers and every library agree on this address; it is never dereferenced.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&vantle::system::throw_sentinel), 8u);
    EXPECT_TRUE(vantle::system::is_throw_sentinel(vantle::system::throw_sentinel));
    // An ordinary code lives at another address, so it must not be taken for the sentinel.
    error_code local;
    EXPECT_FALSE(vantle::system::is_throw_sentinel(local));
}

}  // namespace
