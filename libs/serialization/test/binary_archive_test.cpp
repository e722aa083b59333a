// The binary archive end to end: the header byte for byte, its checks,
// archives of older library versions built by hand, round trips of object
// graphs, and hostile or truncated inputs.
#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/binary_iarchive.hpp>
#include <vantle/archive/binary_oarchive.hpp>
#include <vantle/serialization.hpp>
#include <vantle/serialization/detail/array_optimization.hpp>
#include <vantle/serialization/export.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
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
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace binary_test {

// The virtual destructor makes the hierarchy polymorphic, which the tests depend on twice: circles
// and squares are deleted through shape pointers, and dynamic_cast checks which type a load
// created.
struct shape {
    virtual ~shape() = default;
    int id = 0;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& id;
    }
};

struct circle : shape {
    double r = 0;
    template <class A>
    void serialize(A& ar, unsigned) {
        // The base part goes first, so a circle is stored as id and then r. The same expression
        // runs for saving and loading, which keeps the two orders identical.
        ar& vantle::serialization::base_object<shape>(*this) & r;
    }
};

struct square : shape {
    std::string label;
    // A pointer to the base inside a derived class lets one polymorphic object hold another, so a
    // load can meet a shared object first at this depth and again at the top level.
    std::shared_ptr<shape> inner;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& vantle::serialization::base_object<shape>(*this) & label& inner;
    }
};

// Exported below under a name that differs from its C++ name and with class version 1. The
// expected bytes in the output test and in old_archive spell out both, along with the default
// member value 7, so a change here must be repeated there.
struct derived_seven {
    virtual ~derived_seven() = default;
    int member = 7;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& member;
    }
};

struct fragile {
    // Shared by all instances, and the constructor reads it. A test has to arm it after building
    // its own object and disarm it again before the next load that should succeed.
    static inline bool armed = false;
    int member = 0;
    fragile() {
        if (armed) {
            throw std::runtime_error("constructor failed");
        }
    }
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& member;
    }
};

// Registered below as track_always, so even a copy stored by value carries a tracking flag of true
// and an object id. That id is what lets a later pointer in the same archive refer to an element
// inside a container.
struct always_tracked {
    int member = 7;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& member;
    }
};

struct node {
    int value = 0;
    // Raw pointers own nothing here. Nodes created by a load must be freed by the caller, for
    // instance through delete_created_pointers.
    node* next = nullptr;
    node* self = nullptr;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& value& next& self;
    }
};

enum class colour { red = 1, green = 5 };

// Only ever saved by value, so it stays untracked.
struct versioned {
    int a = 0;
    int b = 0;
    // Starts at 99, a value no archive in these tests uses as a version, so finding 2 after a load
    // proves that serialize ran and was handed the stored class version.
    unsigned loaded_version = 99;
    template <class A>
    void serialize(A& ar, unsigned v) {
        ar& a;
        // Data of a class version below 2 holds no b, so reading it would consume bytes of the
        // next item. In that case b keeps its initial 0. The version declared below is 2, so a
        // save writes both members.
        if (v >= 2) {
            ar& b;
        }
        loaded_version = v;
    }
};

struct split {
    int stored = 0;
    // Never written to the archive. It is rebuilt from stored during load, so a correct value
    // after a round trip shows that load, and not a mirrored save, was called.
    int derived_on_load = 0;
    template <class A>
    void save(A& ar, unsigned) const {
        ar << stored;
    }
    template <class A>
    void load(A& ar, unsigned) {
        ar >> stored;
        derived_on_load = stored * 2;
    }
    // The class defines no serialize of its own. This macro connects the archive's call to save
    // when writing and to load when reading.
    VANTLE_SERIALIZATION_SPLIT_MEMBER()
};

struct everything {
    std::string text;
    std::wstring wide;
    std::vector<int> ints;
    std::vector<bool> bits;
    std::vector<std::string> strings;
    std::vector<double> reals;
    std::array<short, 3> fixed{};
    int c_array[4] = {};
    std::list<double> doubles;
    std::deque<char> chars;
    std::map<std::string, int> ordered;
    std::multimap<int, std::string> multi;
    std::set<int> keys;
    std::multiset<std::string> multikeys;
    std::unordered_map<int, std::vector<int>> hashed;
    std::unordered_set<std::string> hashed_keys;
    std::pair<int, std::string> pair;
    std::optional<int> present;
    std::optional<std::string> absent;
    colour hue = colour::red;
    bool flag = false;
    unsigned char byte = 0;
    signed char schar = 0;
    wchar_t wch = 0;
    char16_t c16 = 0;
    long long big = 0;
    unsigned long long ubig = 0;
    long l = 0;
    float f = 0;
    long double ld = 0;

    template <class A>
    void serialize(A& ar, unsigned) {
        // This order is the layout in the archive, and one function serves both directions. A
        // member added to the struct must be added here and also compared in the StandardTypes
        // test, or its loss would go unnoticed.
        ar& text& wide& ints& bits& strings& reals& fixed& c_array& doubles& chars& ordered& multi& keys& multikeys&
            hashed& hashed_keys& pair& present& absent& hue& flag& byte& schar& wch& c16& big& ubig& l& f& ld;
    }
};

// Counts its live instances, and destructions of objects that are not
// alive (double deletions).
struct counted {
    // Holds the address of every live instance: the constructor inserts it and the destructor
    // erases it. A destructor that finds its address already gone counts a bad deletion, while an
    // address left over after a test is a leak. Copying is deleted because a copied object would
    // otherwise skip the registration.
    static inline std::set<const counted*> alive;
    static inline int bad_deletions = 0;
    counted() { alive.insert(this); }
    counted(const counted&) = delete;
    virtual ~counted() {
        if (alive.erase(this) == 0) {
            ++bad_deletions;
        }
    }
    int value = 0;
    // The two pointers differ in ownership: what is loaded into owned is destroyed with this
    // object, what is loaded into borrowed is not. The cleanup after a failed load has to tell
    // these cases apart.
    std::unique_ptr<counted> owned;
    counted* borrowed = nullptr;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& value& owned& borrowed;
    }
};

}  // namespace binary_test

// These stand outside the namespaces and use qualified names. An exported class can be created
// from the name in an archive when it is loaded through a base pointer, as circle and square are
// through shape. The versions and the tracking level set here appear literally in the expected
// bytes further down.
VANTLE_CLASS_EXPORT(binary_test::circle)
VANTLE_CLASS_EXPORT(binary_test::square)
VANTLE_CLASS_EXPORT(binary_test::counted)
VANTLE_CLASS_EXPORT_GUID(binary_test::derived_seven, "binary_test::Derived")
VANTLE_CLASS_VERSION(binary_test::derived_seven, 1)
VANTLE_CLASS_TRACKING(binary_test::always_tracked, track_always)
VANTLE_CLASS_VERSION(binary_test::versioned, 2)

namespace {

using vantle::archive::archive_exception;
using vantle::archive::binary_iarchive;
using vantle::archive::binary_oarchive;
using namespace binary_test;

// Builds expected archive bytes from native values.
struct bytes {
    std::string s;
    template <class T>
    bytes& put(T v) {
        // Copies the object representation, so the argument's type fixes the width: put(7) adds
        // four bytes, put(true) one and put(std::int16_t(0)) two. Passing a plain int where the
        // format has a 16-bit field would therefore shift everything behind it.
        s.append(reinterpret_cast<const char*>(&v), sizeof v);
        return *this;
    }
    bytes& raw(const std::string& t) {
        s += t;
        return *this;
    }
    bytes& text(const std::string& t) {
        // The length goes in front as a std::size_t and no terminator follows. The 20 characters
        // of "binary_test::Derived" thus take 8 + 20 = 28 bytes.
        put(std::size_t(t.size()));
        return raw(t);
    }
};

// 22 characters, which is the 22 used in the size and offset calculations of the header tests.
const std::string signature = "serialization::archive";

// The header with the given version bytes in place of the version.
std::string header_with(const std::string& version_bytes) {
    bytes b;
    // Only the version field is left to the caller, because its width changed between library
    // versions: one byte for some, two for others. All the fields after it are taken from the
    // machine running the test, so they match what the reader expects.
    b.text(signature).raw(version_bytes);
    b.put<unsigned char>(sizeof(int)).put<unsigned char>(sizeof(long));
    b.put<unsigned char>(sizeof(float)).put<unsigned char>(sizeof(double));
    b.put(int(1));
    return b.s;
}

std::string header() {
    // Version 20 as a 16-bit value, which is the two bytes 14 00 on a little-endian machine.
    return header_with(bytes().put(std::uint16_t(20)).s);
}

template <class F>
std::string written(F f, unsigned flags = 0) {
    std::ostringstream os;
    {
        // The inner scope destroys the archive before the stream's contents are taken, so anything
        // its destructor still does to the stream is included.
        binary_oarchive oa(os, flags);
        f(oa);
    }
    return os.str();
}

template <class T>
T round_trip(const T& value) {
    std::stringstream ss;
    {
        binary_oarchive oa(ss);
        oa << value;
    }
    // Value-initialized, so T needs a default constructor, and members the load does not touch
    // keep their defaults instead of the saved values.
    T result{};
    binary_iarchive ia(ss);
    ia >> result;
    return result;
}

// The code of the archive exception a load raises, or -1.
int code_of(const std::string& archive, const std::function<void(binary_iarchive&)>& load,
            std::string* message = nullptr) {
    std::istringstream is(archive);
    try {
        // Constructed inside the try block because the constructor already reads and checks the
        // header, so header errors are reported the same way as errors from load. Exceptions of
        // other types pass through to the test, and message is written only when an
        // archive_exception was caught.
        binary_iarchive ia(is);
        load(ia);
    } catch (const archive_exception& e) {
        if (message != nullptr) {
            *message = e.what();
        }
        return e.code;
    }
    return -1;
}

TEST(BinaryArchiveHeader, IsExactlyTheDocumentedBytes) {
    const std::string h = header();
    // Size type, signature, two version bytes, four sizes, the int 1.
    ASSERT_EQ(sizeof(std::size_t) + 22 + 2 + 4 + sizeof(int), h.size());
    // 8 + 22 + 2 + 4 + 4 = 40. Unlike the assertion before it, this one also fixes the platform:
    // an 8-byte size type and a 4-byte int.
    EXPECT_EQ(40u, h.size());
    // The length 22 (0x16) as a little-endian 8-byte integer, low byte first.
    const unsigned char expected_start[8] = {0x16, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(h.data(), expected_start, 8));
    EXPECT_EQ(h, written([](binary_oarchive&) {}));

    // The same bytes through a bare stream buffer.
    std::stringbuf sb;
    { binary_oarchive oa(sb); }
    EXPECT_EQ(h, sb.str());

    // With skip_header an archive without items is empty, which allows other tests to compare the
    // bytes of single items without a header in front.
    EXPECT_EQ("", written([](binary_oarchive&) {}, vantle::archive::skip_header));
}

TEST(BinaryArchiveHeader, MismatchesAreReportedWithTheirItem) {
    // 8 + 22 + 2 = 32, so the sizes of int, long, float and double are at offsets 32 to 35 and the
    // int 1 starts at 36.
    const std::size_t sizes_at = sizeof(std::size_t) + 22 + 2;
    struct Case {
        std::size_t offset;
        unsigned char value;
        const char* message;
    };
    const Case cases[] = {
        {sizes_at + 0, 8, "incompatible native format - size of int"},
        {sizes_at + 1, 4, "incompatible native format - size of long"},
        {sizes_at + 2, 8, "incompatible native format - size of float"},
        {sizes_at + 3, 4, "incompatible native format - size of double"},
        {sizes_at + 4, 0, "incompatible native format - endian setting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::string h = header();
        // Changes one byte of an otherwise valid header, so the first check that can fail is the
        // one named in the case. Each replacement differs from the real size, for example 8 where
        // int has 4.
        h[c.offset] = static_cast<char>(c.value);
        if (c.offset == sizes_at + 4) {
            // The int 1 as a machine of the other byte order writes it.
            h[h.size() - 1] = 1;
        }
        std::string message;
        EXPECT_EQ(archive_exception::incompatible_native_format, code_of(h, [](binary_iarchive&) {}, &message));
        EXPECT_EQ(c.message, message);
    }
}

TEST(BinaryArchiveHeader, SignatureAndVersionChecks) {
    // The constructor performs the header checks, so the load step has nothing to do.
    auto nothing = [](binary_iarchive&) {};
    std::string wrong_signature = header();
    // Offset 8 + 21 = 29 is the last character of the signature. The length stays right, so only a
    // comparison that goes all the way to the end notices the change.
    wrong_signature[sizeof(std::size_t) + 21] = 'X';
    struct Case {
        const char* name;
        std::string archive;
        int code;
    };
    // The cases fall into three groups: complete fields with wrong contents, inputs that stop
    // inside or before a field, and version encodings. In "short length" the announced length, 21,
    // matches its text, and substr(30) appends the rest of a good header, so the signature is the
    // only thing wrong. The last case shows that the unchanged header passes.
    const Case cases[] = {
        {"wrong signature", wrong_signature, archive_exception::invalid_signature},
        {"short length", bytes().text("serialization::archiv").raw(header().substr(30)).s,
         archive_exception::invalid_signature},
        // Refused before anything is allocated for it.
        {"huge length", bytes().put(std::numeric_limits<std::size_t>::max()).raw(signature).s,
         archive_exception::invalid_signature},
        {"version 21", header_with(bytes().put(std::uint16_t(21)).s), archive_exception::unsupported_version},
        {"version 255", header_with("\xff"), archive_exception::unsupported_version},
        {"empty input", "", archive_exception::input_stream_error},
        {"length only", bytes().put(std::size_t(22)).s, archive_exception::input_stream_error},
        {"no version", bytes().text(signature).s, archive_exception::input_stream_error},
        {"half a version", bytes().text(signature).raw("\x14").s, archive_exception::input_stream_error},
        {"no sizes", bytes().text(signature).put(std::uint16_t(20)).s, archive_exception::input_stream_error},
        {"no byte order", header().substr(0, header().size() - 1), archive_exception::input_stream_error},
        // The byte after 07 is not consumed unless it is 0: here it is
        // read as the size of int.
        {"version 7 then 5", header_with("\x07\x05"), archive_exception::incompatible_native_format},
        {"header ok", header(), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.code, code_of(c.archive, nothing));
    }
}

TEST(BinaryArchiveHeader, VersionBytesOfOlderArchives) {
    struct Case {
        std::string version_bytes;
        unsigned version;
    };
    // Strings containing a zero byte are built with an explicit length, because a literal alone
    // would end at the zero. For the entry with a lone 07 the next byte is the size of int, 4, and
    // since that is not 0 it must stay in the stream.
    const Case cases[] = {
        {std::string("\x00", 1), 0},
        {"\x03", 3},
        {"\x05", 5},
        {std::string("\x06\x00", 2), 6},
        // Version 6 always took two bytes; the second is skipped whatever it is.
        {"\x06\x01", 6},
        {"\x07", 7},
        {std::string("\x07\x00", 2), 7},
        {std::string("\x08\x00", 2), 8},
        {std::string("\x14\x00", 2), 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // The extra byte 2a stands directly behind the header. Reading it back correctly shows
        // that the version field consumed exactly its own bytes; one too many or too few would
        // already upset the size checks or return another value here.
        std::istringstream is(header_with(c.version_bytes) + "\x2a");
        binary_iarchive ia(is);
        EXPECT_EQ(c.version, ia.get_library_version());
        unsigned char next = 0;
        ia >> next;
        EXPECT_EQ(0x2a, next);
    }
}

TEST(BinaryArchiveHeader, VersionIsStoredBeforeItIsRejected) {
    std::istringstream is(header_with(bytes().put(std::uint16_t(21)).s));
    // An object whose constructor throws cannot be asked for anything afterwards. The probe
    // therefore skips the header during construction and reads it later through init, so the
    // archive still exists when the exception has been caught.
    struct probe : binary_iarchive {
        explicit probe(std::istream& s) : binary_iarchive(s, vantle::archive::skip_header) {}
        void read_header() { init(0); }
    } ia(is);
    EXPECT_THROW(ia.read_header(), archive_exception);
    // The rejected version remains readable, so a caller can report which version it met.
    EXPECT_EQ(21, ia.get_library_version());
}

TEST(BinaryArchiveOutput, ItemsAndValuesHaveTheirFixedWidths) {
    struct Case {
        const char* name;
        std::function<void(binary_oarchive&)> save;
        std::string expected;
    };
    // Two wchar_t units where wchar_t has four bytes, as the expected count of 2 requires; with
    // 16-bit units the second character would need a surrogate pair.
    const std::wstring wide = L"A\U0001F600";
    // A class stored by value starts with its tracking flag and a 32-bit version, and a tracked
    // one adds a 32-bit object id before its members. So versioned() gives 0, version 2, then a
    // and b, while always_tracked() gives 1, version 0, object 0, then 7. A vector stores its
    // count, a 32-bit item version and then the bare elements.
    const Case cases[] = {
        {"bool", [](binary_oarchive& oa) { oa << true << false; }, "\x01" + std::string(1, '\0')},
        {"int and double", [](binary_oarchive& oa) { oa << -5 << 0.5; }, bytes().put(-5).put(0.5).s},
        {"string", [](binary_oarchive& oa) { oa << std::string("a b"); }, bytes().text("a b").s},
        {"text", [](binary_oarchive& oa) { oa.save("xyz"); }, bytes().text("xyz").s},
        {"empty string", [](binary_oarchive& oa) { oa << std::string(); }, bytes().put(std::size_t(0)).s},
        {"wide string", [&](binary_oarchive& oa) { oa << wide; },
         bytes().put(std::size_t(2)).put(wchar_t(L'A')).put(wchar_t(L'\U0001F600')).s},
        {"enum as int", [](binary_oarchive& oa) { oa << colour::green; }, bytes().put(int(5)).s},
        {"binary block", [](binary_oarchive& oa) { oa.save_binary("\x01\x02\x03", 3); }, "\x01\x02\x03"},
        {"empty binary block", [](binary_oarchive& oa) { oa.save_binary("x", 0); }, ""},
        {"untracked class", [](binary_oarchive& oa) { oa << versioned(); },
         bytes().put(false).put(std::uint32_t(2)).put(0).put(0).s},
        {"tracked class by value", [](binary_oarchive& oa) { oa << always_tracked(); },
         bytes().put(true).put(std::uint32_t(0)).put(std::uint32_t(0)).put(7).s},
        {"two pointers to one exported object",
         [](binary_oarchive& oa) {
             // The first pointer writes class id 0, the exported name, tracking flag, version 1,
             // object id 0 and the member: 2 + 28 + 1 + 4 + 4 + 4 = 43 bytes. The second finds
             // both class and object known and writes only the two ids, 6 bytes.
             derived_seven d;
             const derived_seven* p = &d;
             oa << p << p;
         },
         bytes()
             .put(std::int16_t(0))
             .text("binary_test::Derived")
             .put(true)
             .put(std::uint32_t(1))
             .put(std::uint32_t(0))
             .put(7)
             .put(std::int16_t(0))
             .put(std::uint32_t(0))
             .s},
        {"null pointer",
         [](binary_oarchive& oa) {
             // A null pointer is complete after the class id -1. No class name or object id
             // follows, so this works although node is not exported.
             const node* p = nullptr;
             oa << p;
         },
         bytes().put(std::int16_t(-1)).s},
        {"vector of ints", [](binary_oarchive& oa) { oa << std::vector<int>{1, 2}; },
         bytes().put(std::size_t(2)).put(std::uint32_t(0)).put(1).put(2).s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, written(c.save, vantle::archive::skip_header));
    }
}

TEST(BinaryArchiveOutput, LongDoublePaddingIsZero) {
    // Storage full of garbage, then a value written over it.
    union {
        long double value;
        unsigned char raw[sizeof(long double)];
    } u;
    // Assigning a long double need not overwrite its padding; on x86-64 the value takes 10 of the
    // 16 bytes. The fill pattern therefore stays behind the value and would appear in the output
    // if the archive copied the storage as it is.
    std::memset(u.raw, 0xAB, sizeof u.raw);
    u.value = 1.5L;
    long double many[3];
    std::memset(many, 0xCD, sizeof many);
    many[0] = -2.0L;
    many[1] = 3.0L;
    many[2] = std::numeric_limits<long double>::infinity();
    const std::string single = written([&](binary_oarchive& oa) { oa << u.value; }, vantle::archive::skip_header);
    // The block path is tested separately from the single value, since save_array could otherwise
    // copy the whole array, padding included, in one step.
    const std::string block =
        written([&](binary_oarchive& oa) { oa.save_array(many, 3); }, vantle::archive::skip_header);
    ASSERT_EQ(sizeof(long double), single.size());
    ASSERT_EQ(3 * sizeof(long double), block.size());
    const std::size_t value_bytes = vantle::archive::detail::long_double_value_bytes;
    // Covers only the bytes behind the value. Where long double has no padding the loop does not
    // run, and the value comparison below is what remains.
    for (std::size_t i = value_bytes; i < sizeof(long double); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ('\0', single[i]);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ('\0', block[k * sizeof(long double) + i]);
        }
    }
    EXPECT_EQ(0, std::memcmp(single.data(), &u.value, value_bytes));

    std::istringstream is(block);
    binary_iarchive ia(is, vantle::archive::skip_header);
    long double back[3] = {};
    // Reading the cleaned block back shows that zeroing the padding did not damage the values.
    ia.load_array(back, 3);
    EXPECT_EQ(-2.0L, back[0]);
    EXPECT_EQ(3.0L, back[1]);
    EXPECT_EQ(many[2], back[2]);
}

// Vectors and arrays of numbers reach the archive as one block.
static_assert(vantle::serialization::detail::has_array_optimization<binary_oarchive>::value, "block saves");
static_assert(vantle::serialization::detail::has_array_optimization<binary_iarchive>::value, "block loads");

TEST(BinaryArchiveOutput, ArraysAreOneBlockOfTheSameBytes) {
    const int ints[5] = {1, -2, 3, std::numeric_limits<int>::max(), 0};
    const double reals[2] = {0.25, -1e300};
    const bool flags[3] = {true, false, true};
    const std::string as_block = written(
        [&](binary_oarchive& oa) {
            oa.save_array(ints, 5);
            oa.save_array(reals, 2);
            oa.save_array(flags, 3);
            // A count of zero must add no bytes; otherwise the comparison with the
            // element-by-element output, which has nothing at this place, would fail.
            oa.save_array(ints, 0);
        },
        vantle::archive::skip_header);
    const std::string one_by_one = written(
        [&](binary_oarchive& oa) {
            for (int i : ints) {
                oa << i;
            }
            for (double d : reals) {
                oa << d;
            }
            for (bool b : flags) {
                oa << b;
            }
        },
        vantle::archive::skip_header);
    // Equal bytes mean that a block carries no count or marker of its own, so data saved as a
    // block can be read element by element and the other way round.
    EXPECT_EQ(one_by_one, as_block);

    std::istringstream is(as_block);
    binary_iarchive ia(is, vantle::archive::skip_header);
    int ib[5] = {};
    double rb[2] = {};
    bool fb[3] = {};
    ia.load_array(ib, 5);
    ia.load_array(rb, 2);
    ia.load_array(fb, 3);
    // Compared as bytes, which is stricter than comparing values and enough here because int and
    // double have no padding.
    EXPECT_EQ(0, std::memcmp(ints, ib, sizeof ib));
    EXPECT_EQ(0, std::memcmp(reals, rb, sizeof rb));
    EXPECT_TRUE(fb[0] && !fb[1] && fb[2]);
}

// Bytes other than 0 and 1 where a bool or a tracking flag is stored read
// as true, never as an invalid bool.
TEST(BinaryArchiveInput, BoolBytesOtherThanZeroAndOne) {
    {
        // Explicit lengths keep the leading zero bytes. The first four bytes are read one at a
        // time and the last three through load_array, so both paths must normalize.
        std::istringstream is(std::string("\x00\x01\x02\xff", 4) + std::string("\x00\x7f\x80", 3));
        binary_iarchive ia(is, vantle::archive::skip_header);
        bool single[4];
        for (bool& b : single) {
            ia >> b;
        }
        bool block[3];
        ia.load_array(block, 3);
        // The expected result for 00 01 02 ff and 00 7f 80. Comparing numbers instead of truth
        // values demands that 02 and ff have really become 1.
        const unsigned char as_bytes[7] = {0, 1, 1, 1, 0, 1, 1};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(as_bytes[i], static_cast<unsigned char>(single[i])) << i;
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(as_bytes[4 + i], static_cast<unsigned char>(block[i])) << i;
        }
    }
    {
        // An always-tracked object whose tracking byte is 2: read as
        // tracked, so the object id follows.
        const std::string archive = bytes().put<unsigned char>(2).put(std::uint32_t(0)).put(std::uint32_t(0)).put(9).s;
        // If the flag 2 were taken as untracked, no object id would be read and the id 0 would end
        // up in member. Only the tracked reading reaches the 9.
        std::istringstream is(archive);
        binary_iarchive ia(is, vantle::archive::skip_header);
        always_tracked t;
        ia >> t;
        EXPECT_EQ(9, t.member);
    }
}

TEST(BinaryArchiveRoundTrip, StandardTypes) {
    everything e;
    // The length 19 is given because the text contains a zero character; without it the string
    // would stop after "and".
    e.text = std::string("with blanks\nand\0nul", 19);
    e.wide = L"wide \u00e9\U0001F600";
    e.ints = {1, -2, 3, std::numeric_limits<int>::min()};
    e.bits = {true, false, true};
    e.strings = {"", " ", "x"};
    e.reals = {0.5, -0.0, 1e-300};
    e.fixed = {{1, -1, 32767}};
    e.c_array[3] = 44;
    e.doubles = {0.1, -1e300, 5e-324};
    e.chars = {'a', '\0', '\xff'};
    e.ordered = {{"one", 1}, {"two", 2}};
    // Two entries share the key 1. Multimap comparison goes in order, so the load must also keep
    // "a" before "b".
    e.multi = {{1, "a"}, {1, "b"}};
    e.keys = {3, 1, 2};
    e.multikeys = {"a", "a", "b"};
    // Includes an empty vector as a mapped value. Iteration order may differ after loading, but
    // the comparison of unordered containers ignores it.
    e.hashed = {{1, {1, 2}}, {2, {}}};
    e.hashed_keys = {"p", "q"};
    e.pair = {7, "seven"};
    e.present = 12;
    e.hue = colour::green;
    e.flag = true;
    e.byte = 255;
    e.schar = -128;
    e.wch = L'\U0010FFFF';
    e.c16 = u'\xffff';
    e.big = std::numeric_limits<long long>::min();
    e.ubig = std::numeric_limits<unsigned long long>::max();
    e.l = std::numeric_limits<long>::min();
    e.f = 1.0f / 3.0f;
    e.ld = std::numeric_limits<long double>::max();
    const everything r = round_trip(e);
    EXPECT_EQ(e.text, r.text);
    EXPECT_EQ(e.wide, r.wide);
    EXPECT_EQ(e.ints, r.ints);
    EXPECT_EQ(e.bits, r.bits);
    EXPECT_EQ(e.strings, r.strings);
    // Equality treats -0.0 and 0.0 alike, so the sign of the zero is not checked here but by the
    // byte comparison in FloatingPointBitsAreKept.
    EXPECT_EQ(e.reals, r.reals);
    EXPECT_EQ(e.fixed, r.fixed);
    EXPECT_EQ(44, r.c_array[3]);
    EXPECT_EQ(e.doubles, r.doubles);
    EXPECT_EQ(e.chars, r.chars);
    EXPECT_EQ(e.ordered, r.ordered);
    EXPECT_EQ(e.multi, r.multi);
    EXPECT_EQ(e.keys, r.keys);
    EXPECT_EQ(e.multikeys, r.multikeys);
    EXPECT_EQ(e.hashed, r.hashed);
    EXPECT_EQ(e.hashed_keys, r.hashed_keys);
    EXPECT_EQ(e.pair, r.pair);
    EXPECT_EQ(e.present, r.present);
    // Never assigned in this test, so it covers the empty state of an optional next to the filled
    // one in present.
    EXPECT_FALSE(r.absent.has_value());
    EXPECT_EQ(e.hue, r.hue);
    EXPECT_EQ(e.flag, r.flag);
    EXPECT_EQ(e.byte, r.byte);
    EXPECT_EQ(e.schar, r.schar);
    EXPECT_EQ(e.wch, r.wch);
    EXPECT_EQ(e.c16, r.c16);
    EXPECT_EQ(e.big, r.big);
    EXPECT_EQ(e.ubig, r.ubig);
    EXPECT_EQ(e.l, r.l);
    EXPECT_EQ(e.f, r.f);
    EXPECT_EQ(e.ld, r.ld);
}

TEST(BinaryArchiveRoundTrip, FloatingPointBitsAreKept) {
    const double values[] = {0.1,
                             -0.0,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (double v : values) {
        SCOPED_TRACE(v);
        const double r = round_trip(v);
        // Values cannot be compared with == here: a NaN differs from itself, and -0.0 equals 0.0.
        EXPECT_EQ(0, std::memcmp(&v, &r, sizeof v));
    }
    // For long double only the NaN property is tested, because a comparison of the whole storage
    // could include padding bytes.
    EXPECT_TRUE(std::isnan(round_trip(std::numeric_limits<long double>::quiet_NaN())));
}

TEST(BinaryArchiveRoundTrip, ClassVersionAndSplitMembers) {
    versioned v;
    v.a = 1;
    v.b = 2;
    const versioned rv = round_trip(v);
    EXPECT_EQ(1, rv.a);
    EXPECT_EQ(2, rv.b);
    EXPECT_EQ(2u, rv.loaded_version);
    split s;
    s.stored = 21;
    // 21 is stored and 42 is computed by load. Without the split the member would still be 0.
    EXPECT_EQ(42, round_trip(s).derived_on_load);
}

TEST(BinaryArchiveRoundTrip, GraphWithCyclesAndSelfPointers) {
    node a, b;
    a.value = 1;
    b.value = 2;
    a.next = &b;
    b.next = &a;
    a.self = &a;
    b.self = &b;
    std::stringstream ss;
    {
        binary_oarchive oa(ss);
        const node* pa = &a;
        // Saving &a leads to b and from there back to a. The recursion ends because a is already
        // known by its object id when it is met again, even though its own members are still being
        // written.
        oa << pa;
    }
    node* ra = nullptr;
    binary_iarchive ia(ss);
    ia >> ra;
    ASSERT_NE(nullptr, ra);
    node* rb = ra->next;
    ASSERT_NE(nullptr, rb);
    EXPECT_EQ(1, ra->value);
    EXPECT_EQ(2, rb->value);
    // The cycle closes on the same object, so the address of the first node was known to the
    // archive before its members were loaded.
    EXPECT_EQ(ra, rb->next);
    EXPECT_EQ(ra, ra->self);
    EXPECT_EQ(rb, rb->self);
    // Nobody owns the two loaded nodes, so the archive, which still records what it created,
    // deletes them. It has to be called while ia exists and after the last use of ra and rb.
    ia.delete_created_pointers();
}

TEST(BinaryArchiveRoundTrip, SharedAndPolymorphicPointers) {
    auto shared_circle = std::make_shared<circle>();
    shared_circle->id = 1;
    shared_circle->r = 0.5;
    auto outer = std::make_shared<square>();
    outer->id = 2;
    outer->label = "outer";
    outer->inner = shared_circle;
    // The circle appears three times: at index 0, inside outer, and at index 2. The null at the
    // end checks that an empty shared_ptr survives within a container.
    std::vector<std::shared_ptr<shape>> shapes = {shared_circle, outer, shared_circle, nullptr};
    std::vector<std::shared_ptr<shape>> loaded;
    std::stringstream ss;
    {
        binary_oarchive oa(ss);
        oa << shapes;
    }
    {
        // The archive is confined to this block so that references it may hold to the shared
        // objects are gone before the use count is taken.
        binary_iarchive ia(ss);
        ia >> loaded;
    }
    ASSERT_EQ(4u, loaded.size());
    auto* c = dynamic_cast<circle*>(loaded[0].get());
    auto* s = dynamic_cast<square*>(loaded[1].get());
    ASSERT_NE(nullptr, c);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(0.5, c->r);
    EXPECT_EQ(2, s->id);
    EXPECT_EQ("outer", s->label);
    EXPECT_EQ(loaded[0], loaded[2]);
    EXPECT_EQ(loaded[0], s->inner);
    EXPECT_EQ(nullptr, loaded[3]);
    // The owners are loaded[0], loaded[2] and s->inner. A larger number would mean a leftover
    // reference, a smaller one a duplicated circle.
    EXPECT_EQ(3, loaded[0].use_count());
}

TEST(BinaryArchiveRoundTrip, PointersIntoContainersFollowTheElements) {
    std::map<int, always_tracked> m;
    m[1].member = 10;
    m[2].member = 20;
    std::vector<always_tracked> v(3);
    v[2].member = 30;
    std::list<always_tracked> l(2);
    l.back().member = 40;
    std::stringstream ss;
    {
        binary_oarchive oa(ss);
        const always_tracked* pm = &m[2];
        const always_tracked* pv = &v[2];
        const always_tracked* pl = &l.back();
        // The containers are written before the pointers, so each pointer is saved as a reference
        // to an element that the archive already holds.
        oa << m << v << l << pm << pv << pl;
    }
    std::map<int, always_tracked> rm;
    std::vector<always_tracked> rv;
    std::list<always_tracked> rl;
    always_tracked* pm = nullptr;
    always_tracked* pv = nullptr;
    always_tracked* pl = nullptr;
    binary_iarchive ia(ss);
    ia >> rm >> rv >> rl >> pm >> pv >> pl;
    // The pointers must lead to the elements in their final place. An element loaded into a
    // temporary and then moved, or one relocated as its container grows, would otherwise leave a
    // pointer to its former address. Since the containers own the elements, nothing is deleted
    // here.
    EXPECT_EQ(&rm[2], pm);
    EXPECT_EQ(&rv[2], pv);
    EXPECT_EQ(&rl.back(), pl);
    EXPECT_EQ(40, pl->member);
}

TEST(BinaryArchiveRoundTrip, RegisteredTypesGetNoClassName) {
    std::stringstream ss;
    {
        binary_oarchive oa(ss);
        // Writer and reader register the same types in the same order. With no name in the archive
        // the class id alone selects the type to create, so swapping the two calls on one side
        // would make the ids disagree.
        oa.register_type<square>();
        oa.register_type<circle>();
        std::unique_ptr<shape> p(new circle);
        oa << p;
    }
    EXPECT_EQ(std::string::npos, ss.str().find("circle"));
    binary_iarchive ia(ss);
    ia.register_type<square>();
    ia.register_type<circle>();
    std::unique_ptr<shape> q;
    ia >> q;
    EXPECT_NE(nullptr, dynamic_cast<circle*>(q.get()));
}

TEST(BinaryArchiveRoundTrip, FailedPointerLoadFreesWhatItCreated) {
    std::string archive;
    {
        auto a = std::make_unique<fragile>();
        a->member = 4;
        archive = written([&](binary_oarchive& oa) { oa << a; });
    }
    {
        // Armed only now, because building the object to be saved runs the same constructor. From
        // here on the next fragile to be constructed is the one the load creates.
        fragile::armed = true;
        std::istringstream is(archive);
        binary_iarchive ia(is);
        std::unique_ptr<fragile> p;
        EXPECT_THROW(ia >> p, std::runtime_error);
        // Must be cleared before the next block, where construction has to succeed so that the
        // failure comes later, while the member is read.
        fragile::armed = false;
        EXPECT_EQ(nullptr, p);
    }
    {
        // Removes half of the four-byte member at the end of the archive. The object already
        // exists when the read fails, so this covers freeing a constructed but incomplete object,
        // while p stays null.
        std::istringstream is(archive.substr(0, archive.size() - 2));
        binary_iarchive ia(is);
        std::unique_ptr<fragile> p;
        EXPECT_THROW(ia >> p, archive_exception);
        EXPECT_EQ(nullptr, p);
    }
}

TEST(BinaryArchiveRoundTrip, LocaleOfTheBufferIsRestored) {
    std::stringbuf sb;
    const std::locale before = sb.getloc();
    {
        binary_oarchive oa(sb);
        // The archive installs a locale of its own on the buffer for its lifetime, and its
        // destructor has to put the former one back.
        EXPECT_FALSE(sb.getloc() == before);
        oa << 1;
    }
    EXPECT_TRUE(sb.getloc() == before);
    {
        // With skip_codecvt the reader leaves the buffer's locale alone, so the check holds during
        // the archive's lifetime as well as after it.
        binary_iarchive ia(sb, vantle::archive::skip_codecvt);
        EXPECT_TRUE(sb.getloc() == before);
        int i = 0;
        ia >> i;
        EXPECT_EQ(1, i);
    }
    EXPECT_TRUE(sb.getloc() == before);
}

// Accepts a fixed number of characters, then refuses every write.
class limited_buffer : public std::streambuf {
public:
    explicit limited_buffer(std::size_t limit) : m_left(limit) {}
    std::string text;

protected:
    // The buffer sets up no put area, so each character arrives here, including those of a block
    // write. Testing for 0 before the decrement keeps the unsigned counter from wrapping, and
    // returning eof is how a stream buffer signals a refused write.
    int_type overflow(int_type c) override {
        if (m_left == 0 || traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::eof();
        }
        --m_left;
        text.push_back(traits_type::to_char_type(c));
        return c;
    }

private:
    std::size_t m_left;
};

TEST(BinaryArchiveOutput, ShortWritesAreOutputStreamErrors) {
    struct Case {
        std::size_t limit;
        bool header_fits;
    };
    // The header has 40 bytes. Limit 7 stops inside the length field and 39 one byte before the
    // end; 40 leaves no room for the int, and 43 takes three of its four bytes.
    const Case cases[] = {{0, false}, {7, false}, {39, false}, {40, true}, {43, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        limited_buffer buffer(c.limit);
        try {
            binary_oarchive oa(buffer);
            // Reached only if the constructor did not throw, so for the limits 0, 7 and 39
            // arriving here is the failure.
            EXPECT_TRUE(c.header_fits);
            oa << 1;
            ADD_FAILURE() << "no exception";
        } catch (const archive_exception& e) {
            EXPECT_EQ(archive_exception::output_stream_error, e.code);
        }
    }
}

// Through a file buffer: the archives imbue it and sync it, and a reader
// that follows on the same stream starts right after the archive.
TEST(BinaryArchiveRoundTrip, ThroughAFile) {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/binary_archive_XXXXXX";
    // mkstemp replaces the X characters in place, hence the writable pointer into the string. It
    // also creates the file, so the descriptor can be closed and both streams open it by path.
    const int fd = mkstemp(&path[0]);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::vector<double> values = {1.5, -2.25, 1e100};
    {
        std::ofstream out(path, std::ios::binary);
        {
            // The archive is destroyed before more text is written to the same stream, so its
            // destructor has already restored the locale and synced the buffer.
            binary_oarchive oa(out);
            oa << values << std::string("tail");
        }
        out << "after";
    }
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<double> back;
        std::string tail;
        {
            // Closing this scope hands the stream back. The next extraction must find "after",
            // which requires that the archive did not read beyond its own last byte.
            binary_iarchive ia(in);
            ia >> back >> tail;
        }
        std::string rest;
        in >> rest;
        EXPECT_EQ(values, back);
        EXPECT_EQ("tail", tail);
        EXPECT_EQ("after", rest);
    }
    std::remove(path.c_str());
}

// A buffer whose sync and imbue throw, as a failing device's may: the
// archives' destructors must not let it escape.
class throwing_buffer : public std::stringbuf {
public:
    // Starts out false because the archive's constructor imbues the buffer too. The tests set it
    // right before the scope ends, so that only the destructor runs into the exceptions.
    bool armed = false;

protected:
    int sync() override {
        if (armed) {
            throw std::runtime_error("sync failed");
        }
        return 0;
    }
    void imbue(const std::locale&) override {
        if (armed) {
            throw std::runtime_error("imbue failed");
        }
    }
};

TEST(BinaryArchiveOutput, BufferThatThrowsDoesNotEscapeTheDestructors) {
    throwing_buffer buffer;
    {
        binary_oarchive oa(buffer);
        oa << 3;
        // Destructors are noexcept by default, so an exception leaving one would end the program
        // through std::terminate. Getting past the closing brace is the actual check.
        buffer.armed = true;
    }
    // The reader created next imbues the buffer in its constructor and would throw there if the
    // buffer were still armed.
    buffer.armed = false;
    EXPECT_EQ(header() + bytes().put(3).s, buffer.str());
    {
        binary_iarchive ia(buffer);
        int i = 0;
        ia >> i;
        EXPECT_EQ(3, i);
        buffer.armed = true;
    }
}

// ---- archives of older library versions, built byte by byte ---------------

// By value: versioned (untracked, version 2) and always_tracked (object 0);
// a vector of three ints; then two pointers to one derived_seven
// (class id 2, version 1, object 1).
std::string old_archive(unsigned version) {
    bytes b;
    // The version field has two bytes for version 6 and from 8 on, and one byte for the others,
    // version 7 included.
    if (version == 6 || version >= 8) {
        b.raw(header_with(bytes().put(std::uint16_t(version)).s));
    } else {
        b.raw(header_with(std::string(1, static_cast<char>(version))));
    }
    // Class versions take four bytes up to library version 2 and from 8 on, two bytes in version
    // 6, and one byte in 3, 4, 5 and 7.
    auto class_version = [&](std::uint32_t v) {
        if (version <= 2 || version >= 8) {
            b.put(v);
        } else if (version == 6) {
            b.put(static_cast<std::uint16_t>(v));
        } else {
            b.put(static_cast<std::uint8_t>(v));
        }
    };
    // Counts are 32 bits wide before version 6 and a std::size_t from then on. The item version
    // that follows a count is 32 bits in every version built here.
    auto collection_size = [&](std::size_t n) {
        if (version >= 6) {
            b.put(n);
        } else {
            b.put(static_cast<std::uint32_t>(n));
        }
    };
    b.put(false);
    class_version(2);
    b.put(11).put(12);
    b.put(true);
    class_version(0);
    b.put(std::uint32_t(0)).put(13);
    collection_size(3);
    b.put(std::uint32_t(0)).put(1).put(2).put(3);
    // The two classes stored by value earlier account for the ids 0 and 1, so this one gets 2.
    // Objects are numbered separately, and only tracked ones count: always_tracked took 0, hence
    // object 1 below.
    b.put(std::int16_t(2)).text("binary_test::Derived").put(true);
    class_version(1);
    b.put(std::uint32_t(1)).put(14);
    // The repeated pointer consists of class id and object id alone; name, flag, version and
    // members are not stored again.
    b.put(std::int16_t(2)).put(std::uint32_t(1));
    return b.s;
}

TEST(BinaryArchiveInput, TheBuilderMatchesTheWriter) {
    const std::string archive = written([](binary_oarchive& oa) {
        versioned v;
        v.a = 11;
        v.b = 12;
        always_tracked t;
        t.member = 13;
        derived_seven d;
        d.member = 14;
        const derived_seven* p = &d;
        oa << v << t << std::vector<int>{1, 2, 3} << p << p;
    });
    // Ties the hand-built layout to what the writer produces now, so a mistake in the common parts
    // shows up here. The widths used for older versions are checked only by the loading test that
    // follows.
    EXPECT_EQ(old_archive(20), archive);
}

TEST(BinaryArchiveInput, OlderLibraryVersionsLoad) {
    // The list reaches each branch of old_archive, with values on both sides of the points where a
    // width changes: 2 and 3, 5 and 6, 7 and 8.
    for (unsigned version : {0u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 19u, 20u}) {
        SCOPED_TRACE(version);
        std::istringstream is(old_archive(version));
        binary_iarchive ia(is);
        EXPECT_EQ(version, ia.get_library_version());
        versioned v;
        always_tracked t;
        std::vector<int> ints;
        derived_seven* p = nullptr;
        derived_seven* q = nullptr;
        ia >> v >> t >> ints >> p >> q;
        EXPECT_EQ(11, v.a);
        EXPECT_EQ(12, v.b);
        EXPECT_EQ(2u, v.loaded_version);
        EXPECT_EQ(13, t.member);
        EXPECT_EQ((std::vector<int>{1, 2, 3}), ints);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(14, p->member);
        // The second pointer must resolve to the object made for the first, which is also why a
        // single delete is enough at the end.
        EXPECT_EQ(p, q);
        // Every byte was used.
        EXPECT_EQ(std::char_traits<char>::eof(), is.rdbuf()->sgetc());
        delete p;
    }
}

// ---- hostile and truncated input -------------------------------------------

TEST(BinaryArchiveInput, HostileInputs) {
    auto a_string = [](binary_iarchive& ia) {
        std::string s;
        ia >> s;
    };
    auto a_wide_string = [](binary_iarchive& ia) {
        std::wstring s;
        ia >> s;
    };
    auto a_vector = [](binary_iarchive& ia) {
        std::vector<int> v;
        ia >> v;
    };
    auto a_map = [](binary_iarchive& ia) {
        std::map<std::string, int> m;
        ia >> m;
    };
    auto shape_ptr = [](binary_iarchive& ia) {
        std::unique_ptr<shape> a;
        ia >> a;
    };
    const std::size_t huge = std::numeric_limits<std::size_t>::max();
    struct Case {
        const char* name;
        std::string data;
        std::function<void(binary_iarchive&)> load;
        int code;
    };
    // The counts are chosen to break size arithmetic. 2^62 elements of four bytes are 2^64 bytes,
    // which wraps to 0 in 64 bits, so an unchecked product would look like an empty block. The
    // wide string lengths wrap as well. For class names 128 characters are already too many,
    // whereas a short unknown or empty name passes the length check and fails at the lookup.
    const Case cases[] = {
        {"string cut short", bytes().put(std::size_t(10)).raw("abc").s, a_string,
         archive_exception::input_stream_error},
        {"huge string length", bytes().put(huge).raw("abc").s, a_string, archive_exception::input_stream_error},
        {"huge wide string length", bytes().put(huge / 2).raw("abcd").s, a_wide_string,
         archive_exception::input_stream_error},
        {"wide string length that overflows", bytes().put(huge).raw("abcd").s, a_wide_string,
         archive_exception::input_stream_error},
        {"huge collection count", bytes().put(std::size_t(1) << 62).put(std::uint32_t(0)).put(1).s, a_vector,
         archive_exception::input_stream_error},
        {"huge map count", bytes().put(huge).put(std::uint32_t(0)).s, a_map, archive_exception::input_stream_error},
        {"class name of 128 characters", bytes().put(std::int16_t(0)).text(std::string(128, 'x')).s, shape_ptr,
         archive_exception::class_name_too_long},
        {"huge class name length", bytes().put(std::int16_t(0)).put(huge).s, shape_ptr,
         archive_exception::class_name_too_long},
        {"unknown class name", bytes().put(std::int16_t(0)).text("nosuch").s, shape_ptr,
         archive_exception::unregistered_class},
        {"empty class name", bytes().put(std::int16_t(0)).text("").s, shape_ptr,
         archive_exception::unregistered_class},
        {"negative class id", bytes().put(std::int16_t(-5)).s, shape_ptr, archive_exception::unregistered_class},
        {"class id cut short", std::string(1, '\0'), shape_ptr, archive_exception::input_stream_error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A valid header comes first, so the reported code can only stem from the item that is
        // loaded.
        EXPECT_EQ(c.code, code_of(header() + c.data, c.load));
    }
}

TEST(BinaryArchiveInput, NulTerminatedLoadRespectsTheBufferCapacity) {
    const std::string narrow = written([](binary_oarchive& oa) { oa.save("hello"); });
    const std::string wide = written([](binary_oarchive& oa) { oa.save(L"h\U0001F600llo"); });
    struct Case {
        std::size_t capacity;
        bool fits;
    };
    // Both texts have five characters, so with the terminator they need six places. A capacity of
    // 6 fits exactly, while 5 would hold the text but not its terminator.
    const Case cases[] = {{6, true}, {7, true}, {5, false}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        // Filled with x to make writes visible: after a successful load index 6, directly behind
        // the terminator, must be unchanged, and after a refused one index 0 must be.
        char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
        wchar_t wbuffer[8] = {L'x', L'x', L'x', L'x', L'x', L'x', L'x', L'x'};
        std::istringstream is(narrow);
        binary_iarchive ia(is);
        std::istringstream wis(wide);
        binary_iarchive wia(wis);
        if (c.fits) {
            ia.load(buffer, c.capacity);
            wia.load(wbuffer, c.capacity);
            EXPECT_STREQ("hello", buffer);
            EXPECT_STREQ(L"h\U0001F600llo", wbuffer);
            EXPECT_EQ('x', buffer[6]);
        } else {
            // The narrow and the wide overload are tried one after the other, each on its own
            // archive, so the exception from the first does not affect the second.
            for (int which = 0; which < 2; ++which) {
                try {
                    if (which == 0) {
                        ia.load(buffer, c.capacity);
                    } else {
                        wia.load(wbuffer, c.capacity);
                    }
                    ADD_FAILURE() << "no exception";
                } catch (const archive_exception& e) {
                    EXPECT_EQ(archive_exception::array_size_too_short, e.code);
                }
            }
            EXPECT_EQ('x', buffer[0]);
            EXPECT_EQ(L'x', wbuffer[0]);
        }
    }
}

TEST(BinaryArchiveInput, BinaryBlocksOfZeroBytesReadNothing) {
    const std::string archive = written([](binary_oarchive& oa) {
        oa.save_binary("ab", 2);
        oa.save_binary("", 0);
        oa << 9;
    });
    std::istringstream is(archive);
    binary_iarchive ia(is);
    char two[2] = {};
    ia.load_binary(two, 2);
    // A null address is acceptable with a count of zero. The 9 read afterwards shows that the
    // position in the stream did not move.
    ia.load_binary(nullptr, 0);
    int nine = 0;
    ia >> nine;
    EXPECT_EQ('a', two[0]);
    EXPECT_EQ('b', two[1]);
    EXPECT_EQ(9, nine);
}

// A small polymorphic graph cut at every byte: every prefix fails with
// input_stream_error, the whole archive loads, and nothing leaks.
TEST(BinaryArchiveInput, TruncationAtEveryByte) {
    auto c = std::make_shared<circle>();
    c->r = 1.5;
    auto s = std::make_shared<square>();
    s->label = "sq";
    s->inner = c;
    // The square comes first, so the circle is stored in full inside it and the second element is
    // only a reference. The separate circle in lone adds a unique_ptr, and the wide string ends
    // the archive with data that is needed, so even a cut of one byte has to fail.
    std::vector<std::shared_ptr<shape>> shapes = {s, c};
    std::unique_ptr<shape> lone(new circle);
    const std::string full = written([&](binary_oarchive& oa) { oa << shapes << lone << std::wstring(L"w"); });
    // Runs up to and including the full size, so the last round loads the complete archive and
    // expects -1.
    for (std::size_t n = 0; n <= full.size(); ++n) {
        SCOPED_TRACE(n);
        std::vector<std::shared_ptr<shape>> loaded;
        std::unique_ptr<shape> loaded_lone;
        std::wstring w;
        const int code = code_of(full.substr(0, n), [&](binary_iarchive& ia) { ia >> loaded >> loaded_lone >> w; });
        EXPECT_EQ(n == full.size() ? -1 : int(archive_exception::input_stream_error), code);
    }
}

// After a failed load, delete_created_pointers frees what nobody owns and
// nothing a smart pointer already owns.
TEST(BinaryArchiveInput, DeleteCreatedPointersAfterATruncatedTree) {
    counted loose;
    counted root;
    root.owned = std::make_unique<counted>();
    root.owned->owned = std::make_unique<counted>();
    // The chain is root, two objects held by unique_ptr, and at its end a raw pointer to loose.
    // Loading it creates four objects, of which the copies of root and loose have no owner.
    root.owned->owned->borrowed = &loose;
    const std::string tree = written([&](binary_oarchive& oa) {
        const counted* p = &root;
        oa << p;
    });
    // Four at this point: loose, root and the two owned objects. The count is taken after saving
    // and before loading, so anything above it later was created by the load and not freed.
    const std::size_t before = counted::alive.size();
    counted::bad_deletions = 0;
    {
        // The last two bytes are the null class id of root's own borrowed pointer. Cutting them
        // lets the whole tree load and makes the very last step fail, when all four objects exist.
        std::istringstream is(tree.substr(0, tree.size() - 2));
        binary_iarchive ia(is);
        counted* p = nullptr;
        try {
            ia >> p;
            ADD_FAILURE() << "no exception";
        } catch (const archive_exception& e) {
            EXPECT_EQ(archive_exception::input_stream_error, e.code);
        }
        // Has to run while the archive is alive. It must delete the unowned objects and leave the
        // two in between to their unique_ptrs, which free them along with the loaded root.
        ia.delete_created_pointers();
    }
    // A non-zero count would mean that an object was destroyed twice, and a difference in the next
    // line that one was left behind.
    EXPECT_EQ(0, counted::bad_deletions);
    EXPECT_EQ(before, counted::alive.size());
}

}  // namespace
