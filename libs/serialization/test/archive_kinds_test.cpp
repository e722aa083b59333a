// The standard-type headers and the construction hook through every archive
// kind: text, binary and XML, each round trip of one assortment of values.
#include <vantle/archive.hpp>
#include <vantle/archive/binary_iarchive.hpp>
#include <vantle/archive/binary_oarchive.hpp>
#include <vantle/archive/xml_iarchive.hpp>
#include <vantle/archive/xml_oarchive.hpp>
#include <vantle/serialization.hpp>
#include <vantle/serialization/export.hpp>

#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <chrono>
#include <complex>
#include <cstdint>
#include <forward_list>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <sstream>
#include <stack>
#include <string>
#include <tuple>
#include <valarray>
#include <variant>
#include <vector>

namespace kinds {

using vantle::serialization::make_nvp;

// Saves one assortment of standard-library values and smart pointers to a string stream, loads it
// into a fresh object and compares the two, once per archive kind. The same serialize member
// describes both directions, so the order of fields agrees by construction. The owl class also
// goes through the construction hooks, because its name can be set just by its constructor.
struct bird {
    virtual ~bird() = default;
    int wings = 2;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& make_nvp("wings", wings);
    }
};

// Exported, and built only through its constructor.
class owl : public bird {
public:
    explicit owl(std::string name) : m_name(std::move(name)) {}
    const std::string& name() const { return m_name; }
    std::vector<double> sightings;
    template <class A>
    void serialize(A& ar, unsigned) {
        // The name is missing here on purpose: save_construct_data writes it, since it is needed
        // before an owl exists to call serialize on.
        ar& make_nvp("bird", vantle::serialization::base_object<bird>(*this));
        ar& make_nvp("sightings", sightings);
    }

private:
    std::string m_name;
};

template <class A>
void save_construct_data(A& ar, const owl* o, unsigned) {
    ar << make_nvp("name", o->name());
}

// Receives raw storage, not a live owl, so it must not read through o before the placement new
// below. The name is read first because the constructor needs it.
template <class A>
void load_construct_data(A& ar, owl* o, unsigned) {
    std::string name;
    ar >> make_nvp("name", name);
    ::new (o) owl(name);
}

struct cell {
    int value = 0;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& make_nvp("value", value);
    }
};

// The value is 1099511627781; cut to 32 bits it would come back as 5, so a narrowed underlying
// type shows up in the comparison.
enum class wide : std::uint64_t { big = (std::uint64_t(1) << 40) + 5 };

using row = std::tuple<int, std::string, double>;

struct assortment {
    std::tuple<int, std::string, std::optional<char>> t;
    std::variant<std::monostate, int, std::vector<row>> v;
    // Seventy bits do not fit into one 64-bit word.
    std::bitset<70> bits;
    std::complex<double> c;
    std::forward_list<std::string> fl;
    std::chrono::microseconds us{0};
    std::chrono::system_clock::time_point when;
    std::valarray<float> va;
    std::array<std::string, 2> strings;
    std::array<std::int64_t, 3> numbers{};
    std::stack<int> s;
    std::queue<std::string> q;
    std::priority_queue<int> pq;
    std::vector<std::shared_ptr<cell>> cells;
    std::map<std::string, std::weak_ptr<cell>> index;
    wide w = wide::big;
    std::shared_ptr<bird> pet;
    std::unique_ptr<owl> own;

    template <class A>
    void serialize(A& ar, unsigned) {
        ar& make_nvp("t", t) & make_nvp("v", v) & make_nvp("bits", bits) & make_nvp("c", c) & make_nvp("fl", fl) &
            make_nvp("us", us) & make_nvp("when", when) & make_nvp("va", va) & make_nvp("strings", strings) &
            make_nvp("numbers", numbers) & make_nvp("s", s) & make_nvp("q", q) & make_nvp("pq", pq) &
            make_nvp("cells", cells) & make_nvp("index", index) & make_nvp("w", w) & make_nvp("pet", pet) &
            make_nvp("own", own);
    }
};

}  // namespace kinds

// A shared_ptr<bird> does not tell the loader which class to build; this key goes into the archive
// and leads it back to owl.
VANTLE_CLASS_EXPORT_GUID(kinds::owl, "kinds.owl")

namespace {

using namespace kinds;

template <class O, class I>
struct kind {
    using oarchive = O;
    using iarchive = I;
};

template <class K>
class ArchiveKinds : public ::testing::Test {};

using all_kinds = ::testing::Types<kind<vantle::archive::text_oarchive, vantle::archive::text_iarchive>,
                                   kind<vantle::archive::binary_oarchive, vantle::archive::binary_iarchive>,
                                   kind<vantle::archive::xml_oarchive, vantle::archive::xml_iarchive>>;
TYPED_TEST_SUITE(ArchiveKinds, all_kinds);

// Stops the build if the binary archives lose the array optimization; the round trip compares
// values and could pass without it.
static_assert(vantle::serialization::detail::has_array_optimization<vantle::archive::binary_oarchive>::value);
static_assert(vantle::serialization::detail::has_array_optimization<vantle::archive::binary_iarchive>::value);

TYPED_TEST(ArchiveKinds, AssortmentRoundTrips) {
    using O = typename TypeParam::oarchive;
    using I = typename TypeParam::iarchive;
    assortment a;
    a.t = {-4, "a b", 'z'};
    // Picks the variant's third alternative, so the index has to survive along with the nested
    // tuples.
    a.v = std::vector<row>{{1, "one", 0.5}, {2, "", -1e300}};
    // Sets bits 69, 2 and 1, the highest one lying beyond the first 64.
    a.bits = (std::bitset<70>(1) << 69) | std::bitset<70>(6);
    a.c = {1.25, -2};
    // The last string holds characters that are markup in XML and must come back unchanged.
    a.fl = {"x", "", "<y&z>"};
    a.us = std::chrono::microseconds(-77);
    a.when = std::chrono::system_clock::time_point(std::chrono::system_clock::duration(123456789));
    a.va = {1.5f, -0.25f};
    a.strings = {{"p", "q r"}};
    // The cast comes before the shift, as 1 << 62 would overflow an int.
    a.numbers = {{-1, 0, std::int64_t(1) << 62}};
    a.s.push(3);
    a.s.push(4);
    a.q.push("front");
    a.q.push("back");
    for (int i : {2, 8, 5}) {
        a.pq.push(i);
    }
    for (int i = 0; i < 3; ++i) {
        a.cells.push_back(std::make_shared<cell>());
        a.cells.back()->value = 10 + i;
    }
    // Weak pointers own nothing; they can be locked after loading because cells holds the owners.
    // Two keys share one cell, to check that identity survives.
    a.index["first"] = a.cells[0];
    a.index["last"] = a.cells[2];
    a.index["again"] = a.cells[2];
    auto pet = std::make_shared<owl>("hoot");
    pet->wings = 3;
    pet->sightings = {1.5, 2.5};
    a.pet = pet;
    a.own = std::make_unique<owl>("mine");

    std::stringstream ss;
    {
        // The inner scope destroys the archive before the stream is read, so anything it writes on
        // destruction is already there.
        O oa(ss);
        oa << make_nvp("assortment", a);
    }
    assortment b;
    {
        I ia(ss);
        ia >> make_nvp("assortment", b);
    }
    EXPECT_EQ(a.t, b.t);
    EXPECT_EQ(a.v, b.v);
    EXPECT_EQ(a.bits, b.bits);
    EXPECT_EQ(a.c, b.c);
    EXPECT_EQ(a.fl, b.fl);
    EXPECT_EQ(a.us, b.us);
    EXPECT_EQ(a.when, b.when);
    // Comparing two valarrays with == gives a result per element rather than one bool, so the size
    // and one element are checked instead.
    ASSERT_EQ(2u, b.va.size());
    EXPECT_EQ(-0.25f, b.va[1]);
    EXPECT_EQ(a.strings, b.strings);
    EXPECT_EQ(a.numbers, b.numbers);
    EXPECT_EQ(a.s, b.s);
    EXPECT_EQ(a.q, b.q);
    // std::priority_queue has no ==, so size and top stand in for it: of 2, 8 and 5 the top must
    // be 8.
    ASSERT_EQ(3u, b.pq.size());
    EXPECT_EQ(8, b.pq.top());
    ASSERT_EQ(3u, b.cells.size());
    EXPECT_EQ(12, b.cells[2]->value);
    // Comparing shared pointers compares addresses, so this fails if the index refers to an equal
    // copy instead of the very cell in the vector.
    EXPECT_EQ(b.cells[0], b.index["first"].lock());
    EXPECT_EQ(b.cells[2], b.index["last"].lock());
    EXPECT_EQ(b.cells[2], b.index["again"].lock());
    EXPECT_EQ(wide::big, b.w);
    // Succeeds just if the loader built an owl and not a plain bird; the assertion after it keeps
    // a null result from being dereferenced.
    const auto* owl_back = dynamic_cast<const owl*>(b.pet.get());
    ASSERT_NE(nullptr, owl_back);
    EXPECT_EQ("hoot", owl_back->name());
    EXPECT_EQ(3, owl_back->wings);
    EXPECT_EQ(pet->sightings, owl_back->sightings);
    ASSERT_NE(nullptr, b.own);
    EXPECT_EQ("mine", b.own->name());
}

}  // namespace
