// The text archive end to end: exact output of the documented cases, round
// trips of object graphs and standard types, and hostile inputs.
#include <vantle/archive.hpp>
#include <vantle/serialization.hpp>
#include <vantle/serialization/export.hpp>

#include <gtest/gtest.h>

#include <pthread.h>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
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

namespace text_test {

// Checks the text archive by comparing written text with literal strings, by loading it back, and
// by loading altered or shortened text and looking at the exception code. The small classes here
// supply the data: a serialize template serves both saving and loading, so its field order is the
// stored format. Text comes from an output archive whose destructor adds the last newline, so the
// archive has to be destroyed before the stream is read. Some classes keep static state
// (fragile::armed, counted::alive, counted::bad_deletions) that outlives a single test, so the
// tests that use it set it back themselves.
struct shape {
    virtual ~shape() = default;
    int id = 0;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& id;
    }
};

// The base part goes through base_object rather than a direct call to the base's serialize, so the
// archive treats shape as a class of its own with its own class info and object id.
// RegisteredTypesGetNoClassName shows both in its expected text.
struct circle : shape {
    double r = 0;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& vantle::serialization::base_object<shape>(*this) & r;
    }
};

// Holds a shape through shared_ptr, so one square can point at a circle that a surrounding
// container also holds. The shared-pointer and truncation tests depend on that overlap.
struct square : shape {
    std::string label;
    std::shared_ptr<shape> inner;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& vantle::serialization::base_object<shape>(*this) & label& inner;
    }
};

// The exported class of the documented pointer layout.
struct derived_seven {
    virtual ~derived_seven() = default;
    int member = 7;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& member;
    }
};

// Throws from its constructor when armed, as a loaded object may.
struct fragile {
    // Static, so it affects each fragile built while it is set. A test has to save its text before
    // arming it and disarm it before the next load, because loading through a pointer runs this
    // constructor.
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

// Registered below with track_always, so even an object saved by value gets an object id. That id
// is what lets a pointer saved later refer back to an element inside a container.
struct always_tracked {
    int member = 7;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& member;
    }
};

// Both pointers are plain and there is no destructor, so a loaded graph belongs to nobody until
// delete_created_pointers is called on the archive that made it.
struct node {
    int value = 0;
    node* next = nullptr;
    node* self = nullptr;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& value& next& self;
    }
};

// Two classes with the same archive layout: one links by raw pointer, the
// other owns by unique_ptr.
struct raw_link {
    // Can point at its own object on the stack, which lets a test write text that describes an
    // object containing itself without any real ownership cycle in memory.
    raw_link* child = nullptr;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& child;
    }
};
struct owning_link {
    std::unique_ptr<owning_link> child;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& child;
    }
};

enum class colour { red = 1, green = 5 };

struct versioned {
    int a = 0;
    int b = 0;
    // Starts at 99, a value that neither the registered version 2 nor the default 0 produces, so a
    // load that skipped serialize would show.
    unsigned loaded_version = 99;
    template <class A>
    void serialize(A& ar, unsigned v) {
        ar& a;
        // When loading, v is the version found in the archive, not the one compiled in. Text
        // stored with version 1 holds no b, and reading it anyway would consume the token that
        // belongs to the next value.
        if (v >= 2) {
            ar& b;
        }
        loaded_version = v;
    }
};

struct split {
    int stored = 0;
    // Not part of the stored data: load computes it from stored, so 21 in the archive gives 42
    // here. A zero after loading would mean that load was not the function called.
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
    // Supplies the serialize member that forwards to save or load according to the archive's
    // direction; without it the two functions above would not be reached.
    VANTLE_SERIALIZATION_SPLIT_MEMBER()
};

struct free_serialized {
    int x = 0;
};
// Found by argument-dependent lookup, so it has to stay in the same namespace as free_serialized.
template <class A>
void serialize(A& ar, free_serialized& f, unsigned) {
    ar& f.x;
}

struct everything {
    std::string text;
    std::wstring wide;
    std::vector<int> ints;
    std::vector<bool> bits;
    std::vector<std::string> strings;
    // The braces zero the elements here, as they do for the arrays and scalars around it, so
    // fields that a test leaves alone still have a defined value to save.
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
    free_serialized free_one;
    bool flag = false;
    unsigned char byte = 0;
    signed char schar = 0;
    wchar_t wch = 0;
    long long big = 0;
    unsigned long long ubig = 0;
    float f = 0;

    template <class A>
    void serialize(A& ar, unsigned) {
        // This chain fixes the order of the stored values for both directions. Moving a field
        // changes the format but still round-trips, so only tests with literal text would notice
        // such a change.
        ar& text& wide& ints& bits& strings& fixed& c_array& doubles& chars& ordered& multi& keys& multikeys& hashed&
            hashed_keys& pair& present& absent& hue& free_one& flag& byte& schar& wch& big& ubig& f;
    }
};

}  // namespace text_test

// circle and square are saved through shape pointers, so the archive must be able to find them by
// name at load time. derived_seven is exported under the seven-letter key Derived, which is why
// its expected text contains "7 Derived", and its version 1 and the version 2 of versioned appear
// in literal archives further down.
VANTLE_CLASS_EXPORT(text_test::circle)
VANTLE_CLASS_EXPORT(text_test::square)
VANTLE_CLASS_EXPORT_GUID(text_test::derived_seven, "Derived")
VANTLE_CLASS_VERSION(text_test::derived_seven, 1)
VANTLE_CLASS_TRACKING(text_test::always_tracked, track_always)
VANTLE_CLASS_VERSION(text_test::versioned, 2)

namespace {

using vantle::archive::archive_exception;
using vantle::archive::text_iarchive;
using vantle::archive::text_oarchive;
using namespace text_test;

// The leading 22 is the length of the signature text that follows, and 20 is the library version.
// The whole string is 28 characters long and has no trailing newline, since that newline comes
// from the output archive's destructor.
const std::string header = "22 serialization::archive 20";

template <class F>
std::string written(F f, unsigned flags = 0) {
    std::ostringstream os;
    {
        text_oarchive oa(os, flags);
        f(oa);
    }
    return os.str();
}

template <class T>
T round_trip(const T& value) {
    std::stringstream ss;
    {
        text_oarchive oa(ss);
        oa << value;
    }
    // T needs a default constructor, and value-initialisation gives scalars a zero start, so a
    // load that stored nothing would not pass on leftover memory.
    T result{};
    text_iarchive ia(ss);
    ia >> result;
    return result;
}

TEST(TextArchiveOutput, DocumentedLayouts) {
    struct Case {
        const char* name;
        std::function<void(text_oarchive&)> save;
        std::string expected;
    };
    // Tokens are separated by one blank placed in front of each. An empty string is length 0, its
    // separating blank and no characters, so the 5 after it follows two blanks. For the tracked
    // value, "1 0" is tracking and version, then a new line starts with object id 0 and member 7.
    // For the repeated pointer, the first save writes class id 0, the name, tracking 1, version 1,
    // object id 0 and member 7; the second writes just class id 0 and object id 0.
    const Case cases[] = {
        {"header only", [](text_oarchive&) {}, header + "\n"},
        {"one char", [](text_oarchive& oa) { oa << 'A'; }, header + " 65\n"},
        {"empty string then int", [](text_oarchive& oa) { oa << std::string() << 5; }, header + " 0  5\n"},
        {"string with blanks", [](text_oarchive& oa) { oa << std::string("a b\nc"); }, header + " 5 a b\nc\n"},
        {"tracked object by value", [](text_oarchive& oa) { oa << always_tracked(); }, header + " 1 0\n0 7\n"},
        {"two pointers to one exported object",
         [](text_oarchive& oa) {
             derived_seven d;
             const derived_seven* p = &d;
             oa << p << p;
         },
         header + " 0 7 Derived 1 1\n0 7 0 0\n"},
        {"null pointer",
         [](text_oarchive& oa) {
             const node* p = nullptr;
             oa << p;
         },
         header + " -1\n"},
        {"no header", [](text_oarchive& oa) { oa << 1 << true; }, "1 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is picked by comparing the case's name, so renaming the "no header" case would
        // make it run with a header and fail. Without a header the first token has no blank in
        // front.
        EXPECT_EQ(c.expected,
                  written(c.save, std::string(c.name) == "no header" ? unsigned(vantle::archive::skip_header) : 0u));
    }
}

TEST(TextArchiveOutput, Base64Blocks) {
    struct Case {
        std::size_t count;
        std::string expected_after_header;
    };
    std::string line76;
    for (int i = 0; i < 19; ++i) {
        line76 += "AAEC";  // bytes 0, 1, 2 repeated
    }
    // Three bytes become four characters, and a line breaks after 76 of them. So 57 bytes are 19
    // groups and fill one line exactly, with no extra break, while the 58th byte, which is 0
    // because 57 % 3 is 0, goes to a second line as "AA==".
    const Case cases[] = {
        // The block's newline, then the archive's final one.
        {0, "\n\n"},
        {1, "\n\nAA==\n"},
        {57, "\n\n" + line76 + "\n"},
        {58, "\n\n" + line76 + "\nAA==\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<unsigned char> bytes(c.count);
        for (std::size_t i = 0; i < c.count; ++i) {
            bytes[i] = static_cast<unsigned char>(i % 3);
        }
        const std::string text = written([&](text_oarchive& oa) { oa.save_binary(bytes.data(), bytes.size()); });
        EXPECT_EQ(header + c.expected_after_header, text);

        std::istringstream is(text);
        text_iarchive ia(is);
        // Filled with 0xFF, which is not among the saved values 0, 1 and 2, so a byte that
        // load_binary left unwritten would make the comparison fail.
        std::vector<unsigned char> back(c.count, 0xFF);
        ia.load_binary(back.data(), back.size());
        EXPECT_EQ(bytes, back);
    }
}

TEST(TextArchiveOutput, NextTokenAfterBinaryBlockStartsALine) {
    const unsigned char bytes[2] = {0xFF, 0x01};
    const std::string text = written([&](text_oarchive& oa) {
        oa.save_binary(bytes, 2);
        oa << 9;
        oa.save_binary(bytes, 0);
        oa << 8;
    });
    // The empty block writes its newline too and keeps the line break due.
    EXPECT_EQ(header + "\n\n/wE=\n9\n\n8\n", text);
    std::istringstream is(text);
    text_iarchive ia(is);
    unsigned char back[2] = {};
    int nine = 0;
    int eight = 0;
    ia.load_binary(back, 2);
    ia >> nine;
    // The empty block has to be read as well, since loads must mirror saves one for one for the
    // archive to step over what each save wrote.
    ia.load_binary(back, 0);
    ia >> eight;
    EXPECT_EQ(0xFF, back[0]);
    EXPECT_EQ(0x01, back[1]);
    EXPECT_EQ(9, nine);
    EXPECT_EQ(8, eight);
}

TEST(TextArchiveRoundTrip, StandardTypes) {
    everything e;
    // The values are chosen to upset a format that splits on blanks: text with blanks and
    // newlines, empty strings, a NUL character and byte 0xFF. They survive because strings are
    // stored with their length and single characters as numbers.
    e.text = "with blanks\nand lines";
    e.wide = L"wide \u00e9\U0001F600";
    e.ints = {1, -2, 3, std::numeric_limits<int>::min()};
    e.bits = {true, false, true};
    e.strings = {"", " ", "x"};
    e.fixed = {{1, -1, 32767}};
    e.c_array[3] = 44;
    // 5e-324 is the smallest denormal double, and 0.1 has no exact binary form, so the list comes
    // back equal only if enough digits are written.
    e.doubles = {0.1, -1e300, 5e-324};
    e.chars = {'a', '\0', '\xff'};
    e.ordered = {{"one", 1}, {"two", 2}};
    e.multi = {{1, "a"}, {1, "b"}};
    e.keys = {3, 1, 2};
    e.multikeys = {"a", "a", "b"};
    e.hashed = {{1, {1, 2}}, {2, {}}};
    e.hashed_keys = {"p", "q"};
    e.pair = {7, "seven"};
    e.present = 12;
    e.hue = colour::green;
    e.free_one.x = 31;
    e.flag = true;
    e.byte = 255;
    e.schar = -128;
    // The highest Unicode code point, which needs a wchar_t of at least 21 bits; the raw-byte
    // checks later in the file assume four bytes.
    e.wch = L'\U0010FFFF';
    e.big = std::numeric_limits<long long>::min();
    e.ubig = std::numeric_limits<unsigned long long>::max();
    e.f = 1.0f / 3.0f;
    const everything r = round_trip(e);
    EXPECT_EQ(e.text, r.text);
    EXPECT_EQ(e.wide, r.wide);
    EXPECT_EQ(e.ints, r.ints);
    EXPECT_EQ(e.bits, r.bits);
    EXPECT_EQ(e.strings, r.strings);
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
    EXPECT_FALSE(r.absent.has_value());
    EXPECT_EQ(e.hue, r.hue);
    EXPECT_EQ(31, r.free_one.x);
    EXPECT_EQ(e.flag, r.flag);
    EXPECT_EQ(e.byte, r.byte);
    EXPECT_EQ(e.schar, r.schar);
    EXPECT_EQ(e.wch, r.wch);
    EXPECT_EQ(e.big, r.big);
    EXPECT_EQ(e.ubig, r.ubig);
    EXPECT_EQ(e.f, r.f);
}

TEST(TextArchiveRoundTrip, FloatingPointIsExact) {
    const double values[] = {0.1,
                             1.0 / 3.0,
                             -0.0,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (double v : values) {
        SCOPED_TRACE(v);
        const double r = round_trip(v);
        // Compares bytes instead of values because -0.0 == 0.0 is true, so a lost sign would slip
        // past an ordinary comparison.
        EXPECT_EQ(0, std::memcmp(&v, &r, sizeof v));
    }
    // NaN is unequal to itself, so it is tested for being a NaN rather than compared with the
    // original.
    EXPECT_TRUE(std::isnan(round_trip(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(std::numeric_limits<long double>::max(), round_trip(std::numeric_limits<long double>::max()));
    EXPECT_EQ(std::numeric_limits<float>::min(), round_trip(std::numeric_limits<float>::min()));
}

TEST(TextArchiveRoundTrip, ClassVersionAndSplitMembers) {
    versioned v;
    v.a = 1;
    v.b = 2;
    const versioned rv = round_trip(v);
    EXPECT_EQ(1, rv.a);
    EXPECT_EQ(2, rv.b);
    // The version passed to serialize during loading is the one stored, here 2, and since 2 >= 2
    // the b field was read as well.
    EXPECT_EQ(2u, rv.loaded_version);
    split s;
    s.stored = 21;
    const split rs = round_trip(s);
    EXPECT_EQ(42, rs.derived_on_load);
}

TEST(TextArchiveRoundTrip, NewerClassVersionIsRejected) {
    // Class info of versioned (untracked) with version 3, newer than this
    // program's 2.
    std::istringstream is(header + " 0 3 1 2");
    text_iarchive ia(is);
    versioned v;
    try {
        ia >> v;
        FAIL() << "no exception";
    } catch (const archive_exception& e) {
        EXPECT_EQ(archive_exception::class_version_error, e.code);
    }
}

TEST(TextArchiveRoundTrip, GraphWithCyclesAndSelfPointers) {
    node a, b;
    a.value = 1;
    b.value = 2;
    a.next = &b;
    b.next = &a;
    a.self = &a;
    b.self = &b;
    std::stringstream ss;
    {
        text_oarchive oa(ss);
        // Saving through a pointer makes a object 0. Its next leads to b, object 1, whose next and
        // self are written as references to 0 and 1, and finally a.self refers to 0 again. The
        // walk ends because an object already stored is not saved a second time.
        const node* pa = &a;
        oa << pa;
    }
    node* ra = nullptr;
    text_iarchive ia(ss);
    ia >> ra;
    ASSERT_NE(nullptr, ra);
    node* rb = ra->next;
    ASSERT_NE(nullptr, rb);
    EXPECT_EQ(1, ra->value);
    EXPECT_EQ(2, rb->value);
    EXPECT_EQ(ra, rb->next);
    EXPECT_EQ(ra, ra->self);
    EXPECT_EQ(rb, rb->self);
    // Nodes free nothing themselves, so the archive deletes the two it created. This has to come
    // after the checks above, which still read them.
    ia.delete_created_pointers();
}

TEST(TextArchiveRoundTrip, SharedAndPolymorphicPointers) {
    auto shared_circle = std::make_shared<circle>();
    shared_circle->id = 1;
    shared_circle->r = 0.5;
    auto outer = std::make_shared<square>();
    outer->id = 2;
    outer->label = "outer";
    outer->inner = shared_circle;
    // shared_circle is reachable three times, at positions 0 and 2 and through outer's inner, and
    // the null entry checks that an empty owner keeps its place.
    std::vector<std::shared_ptr<shape>> shapes = {shared_circle, outer, shared_circle, nullptr};
    std::vector<std::shared_ptr<shape>> loaded;
    std::stringstream ss;
    {
        text_oarchive oa(ss);
        oa << shapes;
    }
    {
        text_iarchive ia(ss);
        ia >> loaded;
    }
    ASSERT_EQ(4u, loaded.size());
    auto* c = dynamic_cast<circle*>(loaded[0].get());
    auto* s = dynamic_cast<square*>(loaded[1].get());
    ASSERT_NE(nullptr, c);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(0.5, c->r);
    EXPECT_EQ("outer", s->label);
    EXPECT_EQ(loaded[0], loaded[2]);
    EXPECT_EQ(loaded[0], s->inner);
    EXPECT_EQ(nullptr, loaded[3]);
    // The archive is gone; the three owners share one count.
    EXPECT_EQ(3, loaded[0].use_count());
}

// Elements loaded aside and moved into their container are followed by the
// pointers loaded after them.
TEST(TextArchiveRoundTrip, PointersIntoContainersFollowTheElements) {
    std::map<int, always_tracked> m;
    m[1].member = 10;
    m[2].member = 20;
    std::vector<always_tracked> v(3);
    v[2].member = 30;
    std::list<always_tracked> l(2);
    l.back().member = 40;
    std::stringstream ss;
    {
        text_oarchive oa(ss);
        const always_tracked* pm = &m[2];
        const always_tracked* pv = &v[2];
        const always_tracked* pl = &l.back();
        // The containers go in before the pointers, so each element is already stored and its
        // pointer is written as a reference to that object id instead of as a new object.
        oa << m << v << l << pm << pv << pl;
    }
    std::map<int, always_tracked> rm;
    std::vector<always_tracked> rv;
    std::list<always_tracked> rl;
    always_tracked* pm = nullptr;
    always_tracked* pv = nullptr;
    always_tracked* pl = nullptr;
    text_iarchive ia(ss);
    ia >> rm >> rv >> rl >> pm >> pv >> pl;
    // Compares addresses, not just values: a loader that remembered the temporary in which an
    // element was first built would hand back a pointer that is no longer valid. The key 2 exists
    // by now, so the subscript inserts nothing.
    EXPECT_EQ(&rm[2], pm);
    EXPECT_EQ(&rv[2], pv);
    EXPECT_EQ(&rl.back(), pl);
    EXPECT_EQ(20, pm->member);
    EXPECT_EQ(30, pv->member);
    EXPECT_EQ(40, pl->member);
}

TEST(TextArchiveRoundTrip, UnregisteredDerivedClassIsReported) {
    // Derives from shape without any export or register_type call. Only a shape pointer is given
    // to the archive, so it has to look up the dynamic type, and that lookup must end in an
    // exception instead of saving just the shape part.
    struct hidden : shape {};
    hidden h;
    const shape* p = &h;
    std::ostringstream os;
    text_oarchive oa(os);
    EXPECT_THROW(oa << p, archive_exception);
}

TEST(TextArchiveRoundTrip, FailedPointerLoadFreesWhatItCreated) {
    std::string text;
    {
        auto a = std::make_unique<fragile>();
        a->member = 4;
        // Saved before the constructor is armed, since make_unique above runs it too.
        text = written([&](text_oarchive& oa) { oa << a; });
    }
    {
        fragile::armed = true;
        std::istringstream is(text);
        text_iarchive ia(is);
        std::unique_ptr<fragile> p;
        EXPECT_THROW(ia >> p, std::runtime_error);
        // Reset at once, because the next block needs a fragile that constructs normally;
        // otherwise it would fail in the constructor and not in the shortened data.
        fragile::armed = false;
        EXPECT_EQ(nullptr, p);
    }
    {
        // Cut inside the object's data: its storage is freed, not leaked.
        std::istringstream is(text.substr(0, text.size() - 3));
        text_iarchive ia(is);
        std::unique_ptr<fragile> p;
        EXPECT_THROW(ia >> p, archive_exception);
        EXPECT_EQ(nullptr, p);
    }
}

TEST(TextArchiveRoundTrip, RegisteredTypesGetNoClassName) {
    std::stringstream ss;
    {
        text_oarchive oa(ss);
        // Registration order decides the ids: square gets 0 and circle 1. The loading side has to
        // register the same classes in the same order, because the text carries only the number.
        oa.register_type<square>();
        oa.register_type<circle>();
        std::unique_ptr<shape> p(new circle);
        oa << p;
    }
    // Class ids 0 and 1 were fixed in advance, so no name is written.
    EXPECT_EQ(std::string::npos, ss.str().find("circle"));
    // After the header come class id 1 with tracking 1 and version 0, then object id 0 on a new
    // line. The next "1 0" is the class info of the shape base, followed by its object id 1, its
    // id 0 and finally r, 0.
    EXPECT_EQ(header + " 1 1 0\n0 1 0\n1 0 0\n", ss.str());
    text_iarchive ia(ss);
    ia.register_type<square>();
    ia.register_type<circle>();
    std::unique_ptr<shape> q;
    ia >> q;
    EXPECT_NE(nullptr, dynamic_cast<circle*>(q.get()));
}

TEST(TextArchiveRoundTrip, WideTextIsStoredAsRawBytes) {
    const std::wstring w = L"A\U0001F600";
    const std::string text = written([&](text_oarchive& oa) { oa << w; });
    // The 2 counts characters, not bytes: with a four-byte wchar_t eight raw bytes follow. They
    // are in the machine's own byte order, so the expected text is built from memory rather than
    // written out as a literal.
    std::string expected = header + " 2 ";
    expected.append(reinterpret_cast<const char*>(w.data()), w.size() * sizeof(wchar_t));
    EXPECT_EQ(expected + "\n", text);
    std::istringstream is(text);
    text_iarchive ia(is);
    std::wstring back;
    ia >> back;
    EXPECT_EQ(w, back);
}

TEST(TextArchiveRoundTrip, HelpersLiveAsLongAsTheArchive) {
    struct counter {
        int uses = 0;
    };
    // Only its address matters, as the key of the helper. Asking again with the same address
    // returns the same counter, which is how two separate increments add up to 2.
    static const int id = 0;
    std::ostringstream os;
    text_oarchive oa(os);
    oa.get_helper<counter>(&id).uses++;
    oa.get_helper<counter>(&id).uses++;
    EXPECT_EQ(2, oa.get_helper<counter>(&id).uses);
}

TEST(CodecvtNull, WideFacetCopiesNativeBytesAndStopsAtPartialCharacters) {
    const vantle::archive::codecvt_null<wchar_t> facet(1);
    std::mbstate_t state{};
    const wchar_t in[2] = {L'a', L'\U0010FFFF'};
    const wchar_t* in_next = nullptr;
    // Seven bytes hold one four-byte character with three left over, too few for the second. The
    // facet must report partial and leave both next pointers after the first character, without
    // writing a fragment.
    char out[7];
    char* out_next = nullptr;
    EXPECT_EQ(std::codecvt_base::partial, facet.out(state, in, in + 2, in_next, out, out + 7, out_next));
    EXPECT_EQ(in + 1, in_next);
    EXPECT_EQ(out + 4, out_next);
    EXPECT_EQ(0, std::memcmp(out, in, 4));
    wchar_t back[2] = {};
    const char* from_next = nullptr;
    wchar_t* to_next = nullptr;
    // Six bytes contain one whole character and two bytes of another, so the input side also stops
    // after four bytes and converts just the first.
    EXPECT_EQ(std::codecvt_base::partial, facet.in(state, out, out + 6, from_next, back, back + 2, to_next));
    EXPECT_EQ(out + 4, from_next);
    EXPECT_EQ(L'a', back[0]);
    EXPECT_EQ(4, facet.encoding());
    EXPECT_EQ(4, facet.max_length());
    EXPECT_FALSE(facet.always_noconv());
}

TEST(TextArchiveState, StreamStateIsRestoredAndSkipCodecvtLeavesTheLocale) {
    std::stringstream ss;
    // These settings would distort the output if the archive kept them: boolalpha, for example,
    // would write the word true where the format has 1.
    ss.precision(3);
    ss.setf(std::ios_base::boolalpha | std::ios_base::hex);
    const std::locale before = ss.getloc();
    {
        text_oarchive oa(ss, vantle::archive::skip_codecvt);
        EXPECT_TRUE(ss.getloc() == before);
        oa << 1.25 << true << 255;
    }
    // Decimal and numeric whatever the caller's flags were.
    EXPECT_EQ(header + " 1.25 1 255\n", ss.str());
    {
        // The mask clears the other base bits, leaving hex alone. Read under that setting the
        // token 255 would give 2*256 + 5*16 + 5 = 597, so the archive must switch to decimal for
        // itself.
        ss.setf(std::ios_base::hex, std::ios_base::basefield);
        text_iarchive ia(ss, vantle::archive::skip_codecvt);
        double d = 0;
        bool b = false;
        int i = 0;
        ia >> d >> b >> i;
        EXPECT_EQ(1.25, d);
        EXPECT_TRUE(b);
        EXPECT_EQ(255, i);
    }
    ss.str("");
    // Precision and flags are checked after both archives are gone, since each puts the caller's
    // settings back only when it ends.
    EXPECT_EQ(3, ss.precision());
    EXPECT_TRUE((ss.flags() & std::ios_base::boolalpha) != 0);
    EXPECT_TRUE(ss.getloc() == before);
    {
        text_oarchive oa(ss);
        // Without skip_codecvt the archive gives the stream a locale of its own while it lives;
        // the check after the block shows that the earlier one returns.
        EXPECT_FALSE(ss.getloc() == before);
    }
    EXPECT_TRUE(ss.getloc() == before);
}

// A numeric punctuation that groups thousands, as many user locales do.
struct grouping : std::numpunct<char> {
    // A reference count of 1 tells std::locale not to delete the facet. The test keeps it on the
    // stack, where a delete by the locale would be undefined behaviour.
    explicit grouping() : std::numpunct<char>(1) {}
    char do_thousands_sep() const override { return ','; }
    // The character with value 3 means groups of three digits, so 1234567 would come out as
    // 1,234,567 if the archive used this locale for numbers.
    std::string do_grouping() const override { return "\3"; }
};

TEST(TextArchiveState, NumbersStayPlainDecimalUnderAGroupingLocale) {
    // Declared before the locale and the stream, so it is destroyed after them and the facet
    // outlives its users.
    grouping punctuation;
    const std::locale grouped(std::locale::classic(), &punctuation);
    std::stringstream ss;
    ss.imbue(grouped);
    {
        text_oarchive oa(ss);
        oa << 1234567 << std::size_t(1000000);
    }
    EXPECT_EQ(header + " 1234567 1000000\n", ss.str());
    int i = 0;
    std::size_t n = 0;
    {
        text_iarchive ia(ss);
        ia >> i >> n;
    }
    EXPECT_EQ(1234567, i);
    EXPECT_EQ(1000000u, n);
    EXPECT_TRUE(ss.getloc() == grouped);
}

TEST(TextArchiveState, NoFinalNewlineWhileAnExceptionUnwinds) {
    std::ostringstream os;
    try {
        text_oarchive oa(os);
        // Thrown while the archive is in scope, so its destructor runs during unwinding. It then
        // leaves the final newline out, and the text stays visibly unfinished.
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(header, os.str());
}

// Accepts a fixed number of characters, then fails every write.
class limited_buffer : public std::streambuf {
public:
    explicit limited_buffer(std::size_t limit) : m_left(limit) {}
    std::string text;

protected:
    // The class sets up no put area, so each character written arrives here and the limit is exact
    // to the character. Returning eof is how a stream buffer reports failure, which makes the
    // stream set badbit.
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

TEST(TextArchiveState, StreamThatThrowsDoesNotEscapeTheDestructor) {
    // Room for the 28 header characters and no more, so construction succeeds and the newline from
    // the destructor is the first write to fail.
    limited_buffer buffer(header.size());
    std::ostream os(&buffer);
    // Makes the failed write throw. Destructors are noexcept by default, so an exception that got
    // out of the archive's destructor would end the program, and reaching the check below is
    // itself part of the result.
    os.exceptions(std::ios_base::badbit | std::ios_base::failbit);
    {
        text_oarchive oa(os);
        // The final newline fails and throws inside the destructor.
    }
    EXPECT_EQ(header, buffer.text);
}

TEST(TextArchiveState, FailedOutputStreamIsReported) {
    std::ostringstream os;
    text_oarchive oa(os);
    // Set after construction, so the header has been written and the failure belongs to the save
    // that follows.
    os.setstate(std::ios_base::badbit);
    try {
        oa << 1;
        FAIL() << "no exception";
    } catch (const archive_exception& e) {
        EXPECT_EQ(archive_exception::output_stream_error, e.code);
    }
}

// Returns the archive exception's code, 100 plus the code for a dataflow exception so that the two
// kinds stay apart, or -1 if nothing was thrown. The archive is built inside the try block because
// header errors come from its constructor. Other exception types pass through to the test.
int code_of(const std::string& text, const std::function<void(text_iarchive&)>& load) {
    std::istringstream is(text);
    try {
        text_iarchive ia(is);
        load(ia);
    } catch (const archive_exception& e) {
        return e.code;
    } catch (const vantle::archive::iterators::dataflow_exception& e) {
        return 100 + e.code;
    }
    return -1;
}

// Saves one object through two pointers, so the second is a mere reference. Raw pointers can load
// that, but two unique_ptrs cannot both own the object.
std::string two_pointers_to_one_circle() {
    return written([](text_oarchive& oa) {
        circle c;
        const circle* p = &c;
        oa << p << p;
    });
}

// Written with raw_link and read back as owning_link, which has the same layout. The child refers
// to object 0, the object still being loaded, so honouring it would make the object own itself.
std::string self_owning_link() {
    return written([](text_oarchive& oa) {
        raw_link l;
        l.child = &l;
        const raw_link* p = &l;
        oa << p;
    });
}

TEST(TextArchiveInput, HostileInputs) {
    auto nothing = [](text_iarchive&) {};
    auto a_string = [](text_iarchive& ia) {
        std::string s;
        ia >> s;
    };
    auto a_vector = [](text_iarchive& ia) {
        std::vector<int> v;
        ia >> v;
    };
    auto bytes = [](text_iarchive& ia) {
        unsigned char b[4];
        ia.load_binary(b, 4);
    };
    auto two_unique = [](text_iarchive& ia) {
        std::unique_ptr<circle> a, b;
        ia >> a >> b;
    };
    auto shape_ptr = [](text_iarchive& ia) {
        std::unique_ptr<shape> a;
        ia >> a;
    };
    struct Case {
        const char* name;
        std::string text;
        std::function<void(text_iarchive&)> load;
        int code;
    };
    // The huge lengths must be refused without allocating for them first. The string length is
    // 2^64 - 1, where adding one for a terminator wraps to 0; the collection count is 2^62, and
    // times four bytes per int that is 2^64, which wraps to 0 too. Class id -5 differs from -1,
    // which stands for a null pointer. Cutting the header after 26 characters keeps the signature
    // and the blank, so "21" takes the version's place.
    const Case cases[] = {
        {"word instead of number", "serialization::archive 20", nothing, archive_exception::input_stream_error},
        {"wrong signature", "22 serialization::archivX 20", nothing, archive_exception::invalid_signature},
        {"short signature", "5 seria 20", nothing, archive_exception::invalid_signature},
        {"huge signature length", "99999999999 x", nothing, archive_exception::invalid_signature},
        {"unsupported version", header.substr(0, 26) + "21", nothing, archive_exception::unsupported_version},
        {"missing version", "22 serialization::archive", nothing, archive_exception::input_stream_error},
        {"string cut short", header + " 10 abc", a_string, archive_exception::input_stream_error},
        {"huge string length", header + " 18446744073709551615 abc", a_string, archive_exception::input_stream_error},
        {"huge collection count", header + " 4611686018427387904 0 1 2", a_vector,
         archive_exception::input_stream_error},
        {"bad base64 character", header + "\n\nAA*A", bytes, 100 + 1},
        {"base64 cut short", header + "\n\nAAA", bytes, archive_exception::input_stream_error},
        {"class name of 128 characters", header + " 0 128 " + std::string(128, 'x'), shape_ptr,
         archive_exception::class_name_too_long},
        {"unknown class name", header + " 0 5 nosuch", shape_ptr, archive_exception::unregistered_class},
        {"empty class name", header + " 0 0 ", shape_ptr, archive_exception::unregistered_class},
        // An exported class that is not a shape, where a shape is expected.
        {"unrelated class", header + " 0 7 Derived 1 1\n0 7", shape_ptr, archive_exception::unregistered_void_cast},
        {"negative class id", header + " -5", shape_ptr, archive_exception::unregistered_class},
        {"two owners of one object", two_pointers_to_one_circle(), two_unique, archive_exception::pointer_conflict},
        {"object owning itself", self_owning_link(),
         [](text_iarchive& ia) {
             std::unique_ptr<owning_link> p;
             ia >> p;
         },
         archive_exception::pointer_conflict},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.code, code_of(c.text, c.load));
    }
}

TEST(TextArchiveInput, VersionIsStoredBeforeItIsRejected) {
    std::istringstream is(header.substr(0, 26) + "21");
    // An exception in the constructor would leave no object to ask for the version. The probe
    // therefore skips the header while being built and reads it afterwards through init, so the
    // archive still exists when the call throws.
    struct probe : text_iarchive {
        explicit probe(std::istream& s) : text_iarchive(s, vantle::archive::skip_header) {}
        void read_header() { init(); }
    } ia(is);
    EXPECT_THROW(ia.read_header(), archive_exception);
    EXPECT_EQ(21, ia.get_library_version());
}

TEST(TextArchiveInput, NulTerminatedLoadRespectsTheBufferCapacity) {
    const std::string text = written([](text_oarchive& oa) { oa.save("hello"); });
    {
        std::istringstream is(text);
        text_iarchive ia(is);
        // Exactly enough: five letters and the terminator.
        char buffer[6];
        ia.load(buffer, sizeof buffer);
        EXPECT_STREQ("hello", buffer);
    }
    {
        std::istringstream is(text);
        text_iarchive ia(is);
        char buffer[5] = {'x', 'x', 'x', 'x', 'x'};
        EXPECT_THROW(ia.load(buffer, sizeof buffer), archive_exception);
        // With room for five, the letters would fit but the terminator would not. The last element
        // must keep its x, showing that nothing was written up to or past the end.
        EXPECT_EQ('x', buffer[4]);
    }
}

TEST(TextArchiveInput, NulTerminatedWideLoadRespectsTheBufferCapacity) {
    const std::string text = written([](text_oarchive& oa) { oa.save(L"h\U0001F600llo"); });
    struct Case {
        std::size_t capacity;
        bool fits;
    };
    // The text has five characters, since the emoji is one wchar_t of four bytes, so six elements
    // are needed with the terminator. Capacity 5 is one short, and 0 checks that not even a
    // terminator is written.
    const Case cases[] = {{6, true}, {7, true}, {5, false}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        std::istringstream is(text);
        text_iarchive ia(is);
        wchar_t buffer[8] = {L'x', L'x', L'x', L'x', L'x', L'x', L'x', L'x'};
        if (c.fits) {
            ia.load(buffer, c.capacity);
            EXPECT_STREQ(L"h\U0001F600llo", buffer);
            // The terminator sits at index 5, so index 6 stays untouched even when the capacity is
            // 7.
            EXPECT_EQ(L'x', buffer[6]);
        } else {
            try {
                ia.load(buffer, c.capacity);
                ADD_FAILURE() << "no exception";
            } catch (const archive_exception& e) {
                EXPECT_EQ(archive_exception::array_size_too_short, e.code);
            }
            // On failure the buffer must be left as it was from its first element, so the size has
            // to be checked before any character is copied.
            EXPECT_EQ(L'x', buffer[0]);
        }
    }
}

// A small archive of a polymorphic graph cut at every byte: each prefix
// fails with an archive exception (or loads fully) and leaks nothing.
TEST(TextArchiveInput, TruncationAtEveryByte) {
    auto c = std::make_shared<circle>();
    c->r = 1.5;
    auto s = std::make_shared<square>();
    s->label = "sq";
    s->inner = c;
    std::vector<std::shared_ptr<shape>> shapes = {s, c};
    // Its r keeps the default 0, so the last token is one digit. A longer last number would still
    // parse when cut, as 15 cut to 1 does, and such a prefix would load without an exception.
    std::unique_ptr<shape> lone(new circle);
    std::ostringstream os;
    {
        text_oarchive oa(os);
        oa << shapes << lone;
    }
    const std::string full = os.str();
    for (std::size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        std::istringstream is(full.substr(0, n));
        std::vector<std::shared_ptr<shape>> loaded;
        std::unique_ptr<shape> loaded_lone;
        try {
            text_iarchive ia(is);
            ia >> loaded >> loaded_lone;
            // Only the final newline may be missing.
            EXPECT_EQ(full.size() - 1, n);
        } catch (const archive_exception& e) {
            EXPECT_TRUE(e.code == archive_exception::input_stream_error ||
                        e.code == archive_exception::invalid_signature)
                << e.what();
        }
    }
}

}  // namespace

// ---- ownership after a failed load, and nesting depth ----------------------

namespace text_test {

// Counts its live instances and every destruction of an object that is not
// alive, which is what a double deletion looks like.
struct counted {
    // Objects add their address when built and remove it when destroyed, so the set shows leaks,
    // while an erase that finds nothing reveals a second deletion. Copying is deleted because a
    // copied object would bypass the registering constructor.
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
    // Ownership and plain reference sit side by side, so one graph holds both objects that a smart
    // pointer frees and objects that only the archive can free.
    std::unique_ptr<counted> owned;
    counted* borrowed = nullptr;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& value& owned& borrowed;
    }
};

// Has no owning pointer and no destructor, so a chain thousands of links long is freed one by one
// without recursion in the class itself.
struct chain {
    int value = 0;
    chain* next = nullptr;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& value& next;
    }
};

}  // namespace text_test

VANTLE_CLASS_EXPORT(text_test::counted)

namespace {

// A tree of counted objects: a root owning a child that owns a grandchild,
// and a borrowed pointer to a fourth object that nothing owns.
std::string counted_tree() {
    // Declared before root so that it is still alive whenever the tree's borrowed pointer could be
    // followed. These locals are gone when the function returns, leaving counted::alive as it was.
    counted loose;
    counted root;
    root.owned = std::make_unique<counted>();
    root.owned->owned = std::make_unique<counted>();
    root.owned->owned->borrowed = &loose;
    return written([&](text_oarchive& oa) {
        // Saved through a raw pointer but loaded into a unique_ptr by the test; the two share one
        // layout, and root can stay on the stack.
        const counted* p = &root;
        oa << p;
    });
}

TEST(TextArchiveInput, DeleteCreatedPointersLeavesSmartPointerOwnersAlone) {
    const std::string tree = counted_tree();
    const std::string shared_then_int = written([](text_oarchive& oa) {
        auto s = std::make_shared<counted>();
        oa << s << 5;
    });
    const std::string unique_then_int = written([](text_oarchive& oa) {
        auto u = std::make_unique<counted>();
        oa << u << 5;
    });
    struct Case {
        const char* name;
        std::string text;
        bool as_shared;
    };
    // The tree ends with root's null borrowed pointer, " -1\n", so cutting four characters removes
    // that token alone. In the other two cases dropping "5\n" leaves the smart pointer complete
    // and the int missing, so the failure comes after ownership has passed to the caller.
    const Case cases[] = {
        // Cut inside the root, after its owned child (and the child's own
        // child and the loose object) loaded.
        {"tree cut inside the root", tree.substr(0, tree.size() - 4), false},
        {"unique_ptr, then a missing int", unique_then_int.substr(0, unique_then_int.size() - 2), false},
        {"shared_ptr, then a missing int", shared_then_int.substr(0, shared_then_int.size() - 2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        counted::bad_deletions = 0;
        {
            // Both owners are declared before the archive and so are destroyed after it. They
            // still hold their objects when delete_created_pointers runs, which is the moment a
            // wrong deletion would happen.
            std::unique_ptr<counted> unique;
            std::shared_ptr<counted> shared;
            std::istringstream is(c.text);
            text_iarchive ia(is);
            try {
                if (c.as_shared) {
                    ia >> shared;
                } else {
                    ia >> unique;
                }
                int i = 0;
                ia >> i;
                ADD_FAILURE() << "no exception";
            } catch (const archive_exception& e) {
                EXPECT_EQ(archive_exception::input_stream_error, e.code);
            }
            // Deletes what nobody owns (the loose object), and nothing that
            // a smart pointer or a destroyed owner already deletes.
            ia.delete_created_pointers();
        }
        EXPECT_EQ(0, counted::bad_deletions);
        EXPECT_TRUE(counted::alive.empty()) << counted::alive.size() << " objects left";
        // Forgets leftovers so that a failure in one case does not count against the next.
        counted::alive.clear();
    }
}

// Runs f on a thread with a stack large enough for the deepest nesting the
// archive accepts, even with sanitizer-sized frames.
void on_large_stack(const std::function<void()>& f) {
    pthread_attr_t attr;
    ASSERT_EQ(0, pthread_attr_init(&attr));
    // 256 << 20 is 256 MiB. Loading recurses once or more per nested object, and a default thread
    // stack might run out before the archive's own limit is reached.
    ASSERT_EQ(0, pthread_attr_setstacksize(&attr, std::size_t(256) << 20));
    pthread_t thread;
    // A lambda without captures, so it converts to the plain function pointer pthread_create
    // requires; the function to run travels through the void pointer.
    auto body = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(0, pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&f)));
    pthread_attr_destroy(&attr);
    // Joining before returning keeps f, and the locals it refers to, alive for as long as the
    // thread uses them.
    ASSERT_EQ(0, pthread_join(thread, nullptr));
}

// A chain of n objects, each loaded through the previous one's pointer.
std::string chain_of(std::size_t n) {
    // The first object carries the full class info: class id 0, tracking 1, version 0, object id 0
    // and value 0. Later ones need just class id, object id and value, so chain_of(2) gives " 0 1
    // 0\n0 0 0\n1 0 -1\n" after the header, the -1 being the last object's null next.
    std::string s = header + " 0 1 0\n0 0";
    for (std::size_t i = 1; i < n; ++i) {
        s += " 0\n" + std::to_string(i) + " 0";
    }
    return s + " -1\n";
}

TEST(TextArchiveInput, NestingDepthIsCapped) {
    const std::size_t cap = vantle::archive::detail::basic_iarchive::max_nesting_depth;
    struct Case {
        std::size_t depth;
        int code;
    };
    // Tests both sides of the limit: a depth equal to the cap must load completely, and one more
    // must be reported as an input error instead of using up the stack.
    const Case cases[] = {{cap, -1}, {cap + 1, archive_exception::input_stream_error}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        const std::string text = chain_of(c.depth);
        int code = -1;
        std::size_t loaded = 0;
        // The thread only records code and loaded, which are compared after the join. The
        // exception has to be caught inside, since one leaving the thread function would end the
        // program.
        on_large_stack([&] {
            std::istringstream is(text);
            text_iarchive ia(is);
            chain* p = nullptr;
            try {
                ia >> p;
                for (const chain* q = p; q != nullptr; q = q->next) {
                    ++loaded;
                }
            } catch (const archive_exception& e) {
                code = e.code;
            }
            // Needed in both outcomes, because the chain's raw pointers own nothing. It comes
            // after the counting loop, which still walks the objects.
            ia.delete_created_pointers();
        });
        EXPECT_EQ(c.code, code);
        if (c.code == -1) {
            EXPECT_EQ(c.depth, loaded);
        }
    }
}

// The primitive layer over a wide stream, as the wide archives use it.
class wide_reader : public vantle::archive::basic_text_iprimitive<std::wistream> {
public:
    explicit wide_reader(std::wistream& is) : basic_text_iprimitive<std::wistream>(is, false) {}
};

TEST(TextArchiveInput, WideFloatTokensAreAsciiOnly) {
    struct Case {
        const wchar_t* text;
        bool ok;
        double value;
    };
    // Taking the low byte of U+0132 gives 0x32 and of U+012E gives 0x2E, so a reader that narrowed
    // characters that way would accept both as 2.5. They have to be refused while the token is
    // still wide.
    const Case cases[] = {
        {L" 2.5", true, 2.5},
        {L"-inf", true, -std::numeric_limits<double>::infinity()},
        // U+0132 narrows to '2' and U+012E to '.'.
        {L"\u0132.5", false, 0},
        {L"2\u012E5", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        std::wistringstream is(c.text);
        wide_reader reader(is);
        // The reader sits below the archive layer, so the stream starts directly with the number
        // and there is no header to read first.
        double d = 0;
        if (c.ok) {
            reader.load(d);
            EXPECT_EQ(c.value, d);
        } else {
            try {
                reader.load(d);
                ADD_FAILURE() << "read " << d;
            } catch (const archive_exception& e) {
                EXPECT_EQ(archive_exception::input_stream_error, e.code);
            }
        }
    }
}

}  // namespace
