// The wide text and XML archives: exact wide outputs, bytes on file, the
// narrow/wide text rules, and round trips of the object graphs the narrow
// archives are tested with.
#include <vantle/archive.hpp>
#include <vantle/archive/detail/xml_wchar_set.hpp>
#include <vantle/serialization.hpp>
#include <vantle/serialization/export.hpp>
#include <vantle/wserialization.hpp>

#include <gtest/gtest.h>

#include <unistd.h>
#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <list>
#include <locale>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace wide_test {

using vantle::serialization::make_nvp;

// Polymorphic base of the saved graphs. The virtual destructor lets a circle or square be deleted
// through a shape pointer, and lets the tests recover the real class with dynamic_cast after a
// load.
struct shape {
    virtual ~shape() = default;
    int id = 0;
    template <class A>
    void serialize(A& ar, unsigned) {
        // The & operator writes on an output archive and reads on an input archive, so this one
        // function fixes the order for both directions. A text archive holds no member names, so
        // reordering members changes what old text means.
        ar& VANTLE_SERIALIZATION_NVP(id);
    }
};

struct circle : shape {
    double r = 0;
    template <class A>
    void serialize(A& ar, unsigned) {
        // The base part goes first, then r. Saving and loading share this order, so id is in place
        // before r is read.
        ar& VANTLE_SERIALIZATION_BASE_OBJECT_NVP(shape) & VANTLE_SERIALIZATION_NVP(r);
    }
};

// A shape that shares ownership of another shape. It lets a graph reach one object both directly
// and through a square, which SharedAndPolymorphicPointers uses.
struct square : shape {
    std::string label;
    std::shared_ptr<shape> inner;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& VANTLE_SERIALIZATION_BASE_OBJECT_NVP(shape) & VANTLE_SERIALIZATION_NVP(label) &
            VANTLE_SERIALIZATION_NVP(inner);
    }
};

// The exported class of the documented pointer layout.
struct derived_seven {
    virtual ~derived_seven() = default;
    // This 7 is the last number before the second pointer in the expected text "0 7 Derived 1 1\n0
    // 7 0 0". The earlier 7 is the length of the key "Derived".
    int m = 7;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& VANTLE_SERIALIZATION_NVP(m);
    }
};

// An exported class whose key is not ASCII.
struct accented {
    virtual ~accented() = default;
    // Appears as <v>3</v> in the expected XML. It differs from the 4 in long_named, so the round
    // trip notices if the two objects are swapped.
    int v = 3;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& VANTLE_SERIALIZATION_NVP(v);
    }
};

// An exported class whose key is 127 bytes of UTF-8 in 64 characters.
struct long_named {
    virtual ~long_named() = default;
    int v = 4;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& VANTLE_SERIALIZATION_NVP(v);
    }
};

// Registered below with track_always, so even a save by value carries an object id. In text it
// comes out as "1 0\n0 5": tracking 1, version 0, object id 0, then a.
struct always_tracked {
    int a = 5;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& VANTLE_SERIALIZATION_NVP(a);
    }
};

// Raw pointers that may form cycles. The struct frees nothing, so whoever loads a node graph must
// release the nodes that the archive allocated.
struct node {
    int value = 0;
    node* next = nullptr;
    node* self = nullptr;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& VANTLE_SERIALIZATION_NVP(value) & VANTLE_SERIALIZATION_NVP(next) & VANTLE_SERIALIZATION_NVP(self);
    }
};

struct versioned {
    int a = 0;
    int b = 0;
    // No version used here is 99, so the later check for 2 fails unless serialize ran on the
    // loaded object and was passed the stored version.
    unsigned loaded_version = 99;
    template <class A>
    void serialize(A& ar, unsigned v) {
        ar& VANTLE_SERIALIZATION_NVP(a);
        // On load v is the version found in the archive, so b is read where a version 2 writer put
        // it. For an older version b keeps the value it had before the load.
        if (v >= 2) {
            ar& VANTLE_SERIALIZATION_NVP(b);
        }
        // Records the argument on saving as well as on loading. The field itself is not archived,
        // so what the loaded object shows comes from this assignment.
        loaded_version = v;
    }
};

// The default member value is red and the test saves green, so a skipped enum shows up. The gap
// between 1 and 5 means an ordinal in place of the value would not match either.
enum class colour { red = 1, green = 5 };

// Each default here differs from the value that the Primitives test saves, so a member that is not
// read back fails its own comparison.
struct primitives {
    bool flag = false;
    char c = 0;
    signed char sc = 0;
    unsigned char uc = 0;
    wchar_t wc = 0;
    short s = 0;
    unsigned short us = 0;
    int i = 0;
    unsigned u = 0;
    long l = 0;
    unsigned long ul = 0;
    long long ll = 0;
    unsigned long long ull = 0;
    float f = 0;
    double d = 0;
    long double ld = 0;
    colour hue = colour::red;
    std::string text;
    std::wstring wide;

    template <class A>
    void serialize(A& ar, unsigned) {
        // The chain evaluates from left to right, which makes this list the order in the archive.
        // A new member must be added here and to the comparisons in Primitives.
        ar& VANTLE_SERIALIZATION_NVP(flag) & VANTLE_SERIALIZATION_NVP(c) & VANTLE_SERIALIZATION_NVP(sc) &
            VANTLE_SERIALIZATION_NVP(uc) & VANTLE_SERIALIZATION_NVP(wc) & VANTLE_SERIALIZATION_NVP(s) &
            VANTLE_SERIALIZATION_NVP(us) & VANTLE_SERIALIZATION_NVP(i) & VANTLE_SERIALIZATION_NVP(u) &
            VANTLE_SERIALIZATION_NVP(l) & VANTLE_SERIALIZATION_NVP(ul) & VANTLE_SERIALIZATION_NVP(ll) &
            VANTLE_SERIALIZATION_NVP(ull) & VANTLE_SERIALIZATION_NVP(f) & VANTLE_SERIALIZATION_NVP(d) &
            VANTLE_SERIALIZATION_NVP(ld) & VANTLE_SERIALIZATION_NVP(hue) & VANTLE_SERIALIZATION_NVP(text) &
            VANTLE_SERIALIZATION_NVP(wide);
    }
};

// One member for each supported kind of standard container or holder, plus a plain array and an
// owning pointer to a base class.
struct everything {
    std::vector<int> ints;
    std::vector<std::string> strings;
    std::vector<std::wstring> wide_strings;
    std::array<short, 3> fixed{};
    int c_array[4] = {};
    std::list<double> doubles;
    std::map<std::string, int> ordered;
    std::set<int> keys;
    std::pair<int, std::string> pair;
    std::optional<int> present;
    // Left empty in the saved object but filled in the target before loading, so the load has to
    // clear it.
    std::optional<std::string> absent;
    // Holds a circle in the test. Restoring it through a shape pointer depends on the key that
    // circle is exported under below.
    std::unique_ptr<shape> owned;

    template <class A>
    void serialize(A& ar, unsigned) {
        ar& VANTLE_SERIALIZATION_NVP(ints) & VANTLE_SERIALIZATION_NVP(strings) &
            VANTLE_SERIALIZATION_NVP(wide_strings) & VANTLE_SERIALIZATION_NVP(fixed) &
            VANTLE_SERIALIZATION_NVP(c_array) & VANTLE_SERIALIZATION_NVP(doubles) & VANTLE_SERIALIZATION_NVP(ordered) &
            VANTLE_SERIALIZATION_NVP(keys) & VANTLE_SERIALIZATION_NVP(pair) & VANTLE_SERIALIZATION_NVP(present) &
            VANTLE_SERIALIZATION_NVP(absent) & VANTLE_SERIALIZATION_NVP(owned);
    }
};

}  // namespace wide_test

// The key, not the C++ name, is what goes into an archive: derived_seven is written as "Derived".
// The long key is 63 two-byte characters and one x, so 63 * 2 + 1 = 127 bytes in 64 characters.
// The final x is not a hex digit, so it ends the escape before it instead of extending it.
VANTLE_CLASS_EXPORT_GUID(wide_test::circle, "circle")
VANTLE_CLASS_EXPORT_GUID(wide_test::square, "square")
VANTLE_CLASS_EXPORT_GUID(wide_test::derived_seven, "Derived")
VANTLE_CLASS_EXPORT_GUID(wide_test::accented, "caf\xc3\xa9::cr\xc3\xa8me")
VANTLE_CLASS_EXPORT_GUID(wide_test::long_named,
                         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                         "\xc3\xa9\xc3\xa9\xc3\xa9x")
VANTLE_CLASS_TRACKING(wide_test::always_tracked, track_always)
VANTLE_CLASS_VERSION(wide_test::derived_seven, 1)
VANTLE_CLASS_VERSION(wide_test::versioned, 2)

namespace {

using vantle::archive::archive_exception;
using vantle::archive::text_wiarchive;
using vantle::archive::text_woarchive;
using vantle::archive::xml_archive_exception;
using vantle::archive::xml_wiarchive;
using vantle::archive::xml_woarchive;
using vantle::archive::iterators::dataflow_exception;
using vantle::serialization::make_nvp;
using namespace wide_test;

// Wraps a value for saving. The const reference accepts literals such as 5, which make_nvp cannot
// bind for loading. A temporary argument lives until the end of the full expression, which covers
// the insertion where the tests use the result.
template <class T>
vantle::serialization::nvp<const T> nv(const char* name, const T& value) {
    return make_nvp(name, value);
}

// Runs f on a new archive over a string stream and returns all the text produced, including what
// the archive writes when it is closed.
template <class OArchive, class F>
std::wstring written(F f, unsigned flags = 0) {
    std::wostringstream os;
    {
        // The archive must be destroyed before the string is taken, because the closing newline or
        // the XML trailer is written at its end. Without the inner block the result would lack it.
        OArchive oa(os, flags);
        f(oa);
    }
    return os.str();
}

// ---- wide text archive -----------------------------------------------------

const std::wstring text_header = L"22 serialization::archive 20";

// Compares whole outputs, so a changed separator, count or newline fails. In the header, 22 is the
// length of "serialization::archive" and 20 is the archive version.
TEST(WideTextOutput, DocumentedLayouts) {
    struct Case {
        const char* name;
        std::function<void(text_woarchive&)> save;
        std::wstring expected;
    };
    // The bytes 0, 1, 2 encode to "AAEC", so 19 repeats are 57 bytes in 76 characters, which is
    // one full line of a binary block.
    std::wstring line76;
    for (int i = 0; i < 19; ++i) {
        line76 += L"AAEC";
    }
    // Each ordinary value brings its own leading space, and closing the archive adds the last
    // newline. A string is its length, a space and its characters, so an empty string followed by
    // 5 gives " 0  5" with two spaces. Lengths count wide characters: the accented letter and the
    // emoji together count as 2.
    const Case cases[] = {
        {"header only", [](text_woarchive&) {}, text_header + L"\n"},
        {"one char", [](text_woarchive& oa) { oa << 'A'; }, text_header + L" 65\n"},
        {"empty string then int", [](text_woarchive& oa) { oa << std::string() << 5; }, text_header + L" 0  5\n"},
        {"narrow string widened", [](text_woarchive& oa) { oa << std::string("a b\nc"); },
         text_header + L" 5 a b\nc\n"},
        {"wide string as is", [](text_woarchive& oa) { oa << std::wstring(L"\u00e9\U0001F600"); },
         text_header + L" 2 \u00e9\U0001F600\n"},
        {"tracked object by value", [](text_woarchive& oa) { oa << always_tracked(); }, text_header + L" 1 0\n0 5\n"},
        {"two pointers to one exported object",
         [](text_woarchive& oa) {
             // The first save writes class id 0, the key with its length, tracking 1, version 1,
             // object id 0 and m. The second finds class and object known and writes just the two
             // ids, "0 0".
             derived_seven d;
             const derived_seven* p = &d;
             oa << p << p;
         },
         text_header + L" 0 7 Derived 1 1\n0 7 0 0\n"},
        {"binary block, then a number with no separator",
         [](text_woarchive& oa) {
             // The block ends with its own newline, so the 2 follows it directly, while the 3
             // after it has the usual leading space.
             const unsigned char bytes[] = {0, 1, 2};
             oa << 1;
             oa.save_binary(bytes, 3);
             oa << 2 << 3;
         },
         text_header + L" 1\n\nAAEC\n2 3\n"},
        {"58-byte block wraps at 76",
         [](text_woarchive& oa) {
             // 58 bytes are one more than a line holds. The last one has index 57, and 57 % 3 is
             // 0, so the second line is a lone zero byte with padding, "AA==".
             unsigned char bytes[58];
             for (std::size_t i = 0; i < sizeof(bytes); ++i) {
                 bytes[i] = static_cast<unsigned char>(i % 3);
             }
             oa.save_binary(bytes, sizeof(bytes));
             oa << 9;
         },
         text_header + L"\n\n" + line76 + L"\nAA==\n9\n"},
        {"empty binary block",
         [](text_woarchive& oa) {
             // A null pointer is accepted with a count of 0. The two opening newlines still
             // appear, but no data line, so the 4 comes right after them.
             oa.save_binary(nullptr, 0);
             oa << 4;
         },
         text_header + L"\n\n4\n"},
        {"no header", [](text_woarchive& oa) { oa << 1 << true; }, L"1 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is chosen by the case's name, so renaming "no header" would turn the header
        // back on. Without a header the first value has no space before it, and true is written as
        // 1.
        const unsigned flags =
            std::strcmp(c.name, "no header") == 0 ? static_cast<unsigned>(vantle::archive::skip_header) : 0u;
        EXPECT_EQ(c.expected, written<text_woarchive>(c.save, flags));
    }
}

// Reports whether the shell can run iconv. The static keeps the first answer, so later calls start
// no process.
bool have_iconv() {
    static const bool found = std::system("iconv --version >/dev/null 2>&1") == 0;
    return found;
}

// mkstemp replaces the X characters in place, which is why path is a writable array and not a
// pointer to a literal. The file exists when this returns, and the caller has to unlink it.
std::string temporary_path() {
    char path[] = "/tmp/vantle_wide_test_XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd >= 0) {
        ::close(fd);
    }
    return path;
}

// Reads the file as raw bytes with no newline or character conversion. An empty file gives an
// empty string.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The stream is not given any conversion by the test, so it is the archive that makes the file
// hold each wchar_t exactly as it lies in memory. The test assumes a wchar_t of four bytes.
TEST(WideTextOutput, FileHoldsFourNativeBytesPerCharacter) {
    const std::string path = temporary_path();
    {
        // The archive is declared after the stream and so is destroyed first. Its last newline
        // reaches the stream before the stream flushes and closes, and the bytes are read after
        // that.
        std::wofstream os(path);
        text_woarchive oa(os);
        oa << std::wstring(L"\u00e9");
    }
    const std::string bytes = file_bytes(path);
    const std::wstring expected = text_header + L" 1 \u00e9\n";
    // Must be fatal: memcmp below reads bytes.size() bytes from both buffers and would run past
    // the end of the shorter one if the sizes differed.
    ASSERT_EQ(expected.size() * 4, bytes.size());
    EXPECT_EQ(0, std::memcmp(expected.data(), bytes.data(), bytes.size()));
    if (!have_iconv()) {
        ::unlink(path.c_str());
        // GTEST_SKIP leaves the function, so the first file is removed before it. The byte
        // comparisons above have already run and still count.
        GTEST_SKIP() << "iconv not found (Debian package libc-bin): the file is not decoded by an independent tool";
    }
    // The header alone, decoded by iconv, is the narrow header.
    const std::string header_path = temporary_path();
    {
        // An archive with no values writes the header and its closing newline and nothing else.
        std::wofstream os(header_path);
        text_woarchive oa(os);
    }
    std::string decoded;
    // Naming the byte order is needed because the file has no byte order mark. It ties this step
    // to a little-endian machine, unlike the comparison with native bytes above.
    const std::string command = "iconv -f UTF-32LE -t UTF-8 " + header_path;
    // If the pipe cannot be opened, decoded stays empty and the comparison after the block fails,
    // so the problem is not hidden.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        std::size_t n = 0;
        // fread may return fewer bytes than asked, so n and not the buffer size is appended. A
        // return of 0 ends the loop.
        while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) != 0) {
            decoded.append(buffer, n);
        }
        // pclose waits for iconv and gives its exit status, which is not 0 if some input could not
        // be decoded.
        EXPECT_EQ(0, ::pclose(pipe));
    }
    EXPECT_EQ("22 serialization::archive 20\n", decoded);
    ::unlink(path.c_str());
    ::unlink(header_path.c_str());
}

TEST(WideTextInput, HeaderFaults) {
    struct Case {
        const char* name;
        std::wstring text;
        archive_exception::exception_code code;
    };
    // "archivf" keeps the length of 22, so just the content of the signature is wrong. With 99 the
    // length itself is wrong. Version 21 is one above the 20 that the writer produces, and the
    // last text ends where the version should start.
    const Case cases[] = {
        {"wrong signature", L"22 serialization::archivf 20", archive_exception::invalid_signature},
        {"signature too long", L"99 serialization::archive 20", archive_exception::invalid_signature},
        {"newer version", L"22 serialization::archive 21", archive_exception::unsupported_version},
        {"missing version", L"22 serialization::archive", archive_exception::input_stream_error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wistringstream is(c.text);
        try {
            // The constructor reads and checks the header, so the exception comes from here and no
            // value has to be loaded.
            text_wiarchive ia(is);
            ADD_FAILURE() << "no exception";
        } catch (const archive_exception& e) {
            EXPECT_EQ(c.code, e.code);
        }
    }
}

// A byte the locale has no wide form of survives the round trip.
TEST(WideTextRoundTrip, NarrowBytesSurviveWhateverTheLocale) {
    // 255 bytes, from 1 to 255 in order. As a whole they are not valid UTF-8, so the text archive
    // cannot depend on decoding them.
    std::string all;
    for (int b = 1; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    for (const char* name : {"C", "C.UTF-8", "en_US.UTF-8"}) {
        SCOPED_TRACE(name);
        std::locale locale;
        try {
            // The constructor throws runtime_error for a name the system does not know, so the
            // test covers the locales it finds and passes over the others.
            locale = std::locale(name);
        } catch (const std::runtime_error&) {
            continue;  // not installed here
        }
        std::wstringstream ss;
        // The locale is set before the archive is built, so the writer works with it from the
        // start. The reader below uses the same stream and so the same locale.
        ss.imbue(locale);
        {
            text_woarchive oa(ss);
            oa << all << std::string("\xc3\xa9") << std::string("plain");
        }
        // ASCII is widened as the locale widens it.
        EXPECT_NE(std::wstring::npos, ss.str().find(L" 5 plain\n"));
        std::string back, accent, plain;
        text_wiarchive ia(ss);
        // Text archives have no names to match, so the strings must be read in the order they were
        // written. A wrong length in the first would also spoil the two after it.
        ia >> back >> accent >> plain;
        EXPECT_EQ(all, back);
        EXPECT_EQ("\xc3\xa9", accent);
        EXPECT_EQ("plain", plain);
    }
}

// The size passed to load includes room for the terminator, and a string that does not fit is
// refused instead of cut.
TEST(WideTextInput, BuffersAreNeverOverrun) {
    std::wstringstream ss;
    {
        text_woarchive oa(ss);
        oa.save("abcd");
    }
    text_wiarchive ia(ss);
    // "abcd" needs 5 characters with its terminator, one more than this array has.
    char small[4];
    EXPECT_THROW(ia.load(small, sizeof(small)), archive_exception);
    // A second stream and archive, so the cases that fit do not depend on where the failed load
    // left the first reader.
    std::wstringstream ss2;
    {
        text_woarchive oa(ss2);
        oa.save("abc");
        oa.save(L"wxyz");
    }
    text_wiarchive ib(ss2);
    // "abc" and its terminator fill these 4 exactly, the largest string that is accepted.
    char fits[4];
    wchar_t wide_fits[5];
    ib.load(fits, sizeof(fits));
    // For a wide buffer the size counts characters, not bytes: 4 letters and the terminator make
    // 5. Passing sizeof here would claim 20 and lose the bound.
    ib.load(wide_fits, 5);
    EXPECT_STREQ("abc", fits);
    EXPECT_EQ(std::wstring(L"wxyz"), std::wstring(wide_fits));
}

TEST(WideTextInput, BinaryBlocks) {
    struct Case {
        const char* name;
        std::wstring text;
        int expected;  // -1 decoded, else the dataflow or archive code
    };
    // Three bytes need four base64 characters. The first case has all four with blanks of
    // different kinds between them, the second has a '*' in third place, and the third ends after
    // two.
    const Case cases[] = {
        {"blanks of every kind between characters", L"\n\nA\tA\vE\fC\r\n7", -1},
        {"character outside base64", L"\n\nAA*C\n7", dataflow_exception::not_base64_character},
        {"cut short", L"\n\nAA", archive_exception::input_stream_error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wistringstream is(text_header + c.text);
        text_wiarchive ia(is);
        // Filled with 9, which is not among the expected bytes 0, 1 and 2, so a byte left
        // unwritten is noticed.
        unsigned char bytes[3] = {9, 9, 9};
        try {
            ia.load_binary(bytes, 3);
            int after = 0;
            // Reading the 7 shows that the block used up its own characters and blanks and none of
            // the next value.
            ia >> after;
            // Reached when nothing was thrown, so a faulty case that decodes without an error
            // fails here.
            EXPECT_EQ(-1, c.expected);
            EXPECT_EQ(0, bytes[0]);
            EXPECT_EQ(1, bytes[1]);
            EXPECT_EQ(2, bytes[2]);
            EXPECT_EQ(7, after);
        } catch (const dataflow_exception& e) {
            EXPECT_EQ(c.expected, e.code);
        } catch (const archive_exception& e) {
            EXPECT_EQ(c.expected, e.code);
        }
    }
}

// ---- wide XML archive ------------------------------------------------------

const std::wstring prologue =
    L"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    L"<!DOCTYPE vantle_serialization>\n"
    L"<vantle_serialization signature=\"serialization::archive\" version=\"20\">\n";
// One newline: the narrow document ends with two.
const std::wstring trailer = L"</vantle_serialization>\n";

TEST(WideXmlOutput, DocumentedLayouts) {
    struct Case {
        const char* name;
        std::function<void(xml_woarchive&)> save;
        std::wstring expected;
    };
    // The same 76-character line as in the text test: both archives wrap binary blocks at the same
    // width.
    std::wstring line76;
    for (int i = 0; i < 19; ++i) {
        line76 += L"AAEC";
    }
    // The expected strings are complete documents. Ids and versions that are bare numbers in the
    // text archive are attributes here, and an object id has a leading underscore. Markup
    // characters are escaped in text, while characters outside ASCII stand as themselves.
    const Case cases[] = {
        {"empty archive", [](xml_woarchive&) {}, prologue + trailer},
        {"one int", [](xml_woarchive& oa) { oa << nv("a", 5); }, prologue + L"<a>5</a>\n" + trailer},
        {"tracked object by value",
         [](xml_woarchive& oa) {
             // The macro takes the element name from the variable, so renaming obj would change
             // the expected document.
             const always_tracked obj;
             oa << VANTLE_SERIALIZATION_NVP(obj);
         },
         prologue + L"<obj class_id=\"0\" tracking_level=\"1\" version=\"0\" object_id=\"_0\">\n\t<a>5</a>\n</obj>\n" +
             trailer},
        {"a pointer and a second pointer to the same object",
         [](xml_woarchive& oa) {
             // The first pointer writes the class description and the object. The second becomes
             // an empty element with two references, class_id_reference and object_id_reference,
             // which is how the reader knows both pointers share one object.
             const derived_seven d;
             const derived_seven* p = &d;
             oa << VANTLE_SERIALIZATION_NVP(p) << make_nvp("q", p);
         },
         prologue +
             L"<p class_id=\"0\" class_name=\"Derived\" tracking_level=\"1\" version=\"1\" object_id=\"_0\">\n"
             L"\t<m>7</m>\n"
             L"</p>\n"
             L"<q class_id_reference=\"0\" object_id_reference=\"_0\"></q>\n" +
             trailer},
        {"escaped strings",
         [](xml_woarchive& oa) { oa << nv("s", std::string("a<b&c")) << nv("all", std::wstring(L"\"&'<>")); },
         prologue + L"<s>a&lt;b&amp;c</s>\n<all>&quot;&amp;&apos;&lt;&gt;</all>\n" + trailer},
        {"narrow UTF-8 is decoded", [](xml_woarchive& oa) { oa << nv("n", std::string("\xc3\xa9<\xf0\x9f\x98\x80")); },
         prologue + L"<n>\u00e9&lt;\U0001F600</n>\n" + trailer},
        {"wide text as is", [](xml_woarchive& oa) { oa << nv("w", std::wstring(L"\u00e9\U0001F600")); },
         prologue + L"<w>\u00e9\U0001F600</w>\n" + trailer},
        {"non-ASCII element name and class name",
         [](xml_woarchive& oa) {
             // Both the element name and the exported key are given as UTF-8 bytes and each must
             // come out as wide characters: the two bytes c3 a9 become one letter.
             const accented a;
             const accented* p = &a;
             oa << make_nvp("caf\xc3\xa9", p);
         },
         prologue +
             L"<caf\u00e9 class_id=\"0\" class_name=\"caf\u00e9::cr\u00e8me\" tracking_level=\"1\" version=\"0\" "
             L"object_id=\"_0\">\n\t<v>3</v>\n</caf\u00e9>\n" +
             trailer},
        {"binary blocks",
         [](xml_woarchive& oa) {
             std::vector<unsigned char> bytes(58);
             for (std::size_t i = 0; i < bytes.size(); ++i) {
                 bytes[i] = static_cast<unsigned char>(i % 3);
             }
             // save_binary writes no tags, so the element is opened and closed by hand. The name
             // must be the same in both calls.
             oa.save_start("b");
             oa.save_binary(bytes.data(), bytes.size());
             oa.save_end("b");
         },
         prologue + L"<b>\n" + line76 + L"\nAA==\n</b>\n" + trailer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, written<xml_woarchive>(c.save));
    }
}

TEST(WideXmlOutput, SkipHeaderWritesNeitherHeaderNorTrailer) {
    // The element ends with one newline, and a second follows when the archive is closed, in place
    // of the trailer.
    EXPECT_EQ(L"<a>1</a>\n\n",
              written<xml_woarchive>([](xml_woarchive& oa) { oa << nv("a", 1); }, vantle::archive::skip_header));
}

// Covers two contracts: an XML archive changes the stream's conversion facet just while it lives,
// and both writers report a failed stream by throwing.
TEST(WideArchives, StreamLocaleAndFailures) {
    using codecvt = std::codecvt<wchar_t, char, std::mbstate_t>;
    std::wstringstream ss;
    // The address of the facet serves as its identity, so the later comparisons show that the very
    // same facet is back, not an equal one.
    const codecvt* before = &std::use_facet<codecvt>(ss.getloc());
    {
        xml_woarchive oa(ss);
        // The document's own facet while the archive lives.
        EXPECT_NE(nullptr, dynamic_cast<const vantle::archive::detail::utf8_codecvt_facet*>(
                               &std::use_facet<codecvt>(ss.getloc())));
        oa << nv("a", 1);
    }
    // Holds once the writer is destroyed. A stream left with the archive's facet would convert its
    // owner's later output differently.
    EXPECT_EQ(before, &std::use_facet<codecvt>(ss.getloc()));
    {
        xml_wiarchive ia(ss);
        int a = 0;
        ia >> make_nvp("a", a);
        EXPECT_EQ(1, a);
    }
    // The reader has to restore the facet in the same way as the writer did.
    EXPECT_EQ(before, &std::use_facet<codecvt>(ss.getloc()));
    {
        std::wstringstream skipped;
        xml_woarchive oa(skipped, vantle::archive::skip_codecvt);
        // A new stream starts with the global locale, as ss did, so its facet is the same object
        // when the archive leaves it alone.
        EXPECT_EQ(before, &std::use_facet<codecvt>(skipped.getloc()));
    }
    // A failed stream is reported at the next value, by both writers.
    std::wostringstream text_os, xml_os;
    // Both archives are built while their streams still work, so the headers go through and the
    // error comes from the value saved afterwards.
    text_woarchive to(text_os);
    xml_woarchive xo(xml_os);
    text_os.setstate(std::ios_base::badbit);
    xml_os.setstate(std::ios_base::badbit);
    // Wrapping both saves in the same function type lets one loop check two unrelated archive
    // classes for the same error code.
    for (const auto& save :
         {std::function<void()>([&] { to << 1; }), std::function<void()>([&] { xo << nv("a", 1); })}) {
        try {
            save();
            ADD_FAILURE() << "no exception";
        } catch (const archive_exception& e) {
            EXPECT_EQ(archive_exception::output_stream_error, e.code);
        }
    }
}

TEST(WideXmlOutput, TagNamesAreChecked) {
    // An empty name, a blank and three markup characters. Written into a tag, each would give a
    // document that cannot be parsed.
    for (const char* name : {"", "a b", "a<b", "a\"b", "a&b"}) {
        SCOPED_TRACE(name);
        std::wostringstream os;
        xml_woarchive oa(os);
        try {
            oa << nv(name, 1);
            ADD_FAILURE() << "no exception";
        } catch (const xml_archive_exception& e) {
            EXPECT_STREQ("Invalid XML tag name", e.what());
        }
    }
    // Bytes of 128 and above pass the check, but must still be UTF-8.
    std::wostringstream os;
    xml_woarchive oa(os);
    try {
        // In UTF-8 the byte e9 starts a three-byte sequence, and here the string ends after it.
        // The name passes the tag check and then fails when it is decoded.
        oa << nv("caf\xe9", 1);
        ADD_FAILURE() << "no exception";
    } catch (const dataflow_exception& e) {
        EXPECT_EQ(dataflow_exception::bad_character_conversion, e.code);
    }
}

TEST(WideXmlOutput, NarrowTextThatIsNotUtf8IsRefused) {
    // In order: a byte that UTF-8 does not use, a lead byte at the end of the string, a lead byte
    // followed by an ordinary character, and a continuation byte without a lead.
    const char* bad[] = {"\xff", "ab\xc3", "\xc3(", "\x80"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        std::wostringstream os;
        try {
            // The archive is inside the try block, so it is destroyed while the exception is on
            // its way out. Its destructor must not throw then, or the program would terminate.
            xml_woarchive oa(os);
            oa << nv("s", std::string(text));
            ADD_FAILURE() << "no exception";
        } catch (const dataflow_exception& e) {
            EXPECT_EQ(dataflow_exception::bad_character_conversion, e.code);
        }
    }
}

TEST(WideXmlOutput, FileIsUtf8) {
    const std::string path = temporary_path();
    {
        // As in the text file test, the block ends before the bytes are read, so the trailer is
        // written and the file is closed.
        std::wofstream os(path);
        xml_woarchive oa(os);
        oa << nv("s", std::string("\xc3\xa9")) << nv("w", std::wstring(L"\U0001F600"));
    }
    const std::string bytes = file_bytes(path);
    // An independent parser reads the file as the UTF-8 document it says it is.
    if (std::system("xmllint --version >/dev/null 2>&1") == 0) {
        // --noout makes xmllint parse without printing, and the status 0 means the document is
        // well formed. Without the tool this step is left out and the byte checks still run.
        EXPECT_EQ(0, std::system(("xmllint --noout " + path).c_str()));
    }
    ::unlink(path.c_str());
    // The accented letter becomes c3 a9 and the emoji f0 9f 98 80, whether the value came from a
    // narrow or a wide string.
    EXPECT_NE(std::string::npos, bytes.find("<s>\xc3\xa9</s>\n<w>\xf0\x9f\x98\x80</w>\n</vantle_serialization>\n"))
        << bytes;
    EXPECT_EQ('\n', bytes.back());
    // With the check before it, this proves that the file ends in exactly one newline.
    EXPECT_NE('\n', bytes[bytes.size() - 2]);
}

TEST(WideXmlRoundTrip, NarrowAccentThroughAFile) {
    const std::string path = temporary_path();
    {
        std::wofstream os(path);
        xml_woarchive oa(os);
        oa << nv("s", std::string("\xc3\xa9"));
    }
    // One character in the document.
    {
        std::wifstream is(path);
        // The locale takes ownership of the new facet and deletes it with its last copy, so there
        // is no delete here. It must be imbued before the first read, or the bytes would go
        // through the default conversion.
        std::locale utf8(is.getloc(), new vantle::archive::detail::utf8_codecvt_facet);
        is.imbue(utf8);
        // The extra parentheses around the first argument keep this from being parsed as a
        // function declaration.
        std::wstring document((std::istreambuf_iterator<wchar_t>(is)), std::istreambuf_iterator<wchar_t>());
        EXPECT_NE(std::wstring::npos, document.find(L"<s>\u00e9</s>"));
    }
    std::string back;
    {
        std::wifstream is(path);
        // This stream is not imbued by the test, so the archive itself must bring the UTF-8
        // decoding.
        xml_wiarchive ia(is);
        ia >> make_nvp("s", back);
    }
    ::unlink(path.c_str());
    EXPECT_EQ("\xc3\xa9", back);
}

TEST(WideXmlInput, NamesAndReferences) {
    struct Case {
        const char* name;
        std::wstring body;
        std::wstring expected;
    };
    // 233 is 0xE9, the accented e. 0x1F600 does not fit in 16 bits, so a reader that narrowed
    // references would return another character. The last case has the first and the last code
    // point above 0xFFFF.
    const Case cases[] = {
        {"entities", L"<s>&lt;&amp;&gt;&quot;&apos;</s>", L"<&>\"'"},
        {"character references keep their full number", L"<s>&#233;&#x1F600;</s>", L"\u00e9\U0001F600"},
        {"raw characters above 0xFFFF", L"<s>\U00010000\U0010FFFF</s>", L"\U00010000\U0010FFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The document is put together by hand, because the writer would not produce numeric
        // references for these characters.
        std::wistringstream is(prologue + c.body + L"\n" + trailer);
        xml_wiarchive ia(is);
        std::wstring s;
        ia >> make_nvp("s", s);
        EXPECT_EQ(c.expected, s);
    }
}

// Pins a limit of the reader: the narrow name from the caller is compared byte by byte with the
// wide name in the tag. The name here is 5 bytes but 3 characters, so the two cannot match, and
// such names load just with skip_tag_checking.
TEST(WideXmlInput, EndTagCheckComparesBytesWithWideCharacters) {
    std::wostringstream os;
    {
        xml_woarchive oa(os);
        // The named value sits inside outer, so each reader below has to open outer itself before
        // it can reach the value.
        oa.save_start("outer");
        oa << nv("\xc3\xa9t\xc3\xa9", 1);
        oa.save_end("outer");
    }
    {
        std::wistringstream is(os.str());
        xml_wiarchive ia(is);
        int v = 0;
        ia.load_start("outer");
        try {
            ia >> make_nvp("\xc3\xa9t\xc3\xa9", v);
            ADD_FAILURE() << "no exception";
        } catch (const xml_archive_exception& e) {
            // The message carries the name as the caller passed it, in UTF-8 bytes, not the wide
            // name read from the tag.
            EXPECT_STREQ("XML start/end tag mismatch - \xc3\xa9t\xc3\xa9", e.what());
        }
    }
    std::wistringstream is(os.str());
    // The same text loads once the comparison is turned off, which shows that the document is
    // sound and the names alone caused the error.
    xml_wiarchive ia(is, vantle::archive::skip_tag_checking);
    int v = 0;
    ia.load_start("outer");
    ia >> make_nvp("\xc3\xa9t\xc3\xa9", v);
    ia.load_end("outer");
    EXPECT_EQ(1, v);
}

TEST(WideXmlInput, Faults) {
    struct Case {
        const char* name;
        std::wstring document;
        // Selects which of the two catch clauses is right for the case. The code is compared for
        // kind 0; for kind 1 the message is checked instead.
        int kind;  // 0 archive_exception, 1 xml_archive_exception
        int code;
    };
    // The document type is called x, yet both signature cases get as far as the signature check,
    // so the reader does not insist on that name.
    const std::wstring decl = L"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<!DOCTYPE x>\n";
    const Case cases[] = {
        {"wrong signature", decl + L"<vantle_serialization signature=\"serialization::archivX\" version=\"20\">\n", 0,
         archive_exception::invalid_signature},
        {"signature with a non-ASCII letter",
         decl + L"<vantle_serialization signature=\"serialization::archiv\u00e9\" version=\"20\">\n", 0,
         archive_exception::invalid_signature},
        {"not a document", L"hello>", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wistringstream is(c.document);
        try {
            // The header is parsed in the constructor, as in the text reader, so a bad document is
            // refused before a value can be requested.
            xml_wiarchive ia(is);
            ADD_FAILURE() << "no exception";
        } catch (const xml_archive_exception& e) {
            EXPECT_EQ(1, c.kind);
            EXPECT_STREQ("unrecognized XML syntax", e.what());
        } catch (const archive_exception& e) {
            EXPECT_EQ(0, c.kind);
            EXPECT_EQ(c.code, e.code);
        }
    }
}

// The limit on a class name is 127, counted in UTF-8 bytes. Both keys here come to 128, while the
// key of long_named has 127 and loads in ExportedClassesWithNonAsciiKeys.
TEST(WideXmlInput, ClassNameLengthRule) {
    struct Case {
        const char* name;
        std::wstring key;
    };
    // 128 letters of one byte and 64 letters of two bytes both give 128. A limit counted in
    // characters would let the second one through.
    const Case cases[] = {
        {"128 characters", std::wstring(128, L'a')},
        {"64 characters, 128 bytes of UTF-8", std::wstring(64, L'\u00e9')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither key belongs to an exported class, so the document is written by hand. The error
        // expected is the one for length, not one for an unknown class.
        std::wistringstream is(prologue + L"<p class_id=\"0\" class_name=\"" + c.key +
                               L"\" tracking_level=\"1\" version=\"0\" object_id=\"_0\">\n\t<m>7</m>\n</p>\n" +
                               trailer);
        xml_wiarchive ia(is);
        derived_seven* p = nullptr;
        try {
            ia >> make_nvp("p", p);
            ADD_FAILURE() << "no exception";
        } catch (const archive_exception& e) {
            EXPECT_EQ(archive_exception::class_name_too_long, e.code);
        }
        // The exception comes before an object is created, so the caller's pointer is unchanged
        // and there is nothing to free.
        EXPECT_EQ(nullptr, p);
    }
}

TEST(WideXmlInput, BuffersAreNeverOverrun) {
    std::wostringstream os;
    {
        xml_woarchive oa(os);
        oa << nv("a", std::string("\xc3\xa9\xc3\xa9")) << nv("b", std::string("\xc3\xa9"))
           << nv("c", std::wstring(L"xyz"));
    }
    std::wistringstream is(os.str());
    xml_wiarchive ia(is);
    // The size of a narrow buffer counts bytes after conversion to UTF-8. Element a has 2
    // characters but 4 bytes, and its terminator makes 5, which is too many. Element b needs 3 and
    // fits.
    char four[4];
    ia.load_start("a");
    EXPECT_THROW(ia.load(four, sizeof(four)), archive_exception);
    // The reader can go on after the refused string: closing a here puts it in place for b.
    ia.load_end("a");
    ia.load_start("b");
    ia.load(four, sizeof(four));
    ia.load_end("b");
    EXPECT_STREQ("\xc3\xa9", four);
    // "xyz" needs 4 wide characters with the terminator, so 3 is one too few.
    wchar_t wide[3];
    ia.load_start("c");
    EXPECT_THROW(ia.load(wide, 3), archive_exception);
}

// ---- the XML 1.0 character classes -----------------------------------------

TEST(WideXmlCharacterClasses, FromTheXmlTables) {
    using set = vantle::archive::detail::xml_char_set<wchar_t>;
    // name_start is true for letters and the underscore. name_char adds digits, combining
    // characters, extenders and the hyphen, so each row with name_start also has name_char.
    struct Case {
        wchar_t c;
        bool letter, digit, combining, extender, name_start, name_char;
    };
    // Several rows sit on the edges of ranges, where an error in a table shows first: 0131 is in
    // and 0132 is out, 9fa5 is in and 9fa6 is out. The last row lies above 0xFFFF, where a lookup
    // cut to 16 bits would give the answer for another character.
    const Case cases[] = {
        {L'A', true, false, false, false, true, true},
        {L'z', true, false, false, false, true, true},
        {L'_', false, false, false, false, true, true},
        {L'-', false, false, false, false, false, true},
        {L'7', false, true, false, false, false, true},
        {L'\u00e9', true, false, false, false, true, true},
        {L'\u00d7', false, false, false, false, false, false},  // multiplication sign
        {L'\u00b7', false, false, false, true, false, true},    // middle dot
        {L'\u0131', true, false, false, false, true, true},     // the last of a range
        {L'\u0132', false, false, false, false, false, false},  // just past it
        {L'\u0300', false, false, true, false, false, true},    // combining grave
        {L'\u0660', false, true, false, false, false, true},    // Arabic-Indic zero
        {L'\u3007', true, false, false, false, true, true},     // ideographic zero
        {L'\u4e00', true, false, false, false, true, true},
        {L'\u9fa5', true, false, false, false, true, true},
        {L'\u9fa6', false, false, false, false, false, false},
        {L'\uac00', true, false, false, false, true, true},  // Hangul
        {L'\ud7a3', true, false, false, false, true, true},
        {L'\u3005', false, false, false, true, false, true},
        {L'\u00aa', false, false, false, false, false, false},  // a letter to iswalpha, not to XML 1.0
        {L'\U00010000', false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // Traced as a number, because a narrow stream does not print a wchar_t as a character.
        SCOPED_TRACE(static_cast<unsigned long>(c.c));
        EXPECT_EQ(c.letter, set::is_letter(c.c));
        EXPECT_EQ(c.digit, set::is_digit(c.c));
        EXPECT_EQ(c.combining, set::is_combining(c.c));
        EXPECT_EQ(c.extender, set::is_extender(c.c));
        EXPECT_EQ(c.name_start, set::is_name_start(c.c));
        EXPECT_EQ(c.name_char, set::is_name_char(c.c));
    }
    EXPECT_TRUE(set::is_char(L'\t'));
    EXPECT_FALSE(set::is_char(static_cast<wchar_t>(0x1)));
    EXPECT_FALSE(set::is_char(static_cast<wchar_t>(0xD800)));
    EXPECT_FALSE(set::is_char(static_cast<wchar_t>(0xFFFE)));
    EXPECT_TRUE(set::is_char(static_cast<wchar_t>(0x10FFFF)));
    EXPECT_FALSE(set::is_char(static_cast<wchar_t>(0x110000)));
}

// ---- round trips through all wide archives ---------------------------------

struct wide_text {
    using oarchive = text_woarchive;
    using iarchive = text_wiarchive;
};
// Pairs a writer with the reader that understands it. The fixture takes both types from one
// parameter, so a mismatched pair cannot be tested by mistake.
struct wide_xml {
    using oarchive = xml_woarchive;
    using iarchive = xml_wiarchive;
};

template <class Kind>
class WideRoundTrip : public ::testing::Test {
protected:
    // Saves into a string stream, then loads from the same stream. Both arguments are called with
    // the archive by reference, and the tests pass generic lambdas so that one body fits the text
    // and the XML archive.
    template <class Save, class Load>
    void round_trip(Save save, Load load) {
        std::wstringstream ss;
        {
            // The writer is destroyed before the reader is made, so the reader sees a finished
            // document with its trailer.
            typename Kind::oarchive oa(ss);
            save(oa);
        }
        // The reader lives until load has returned. Anything that needs it, such as
        // delete_created_pointers, must therefore be called inside load.
        typename Kind::iarchive ia(ss);
        load(ia);
    }
};

using kinds = ::testing::Types<wide_text, wide_xml>;
// Each typed test below runs once for the text pair and once for the XML pair.
TYPED_TEST_SUITE(WideRoundTrip, kinds);

// Both values are smaller in size than the smallest normal long double. The C conversion functions
// may report a range error for such numbers, and a reader that took that for a failure would
// reject valid input.
TYPED_TEST(WideRoundTrip, LongDoubleSubnormals) {
    for (long double v : {std::numeric_limits<long double>::denorm_min(),
                          -std::numeric_limits<long double>::min() / 7}) {
        long double back = 0;
        // The call needs this-> because the fixture is a template base class, and its members are
        // not found by plain name. The cast makes the saved value const, as nv does.
        this->round_trip([&](auto& oa) { oa << make_nvp("v", static_cast<const long double&>(v)); },
                         [&](auto& ia) { ia >> make_nvp("v", back); });
        // Exact equality, so the writer must print enough digits to restore every bit.
        EXPECT_EQ(back, v);
    }
}

TYPED_TEST(WideRoundTrip, Primitives) {
    // Mostly the limits of each type, where a wrong intermediate type or a lost sign shows. The
    // signed and unsigned char values are also outside ASCII, so they must travel as numbers and
    // not as characters.
    primitives p;
    p.flag = true;
    p.c = 'A';
    p.sc = -128;
    p.uc = 255;
    p.wc = L'\U0010FFFF';
    p.s = -32768;
    p.us = 65535;
    p.i = std::numeric_limits<int>::min();
    p.u = std::numeric_limits<unsigned>::max();
    p.l = std::numeric_limits<long>::min();
    p.ul = std::numeric_limits<unsigned long>::max();
    p.ll = std::numeric_limits<long long>::min();
    p.ull = std::numeric_limits<unsigned long long>::max();
    // One third has no exact binary form, and the result is compared with ==, so too few printed
    // digits would fail.
    p.f = 1.0f / 3.0f;
    p.d = -1e300;
    p.ld = std::numeric_limits<long double>::max();
    p.hue = colour::green;
    // Markup characters, both kinds of quote, a newline and a tab test the escaping in XML. In the
    // text archive the stored length has to carry the same string through its blanks.
    p.text = "<with> \"all\" & 'specials'\n\tand blanks \xc3\xa9";
    p.wide = L"wide \u00e9 & \U0001F600 \U0010FFFF";
    primitives r;
    this->round_trip([&](auto& oa) { oa << make_nvp("p", static_cast<const primitives&>(p)); },
                     [&](auto& ia) { ia >> make_nvp("p", r); });
    EXPECT_EQ(p.flag, r.flag);
    EXPECT_EQ(p.c, r.c);
    EXPECT_EQ(p.sc, r.sc);
    EXPECT_EQ(p.uc, r.uc);
    EXPECT_EQ(p.wc, r.wc);
    EXPECT_EQ(p.s, r.s);
    EXPECT_EQ(p.us, r.us);
    EXPECT_EQ(p.i, r.i);
    EXPECT_EQ(p.u, r.u);
    EXPECT_EQ(p.l, r.l);
    EXPECT_EQ(p.ul, r.ul);
    EXPECT_EQ(p.ll, r.ll);
    EXPECT_EQ(p.ull, r.ull);
    EXPECT_EQ(p.f, r.f);
    EXPECT_EQ(p.d, r.d);
    EXPECT_EQ(p.ld, r.ld);
    EXPECT_EQ(p.hue, r.hue);
    EXPECT_EQ(p.text, r.text);
    EXPECT_EQ(p.wide, r.wide);
}

TYPED_TEST(WideRoundTrip, StandardTypes) {
    everything e;
    e.ints = {1, -2, 3, std::numeric_limits<int>::min()};
    // An empty string and a single blank are the ones a reader that skips white space would lose.
    e.strings = {"", " ", "x<y", "\xc3\xa9"};
    e.wide_strings = {L"", L"\u00e9", L"\U0001F600"};
    e.fixed = {{1, -1, 32767}};
    // The other three elements stay 0, so an array that is read short or shifted misses the 9 in
    // last place.
    e.c_array[3] = 9;
    e.doubles = {0.1, -0.0, 1e-300};
    e.ordered = {{"a", 1}, {"b&c", 2}};
    e.keys = {3, 1, 2};
    e.pair = {7, "seven"};
    e.present = 4;
    auto c = std::make_unique<circle>();
    c->id = 8;
    c->r = 2.5;
    // Moves the circle into a pointer to its base, which leaves c null. From here the archive sees
    // a shape and must find the real class itself.
    e.owned = std::move(c);
    everything r;
    // The target starts with a value, so the check below proves that loading an empty optional
    // clears it.
    r.absent = "not for long";
    this->round_trip([&](auto& oa) { oa << make_nvp("e", static_cast<const everything&>(e)); },
                     [&](auto& ia) { ia >> make_nvp("e", r); });
    EXPECT_EQ(e.ints, r.ints);
    EXPECT_EQ(e.strings, r.strings);
    EXPECT_EQ(e.wide_strings, r.wide_strings);
    EXPECT_EQ(e.fixed, r.fixed);
    EXPECT_EQ(9, r.c_array[3]);
    EXPECT_EQ(e.doubles, r.doubles);
    EXPECT_EQ(e.ordered, r.ordered);
    EXPECT_EQ(e.keys, r.keys);
    EXPECT_EQ(e.pair, r.pair);
    EXPECT_EQ(e.present, r.present);
    EXPECT_FALSE(r.absent.has_value());
    auto* rc = dynamic_cast<circle*>(r.owned.get());
    // Fatal, because the next lines dereference rc. It fails if the object came back as a plain
    // shape.
    ASSERT_NE(nullptr, rc);
    EXPECT_EQ(8, rc->id);
    EXPECT_EQ(2.5, rc->r);
}

// Object tracking is what makes this end: an object already written is saved as a reference.
// Without it, following next from a to b and back would not stop.
TYPED_TEST(WideRoundTrip, GraphWithCyclesAndSelfPointers) {
    node a, b;
    a.value = 1;
    b.value = 2;
    a.next = &b;
    b.next = &a;
    a.self = &a;
    b.self = &b;
    const node* pa = &a;
    node* ra = nullptr;
    this->round_trip([&](auto& oa) { oa << make_nvp("a", pa); },
                     [&](auto& ia) {
                         ia >> make_nvp("a", ra);
                         // Inside a lambda a fatal assertion leaves the lambda, not the test. That
                         // is enough here, since all uses of the loaded nodes are in this body.
                         ASSERT_NE(nullptr, ra);
                         node* rb = ra->next;
                         ASSERT_NE(nullptr, rb);
                         EXPECT_EQ(1, ra->value);
                         EXPECT_EQ(2, rb->value);
                         // Compares addresses, not contents: the cycle must close on the same node
                         // and not on a copy of it.
                         EXPECT_EQ(ra, rb->next);
                         EXPECT_EQ(ra, ra->self);
                         EXPECT_EQ(rb, rb->self);
                         // The reader allocated the nodes and nothing else owns them, so they are
                         // released here, after the last check. ra and rb dangle from this point
                         // and are not used again.
                         ia.delete_created_pointers();
                     });
}

TYPED_TEST(WideRoundTrip, SharedAndPolymorphicPointers) {
    auto shared_circle = std::make_shared<circle>();
    shared_circle->id = 1;
    shared_circle->r = 0.5;
    auto outer = std::make_shared<square>();
    outer->id = 2;
    outer->label = "outer & <inner> \xc3\xa9";
    outer->inner = shared_circle;
    // The circle is reached three ways: by a, by c and by the inner pointer of b. d stays null.
    std::shared_ptr<shape> a = shared_circle, b = outer, c = shared_circle, d;
    // rd starts out non-null, so loading the null d has to reset it.
    std::shared_ptr<shape> ra, rb, rc, rd = outer;
    this->round_trip(
        [&](auto& oa) {
            oa << VANTLE_SERIALIZATION_NVP(a) << VANTLE_SERIALIZATION_NVP(b) << VANTLE_SERIALIZATION_NVP(c)
               << VANTLE_SERIALIZATION_NVP(d);
        },
        [&](auto& ia) { ia >> make_nvp("a", ra) >> make_nvp("b", rb) >> make_nvp("c", rc) >> make_nvp("d", rd); });
    auto* lc = dynamic_cast<circle*>(ra.get());
    auto* ls = dynamic_cast<square*>(rb.get());
    ASSERT_NE(nullptr, lc);
    ASSERT_NE(nullptr, ls);
    EXPECT_EQ(1, lc->id);
    EXPECT_EQ(0.5, lc->r);
    EXPECT_EQ(2, ls->id);
    EXPECT_EQ("outer & <inner> \xc3\xa9", ls->label);
    // The saved pointers shared one circle, and the loaded ones must share one as well. Two equal
    // copies would fail here.
    EXPECT_EQ(ra, rc);
    EXPECT_EQ(ra, ls->inner);
    EXPECT_EQ(nullptr, rd);
    // The owners are ra, rc and the inner pointer of the square. The reader is gone by now, so a
    // higher count would mean a leaked reference, and a lower one separate ownership of the same
    // object.
    EXPECT_EQ(3, ra.use_count());
}

TYPED_TEST(WideRoundTrip, ExportedClassesWithNonAsciiKeys) {
    const accented x;
    // Its key of 127 bytes is the longest accepted, so this checks the good side of the limit that
    // ClassNameLengthRule checks from the other.
    const long_named y;
    const accented* px = &x;
    const long_named* py = &y;
    accented* rx = nullptr;
    long_named* ry = nullptr;
    this->round_trip([&](auto& oa) { oa << make_nvp("x", px) << make_nvp("y", py); },
                     [&](auto& ia) {
                         // The keys in the archive select the classes to create, so both must
                         // survive the way from UTF-8 to wide characters and back without a
                         // change.
                         ia >> make_nvp("x", rx) >> make_nvp("y", ry);
                         ASSERT_NE(nullptr, rx);
                         ASSERT_NE(nullptr, ry);
                         EXPECT_EQ(3, rx->v);
                         EXPECT_EQ(4, ry->v);
                         ia.delete_created_pointers();
                     });
}

TYPED_TEST(WideRoundTrip, ClassVersionsAndBinaryBlocks) {
    versioned v;
    v.a = 1;
    v.b = 2;
    versioned rv;
    // 1, 2 and 3 bytes cover the three kinds of base64 padding. 57 bytes fill one line of 76
    // characters, 58 start a second line, and 200 make three full lines and a rest of 29 bytes.
    for (std::size_t count : {0u, 1u, 2u, 3u, 57u, 58u, 200u}) {
        SCOPED_TRACE(count);
        std::vector<unsigned char> bytes(count), back(count);
        for (std::size_t i = 0; i < count; ++i) {
            // 37 is odd, so the values modulo 256 do not repeat within 200 bytes. A swapped, lost
            // or doubled group therefore changes the result.
            bytes[i] = static_cast<unsigned char>(i * 37 + 11);
        }
        int after = 0;
        this->round_trip(
            [&](auto& oa) {
                oa << make_nvp("v", static_cast<const versioned&>(v));
                oa.save_start("block");
                oa.save_binary(bytes.data(), count);
                oa.save_end("block");
                // A value right after the block shows whether the reader stopped at the correct
                // place, also when the block is empty.
                oa << nv("after", 42);
            },
            [&](auto& ia) {
                ia >> make_nvp("v", rv);
                ia.load_start("block");
                // The block does not store its length, so the reader must ask for the same count
                // that was written.
                ia.load_binary(back.data(), count);
                ia.load_end("block");
                ia >> make_nvp("after", after);
            });
        EXPECT_EQ(bytes, back);
        EXPECT_EQ(42, after);
        // The 2 is the version registered for the class near the top. It also makes serialize read
        // b, which the next line checks.
        EXPECT_EQ(2u, rv.loaded_version);
        EXPECT_EQ(2, rv.b);
    }
}

// ---- the boundary between the two libraries --------------------------------

std::set<std::string> dynamic_symbols(const std::string& library) {
    // Stays empty if nm cannot be started or fails on the library. The caller asserts that the set
    // is not empty, so that case does not pass unnoticed.
    std::set<std::string> symbols;
    // -D lists the dynamic symbols, which other libraries can bind to, and --defined-only leaves
    // out those that the library merely imports.
    const std::string command = "nm -D --defined-only " + library + " 2>/dev/null";
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof(line), pipe) != nullptr) {
            std::string text(line);
            // fgets keeps the newline, which would otherwise become part of the name.
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
                text.pop_back();
            }
            // The name is the last field, after the address and the type letter. A line without a
            // space holds no such entry and is passed over.
            const std::size_t name = text.rfind(' ');
            if (name != std::string::npos) {
                symbols.insert(text.substr(name + 1));
            }
        }
        ::pclose(pipe);
    }
    return symbols;
}

// If both libraries exported one symbol, the dynamic linker would normally bind all users to the
// first definition it finds, and which one that is would depend on load order. nm lists weak
// symbols too, so a template instance or inline function visible in both also fails.
TEST(WideLibrary, ExportsNothingTheNarrowLibraryExports) {
    if (std::system("nm --version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "nm not found (Debian package binutils)";
    }
    const auto wide = dynamic_symbols(VANTLE_WSERIALIZATION_SO);
    const auto narrow = dynamic_symbols(VANTLE_SERIALIZATION_SO);
    // Two empty sets would have nothing in common and the test would pass without checking
    // anything.
    ASSERT_FALSE(wide.empty());
    ASSERT_FALSE(narrow.empty());
    // Names that the linker and the startup code put into shared libraries in general, so finding
    // them in both is no clash.
    const std::set<std::string> ignored = {"_init", "_fini", "__bss_start", "_edata", "_end"};
    for (const auto& symbol : wide) {
        // rfind with position 0 looks at the start of the string alone, which makes it a prefix
        // test. Sanitizer builds add these symbols to each library they instrument.
        if (ignored.count(symbol) != 0 || symbol.rfind("__asan", 0) == 0 || symbol.rfind("__ubsan", 0) == 0 ||
            symbol.rfind("__odr_asan", 0) == 0 || symbol.rfind("__sancov", 0) == 0 || symbol.rfind("__tsan", 0) == 0) {
            continue;
        }
        EXPECT_EQ(0u, narrow.count(symbol)) << symbol;
    }
}

}  // namespace
