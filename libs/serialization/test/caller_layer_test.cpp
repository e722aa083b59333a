// The caller's layer: the standard-type headers round trip (alone and
// nested), classes without a default constructor load through every pointer
// kind, error texts name the class, the trait macros take qualified levels,
// and contiguous arithmetic runs reach an archive's block call.
#include <vantle/archive.hpp>
#include <vantle/serialization.hpp>
#include <vantle/serialization/export.hpp>

#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <chrono>
#include <complex>
#include <cstdint>
#include <forward_list>
#include <limits>
#include <map>
#include <memory>
#include <queue>
#include <sstream>
#include <stack>
#include <string>
#include <tuple>
#include <valarray>
#include <variant>
#include <vector>

namespace caller {

// The weak pointer test shares these between owners and an index, so object identity matters there
// as much as value.
struct node {
    int value = 0;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& value;
    }
};

// No default constructor: the hook saves what the constructor takes.
class point {
public:
    point(int x, int y) : m_x(x), m_y(y) {}
    int x() const { return m_x; }
    int y() const { return m_y; }
    int label = 0;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& label;
    }

private:
    int m_x;
    int m_y;
};

// Runs before the object's own serialize, so the arguments precede label in the stream: a point(3,
// 4) with label 1 is written as 3 4 1. The order here must match the reads in load_construct_data.
template <class A>
void save_construct_data(A& ar, const point* p, unsigned) {
    const int x = p->x();
    const int y = p->y();
    ar << x << y;
}

// p is raw storage, not yet a point, so nothing may be read through it before the placement new.
// Both arguments go into locals first; if either read throws, no point has been constructed and no
// destructor is due.
template <class A>
void load_construct_data(A& ar, point* p, unsigned) {
    int x = 0;
    int y = 0;
    ar >> x >> y;
    ::new (p) point(x, y);
}

// The virtual functions make this type polymorphic, which lets a save through animal* discover
// that the object is really a dog or a hidden.
struct animal {
    virtual ~animal() = default;
    virtual std::string sound() const = 0;
    int legs = 0;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& legs;
    }
};

// Exported, polymorphic, and without a default constructor.
class dog : public animal {
public:
    explicit dog(std::string name) : m_name(std::move(name)) {}
    std::string sound() const override { return m_name + " barks"; }
    const std::string& name() const { return m_name; }
    template <class A>
    void serialize(A& ar, unsigned) {
        // Passes the animal part on, which stores legs. The name is left out because the
        // construction hook has already written it; adding it here would store it twice.
        ar& vantle::serialization::base_object<animal>(*this);
    }

private:
    std::string m_name;
};

// m_name is set by the constructor alone, so it has to travel with the construction data rather
// than with the members.
template <class A>
void save_construct_data(A& ar, const dog* d, unsigned) {
    ar << d->name();
}

template <class A>
void load_construct_data(A& ar, dog* d, unsigned) {
    std::string name;
    ar >> name;
    ::new (d) dog(name);
}

// Deliberately has no VANTLE_CLASS_EXPORT line, unlike dog. Saving one through an animal pointer
// must therefore fail with unregistered_class, which MessagesNameTheClass relies on.
struct hidden : animal {
    std::string sound() const override { return "?"; }
};

// Registered below at version 1, so that an input claiming version 2 is too new for it.
struct versioned {
    int a = 0;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& a;
    }
};

// Exists for the trait macros: the static_asserts read back the levels assigned to it, and no test
// saves or loads one.
struct quiet {
    int a = 0;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& a;
    }
};

}  // namespace caller

// The tracking level below is spelled with a leading :: and the implementation level without, so
// both forms of a qualified name are compiled.
VANTLE_CLASS_EXPORT(caller::dog)
VANTLE_CLASS_VERSION(caller::versioned, 1)
VANTLE_CLASS_TRACKING(caller::quiet, ::vantle::serialization::track_never)
VANTLE_CLASS_IMPLEMENTATION(caller::quiet, vantle::serialization::object_serializable)

static_assert(vantle::serialization::tracking_level<caller::quiet>::value == vantle::serialization::track_never);
static_assert(vantle::serialization::implementation_level<caller::quiet>::value ==
              vantle::serialization::object_serializable);

namespace {

using vantle::archive::archive_exception;
using vantle::archive::text_iarchive;
using vantle::archive::text_oarchive;
using namespace caller;

// The opening tokens of each text archive. Tests use it both as the start of expected output and
// to build inputs by hand, so a change to the archive's header breaks both kinds.
const std::string header = "22 serialization::archive 20";

// The archive lives in an inner block so that it is destroyed before os.str() is taken; anything
// it writes on destruction is then part of the returned text.
template <class F>
std::string written(F f) {
    std::ostringstream os;
    {
        text_oarchive oa(os);
        f(oa);
    }
    return os.str();
}

// Saves and loads through two separate archives, so nothing but the text connects them. T must be
// default constructible; classes that are not go through pointers in the construction tests.
template <class T>
T round_trip(const T& value) {
    const std::string text = written([&](text_oarchive& oa) { oa << value; });
    std::istringstream is(text);
    text_iarchive ia(is);
    T result{};
    ia >> result;
    return result;
}

// ---- standard types -------------------------------------------------------

TEST(CallerLayerTypes, TupleVariantBitsetComplex) {
    // The space in the string shows that strings are read by their stored length and not up to the
    // next blank.
    const std::tuple<int, std::string, double> t{-3, "two words", 0.25};
    EXPECT_EQ(t, round_trip(t));
    EXPECT_EQ(std::tuple<>(), round_trip(std::tuple<>()));

    using v_type = std::variant<std::monostate, int, std::string, std::vector<std::tuple<int, std::string>>>;
    // One value for each index from 0 to 3. Comparing variants checks the index as well as the
    // content, so a value restored into the wrong alternative fails.
    const v_type values[] = {v_type{}, v_type{7}, v_type{std::string("s")},
                             v_type{std::vector<std::tuple<int, std::string>>{{1, "a"}, {2, ""}}}};
    for (const v_type& v : values) {
        SCOPED_TRACE(v.index());
        EXPECT_EQ(v, round_trip(v));
    }

    // Sets bits 69, 2 and 0. Seventy bits do not fit a 64-bit integer, so a conversion through one
    // would lose or reject bit 69.
    const std::bitset<70> bits = (std::bitset<70>(1) << 69) | std::bitset<70>(0x5);
    EXPECT_EQ(bits, round_trip(bits));
    EXPECT_EQ(std::bitset<0>(), round_trip(std::bitset<0>()));

    // Infinity compares equal to itself, so EXPECT_EQ works here; a NaN part would fail even after
    // a perfect round trip.
    const std::complex<double> c(1.5, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(c, round_trip(c));
    // 0.1f has no short exact decimal form, so equality holds only if enough digits are written to
    // recover the same float.
    EXPECT_EQ(std::complex<float>(0.1f, 3), round_trip(std::complex<float>(0.1f, 3)));
}

TEST(CallerLayerTypes, SequencesAdaptorsAndTime) {
    const std::forward_list<std::string> fl{"a", "", "c c"};
    EXPECT_EQ(fl, round_trip(fl));

    const std::valarray<double> va{1.0, -2.5, 1e300};
    const std::valarray<double> va_back = round_trip(va);
    ASSERT_EQ(va.size(), va_back.size());
    // Comparing valarrays gives one bool per element, and min() is false if any of them differs.
    // The sizes are asserted first because comparing different lengths is undefined, and the empty
    // valarray is checked by size alone because min() needs an element.
    EXPECT_TRUE((va == va_back).min());
    EXPECT_EQ(0u, round_trip(std::valarray<int>()).size());

    const std::array<std::string, 3> strings{{"x", "", "y z"}};
    EXPECT_EQ(strings, round_trip(strings));
    const std::array<std::array<int, 2>, 2> nested{{{{1, 2}}, {{3, 4}}}};
    EXPECT_EQ(nested, round_trip(nested));
    const std::array<bool, 3> flags{{true, false, true}};
    EXPECT_EQ(flags, round_trip(flags));
    EXPECT_EQ((std::array<int, 0>()), round_trip(std::array<int, 0>()));

    std::stack<int> s;
    s.push(1);
    s.push(2);
    EXPECT_EQ(s, round_trip(s));
    std::queue<std::string> q;
    q.push("first");
    q.push("second");
    EXPECT_EQ(q, round_trip(q));
    // priority_queue has no operator==, so the copy is checked by popping: 5, 1, 9, 3 must come
    // out as 9, 5, 3, 1.
    std::priority_queue<int> pq;
    for (int i : {5, 1, 9, 3}) {
        pq.push(i);
    }
    std::priority_queue<int> pq_back = round_trip(pq);
    for (int expected : {9, 5, 3, 1}) {
        ASSERT_FALSE(pq_back.empty());
        EXPECT_EQ(expected, pq_back.top());
        pq_back.pop();
    }

    // The count exceeds 32 bits and is negative, so both a narrowed and an unsigned representation
    // would show.
    const std::chrono::nanoseconds ns(-1234567890123);
    EXPECT_EQ(ns, round_trip(ns));
    const std::chrono::duration<double> half(0.5);
    EXPECT_EQ(half, round_trip(half));
    // Compared at the clock's full resolution; rounding to a coarser unit while saving would make
    // this fail.
    const auto now = std::chrono::system_clock::now();
    EXPECT_EQ(now, round_trip(now));
}

// A priority queue from a hand-edited archive is put back in heap order.
TEST(CallerLayerTypes, PriorityQueueRestoresHeapOrder) {
    // The count 4 comes first and the elements are 1 9 3 5. With 1 in front this is no max-heap,
    // so elements placed in the container as read would make top() return 1 first.
    std::istringstream is(header + " 4 0 1 9 3 5\n");
    text_iarchive ia(is);
    std::priority_queue<int> pq;
    ia >> pq;
    std::vector<int> order;
    while (!pq.empty()) {
        order.push_back(pq.top());
        pq.pop();
    }
    EXPECT_EQ((std::vector<int>{9, 5, 3, 1}), order);
}

TEST(CallerLayerTypes, HostileValues) {
    // Each case loads a different type, so the target lives inside the lambda and std::function
    // gives all cases one signature.
    struct Case {
        const char* name;
        std::string text;
        std::function<void(text_iarchive&)> load;
        int code;
    };
    const Case cases[] = {
        {"variant index out of range", header + " 2 5",
         [](text_iarchive& ia) {
             // Two alternatives allow index 0 or 1; 5 must be refused before any value is read for
             // it.
             std::variant<int, double> v;
             ia >> v;
         },
         archive_exception::input_stream_error},
        {"bitset of the wrong width", header + " 3 101",
         [](text_iarchive& ia) {
             // The stored length 3 disagrees with the width 4.
             std::bitset<4> b;
             ia >> b;
         },
         archive_exception::array_size_too_short},
        {"bitset with other characters", header + " 4 1021",
         [](text_iarchive& ia) {
             // The length 4 is right here, but the third character is 2, which is no binary digit.
             std::bitset<4> b;
             ia >> b;
         },
         archive_exception::array_size_too_short},
        {"valarray with a huge count", header + " 4611686018427387904 1 2",
         [](text_iarchive& ia) {
             // The count is 2^62. At four bytes per int that is 2^64 bytes, which wraps to 0 in a
             // 64-bit size, so the count cannot be trusted for an allocation. The load has to end
             // with a stream error once the two elements run out.
             std::valarray<int> v;
             ia >> v;
         },
         archive_exception::input_stream_error},
        {"forward_list with a huge count", header + " 4611686018427387904 0 1 2",
         [](text_iarchive& ia) {
             std::forward_list<int> l;
             ia >> l;
         },
         archive_exception::input_stream_error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream is(c.text);
        text_iarchive ia(is);
        // Stays -1 when the load raises nothing, so an input accepted by mistake shows up in the
        // comparison. An exception of another type, such as bad_alloc, is not caught here and
        // fails the test.
        int code = -1;
        try {
            c.load(ia);
        } catch (const archive_exception& e) {
            code = e.code;
        }
        EXPECT_EQ(c.code, code);
    }
}

TEST(CallerLayerTypes, WeakPointersShareWithTheArchivesSharedPointers) {
    std::map<std::string, std::weak_ptr<node>> index;
    std::vector<std::shared_ptr<node>> owners;
    for (int i = 0; i < 3; ++i) {
        owners.push_back(std::make_shared<node>());
        owners.back()->value = i * 10;
    }
    index["a"] = owners[0];
    index["b"] = owners[2];
    index["b2"] = owners[2];
    index["gone"] = std::weak_ptr<node>();
    // Both containers go into one archive, since objects are recognised as the same within a
    // single archive. Separate archives would give the index nodes of its own.
    const std::string text = written([&](text_oarchive& oa) { oa << owners << index; });

    std::vector<std::shared_ptr<node>> owners_back;
    std::map<std::string, std::weak_ptr<node>> index_back;
    {
        // The block ends the archive before the checks, so any share of ownership it holds is gone
        // by the time owners_back is cleared and expiry is tested.
        std::istringstream is(text);
        text_iarchive ia(is);
        ia >> owners_back >> index_back;
    }
    ASSERT_EQ(3u, owners_back.size());
    // The size is asserted before operator[] is used, because that operator would quietly insert
    // an empty entry for a missing key.
    ASSERT_EQ(4u, index_back.size());
    EXPECT_EQ(owners_back[0], index_back["a"].lock());
    EXPECT_EQ(owners_back[2], index_back["b"].lock());
    EXPECT_EQ(owners_back[2], index_back["b2"].lock());
    EXPECT_TRUE(index_back["gone"].expired());
    EXPECT_EQ(20, index_back["b"].lock()->value);
    // With the archive gone, the weak pointers follow the shared ones.
    owners_back.clear();
    EXPECT_TRUE(index_back["a"].expired());
}

// The names the layer adds are for formats that use them; the text bytes
// are the tokens alone.
TEST(CallerLayerTypes, TextLayoutOfNamedParts) {
    const std::string text = written([](text_oarchive& oa) {
        oa << std::vector<int>{4, 5} << std::make_pair(1, std::string("ab")) << std::optional<int>(6)
           << std::tuple<int, char>(7, 'x') << std::variant<int, double>(2.5) << std::bitset<3>(5)
           << std::complex<double>(1, 2) << std::chrono::seconds(9);
    });
    // In order: 2 0 4 5 is the vector with its count first, 1 2 ab the pair with the string's
    // length, 1 6 the engaged optional, 7 120 the tuple with 'x' as a number, 1 2.5 the variant's
    // index and value, 3 101 the bitset's width and digits, 1 2 the complex and 9 the seconds.
    EXPECT_EQ(header + " 2 0 4 5 1 2 ab 1 6 7 120 1 2.5 3 101 1 2 9\n", text);
}

// ---- construction hook ----------------------------------------------------

TEST(CallerLayerConstruction, ClassesWithoutDefaultConstructor) {
    point* raw = new point(3, 4);
    raw->label = 1;
    auto unique = std::make_unique<point>(5, 6);
    unique->label = 2;
    auto shared = std::make_shared<point>(7, 8);
    shared->label = 3;
    // The pointer's static type is animal, so the archive must record which class it holds, and
    // loading must find dog and its hook from that record.
    std::shared_ptr<animal> pet = std::make_shared<dog>("rex");
    pet->legs = 4;
    const std::string text = written([&](text_oarchive& oa) {
        // Saving through a pointer to const matches the const point* that the saving hook takes.
        const point* r = raw;
        oa << r << unique << shared << pet;
    });
    delete raw;
    // The constructor's arguments come before the object's members.
    EXPECT_EQ(0u, text.find(header + " 0 1 0\n0 3 4 1"));

    std::istringstream is(text);
    text_iarchive ia(is);
    point* raw_back = nullptr;
    std::unique_ptr<point> unique_back;
    std::shared_ptr<point> shared_back;
    std::shared_ptr<animal> pet_back;
    ia >> raw_back >> unique_back >> shared_back >> pet_back;
    ASSERT_NE(nullptr, raw_back);
    EXPECT_EQ(3, raw_back->x());
    EXPECT_EQ(4, raw_back->y());
    EXPECT_EQ(1, raw_back->label);
    // A raw pointer loaded successfully belongs to the caller, unlike the smart pointers below,
    // which free their own objects.
    delete raw_back;
    ASSERT_NE(nullptr, unique_back);
    EXPECT_EQ(5, unique_back->x());
    EXPECT_EQ(2, unique_back->label);
    ASSERT_NE(nullptr, shared_back);
    EXPECT_EQ(8, shared_back->y());
    EXPECT_EQ(3, shared_back->label);
    ASSERT_NE(nullptr, pet_back);
    // The name proves that the hook ran for the derived class, and legs proves that the base part
    // was loaded after it.
    EXPECT_EQ("rex barks", pet_back->sound());
    EXPECT_EQ(4, pet_back->legs);
}

TEST(CallerLayerConstruction, FailureInsideTheHookFreesTheStorage) {
    const std::string text = written([](text_oarchive& oa) {
        auto p = std::make_unique<point>(1, 2);
        oa << p;
    });
    // Cut between the two constructor arguments.
    const std::string cut = text.substr(0, text.find(" 1 2") + 2);
    // The cut keeps " 1" and drops " 2", so x is read as 1 and the input ends before y.
    std::istringstream is(cut);
    text_iarchive ia(is);
    std::unique_ptr<point> p;
    // The hook throws before its placement new, so the storage holds no point: it must be released
    // without running a destructor, and p must stay null.
    EXPECT_THROW(ia >> p, archive_exception);
    EXPECT_EQ(nullptr, p);
    // After the failed load this call must not release the same storage a second time.
    ia.delete_created_pointers();
}

// ---- error texts ----------------------------------------------------------

TEST(CallerLayerErrors, MessagesNameTheClass) {
    hidden h;
    const animal* p = &h;
    std::ostringstream os;
    text_oarchive oa(os);
    try {
        oa << p;
        ADD_FAILURE() << "no exception";
    } catch (const archive_exception& e) {
        EXPECT_EQ(archive_exception::unregistered_class, e.code);
        EXPECT_NE(std::string::npos, std::string(e.what()).find("caller::hidden")) << e.what();
    }

    // Written by a program whose versioned is at version 2.
    std::istringstream is(header + " 1 2 5\n");
    text_iarchive ia(is);
    versioned v;
    try {
        // The stored version 2 is above the registered 1, so the load must stop with an error that
        // names the class.
        ia >> v;
        ADD_FAILURE() << "no exception";
    } catch (const archive_exception& e) {
        EXPECT_EQ(archive_exception::class_version_error, e.code);
        EXPECT_NE(std::string::npos, std::string(e.what()).find("caller::versioned")) << e.what();
    }
}

// ---- block calls ----------------------------------------------------------

// Text archives that also offer the block calls, writing the elements as the
// plain archive would, and counting the calls.
class block_oarchive : public vantle::archive::text_oarchive_impl<block_oarchive> {
public:
    // The base is built with flags 0 and init() is called from here. The block test compares the
    // complete text, header included, with a plain archive's.
    explicit block_oarchive(std::ostream& os) : text_oarchive_impl<block_oarchive>(os, 0) { init(); }
    // Offering this member is what has_array_optimization detects. Each element goes through the
    // ordinary operator, so a run of n elements counts as one call yet gives the usual tokens.
    template <class T>
    void save_array(const T* p, std::size_t n) {
        ++calls;
        for (std::size_t i = 0; i < n; ++i) {
            *this << p[i];
        }
    }
    int calls = 0;
};

class block_iarchive : public vantle::archive::text_iarchive_impl<block_iarchive> {
public:
    explicit block_iarchive(std::istream& is) : text_iarchive_impl<block_iarchive>(is, 0) { init(); }
    // Fills n elements that already exist at p, so a container must have its final size before the
    // call. It has to read as many elements, in the same order, as save_array wrote.
    template <class T>
    void load_array(T* p, std::size_t n) {
        ++calls;
        for (std::size_t i = 0; i < n; ++i) {
            *this >> p[i];
        }
    }
    int calls = 0;
};

// The trait must tell the two kinds of archive apart: true for those with the block members, false
// for the plain ones, which keep looping over elements.
static_assert(vantle::serialization::detail::has_array_optimization<block_oarchive>::value);
static_assert(vantle::serialization::detail::has_array_optimization<block_iarchive>::value);
static_assert(!vantle::serialization::detail::has_array_optimization<text_oarchive>::value);
static_assert(!vantle::serialization::detail::has_array_optimization<text_iarchive>::value);

TEST(CallerLayerBlocks, ArithmeticRunsUseOneBlockCall) {
    const std::vector<int> ints{1, 2, 3};
    const std::array<double, 2> doubles{{0.5, -1}};
    const std::valarray<float> floats{1.5f, 2.5f};
    // A vector<bool> is packed and has no array of bool to point at, so it cannot be handed over
    // as a block.
    const std::vector<bool> bits{true, false};
    const std::vector<std::string> strings{"a"};
    const std::vector<int> none;
    std::ostringstream os;
    int save_calls = 0;
    {
        block_oarchive oa(os);
        oa << ints << doubles << floats << bits << strings << none;
        // The counter is copied out because the archive ends with this block, before its text is
        // compared.
        save_calls = oa.calls;
    }
    // One call for each non-empty arithmetic run; bool and strings loop.
    EXPECT_EQ(3, save_calls);
    // The same bytes as the plain text archive.
    EXPECT_EQ(written([&](text_oarchive& oa) { oa << ints << doubles << floats << bits << strings << none; }),
              os.str());

    std::istringstream is(os.str());
    block_iarchive ia(is);
    std::vector<int> ints_back;
    std::array<double, 2> doubles_back{};
    std::valarray<float> floats_back;
    std::vector<bool> bits_back;
    std::vector<std::string> strings_back;
    // Starts with an element so that loading an empty vector has to clear the target; otherwise
    // the 9 would survive.
    std::vector<int> none_back{9};
    ia >> ints_back >> doubles_back >> floats_back >> bits_back >> strings_back >> none_back;
    // Loading must make the same choice as saving: ints, doubles and floats each take one call,
    // and the other three none.
    EXPECT_EQ(3, ia.calls);
    EXPECT_EQ(ints, ints_back);
    EXPECT_EQ(doubles, doubles_back);
    ASSERT_EQ(2u, floats_back.size());
    EXPECT_EQ(2.5f, floats_back[1]);
    EXPECT_EQ(bits, bits_back);
    EXPECT_EQ(strings, strings_back);
    EXPECT_TRUE(none_back.empty());
}

}  // namespace
