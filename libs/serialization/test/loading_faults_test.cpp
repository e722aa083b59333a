// Loads that fail part way, or that hostile inputs push to their limits:
// every object the archive creates is freed exactly once, owners are never
// undercut, tracked addresses stay right, and deep nesting is refused on
// any ordinary stack.
#include <vantle/archive.hpp>
#include <vantle/serialization.hpp>
#include <vantle/serialization/export.hpp>

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace faults {

// Counts live instances of the classes below and every destruction of an
// object that is not alive (a double deletion), so the release build sees
// what the sanitizers would.
struct census {
    static inline std::set<const void*> alive;
    static inline int bad_deletions = 0;
    static void born(const void* p) { alive.insert(p); }
    static void died(const void* p) {
        if (alive.erase(p) == 0) {
            ++bad_deletions;
        }
    }
    static void reset() {
        alive.clear();
        bad_deletions = 0;
    }
};

// A node whose shared_ptr may point back to itself or to its owner.
struct snode {
    int value = 0;
    std::shared_ptr<snode> next;
    int tail = 0;
    snode() { census::born(this); }
    snode(const snode&) = delete;
    ~snode() { census::died(this); }
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& value& next& tail;
    }
};

// Never tracked, so a pointer to it is not in the object table.
struct leaf {
    int value = 0;
    leaf() { census::born(this); }
    leaf(const leaf&) = delete;
    ~leaf() { census::died(this); }
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& value;
    }
};

struct leaf_holder {
    leaf* a = nullptr;
    leaf* b = nullptr;
    int tail = 0;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& a& b& tail;
    }
};

// 64 KiB per element, tracked, so 1,025 of them exceed what a vector
// reserves ahead of its input.
struct big {
    int id = 0;
    big* ref = nullptr;
    char pad[65536 - sizeof(int) - sizeof(big*)] = {};
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& id& ref;
    }
};

struct big_holder {
    std::vector<big> items;
    big* first = nullptr;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& items& first;
    }
};

struct chain {
    int value = 0;
    chain* next = nullptr;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& value& next;
    }
};

// Nests without the core: serialized directly, never tracked.
struct tree {
    std::vector<tree> kids;
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& kids;
    }
};

// Frees what it loaded first before loading the second, so the second
// object may land where the first one was (the four before it make the
// core's own tables settle, so with glibc it does).
struct recycler {
    std::unique_ptr<chain> warm[4];
    std::unique_ptr<chain> first;
    std::unique_ptr<chain> second;
    template <class A>
    void save(A& ar, unsigned) const {
        ar << warm << first << second;
    }
    template <class A>
    void load(A& ar, unsigned) {
        ar >> warm;
        ar >> first;
        first.reset();
        ar >> second;
    }
    VANTLE_SERIALIZATION_SPLIT_MEMBER()
};

// Refuses a negative value after its members loaded, with an exception of
// its own that the caller may catch and go on.
struct picky {
    int v = 0;
    std::shared_ptr<picky> self;
    // A size nothing else in the load allocates, so the allocator hands the
    // freed storage of a refused object to the next one.
    char pad[360] = {};
    picky() { census::born(this); }
    picky(const picky&) = delete;
    ~picky() { census::died(this); }
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& v& self;
        if (A::is_loading::value && v < 0) {
            throw std::invalid_argument("negative");
        }
    }
};

enum class wide_enum : std::uint64_t { small = 1, large = (std::uint64_t(1) << 40) + 5 };
enum class u32_enum : std::uint32_t { top = 0xFFFFFFFFu };
enum class i8_enum : std::int8_t { low = -5 };
enum plain_enum { plain_a = 3 };

}  // namespace faults

VANTLE_CLASS_TRACKING(faults::leaf, vantle::serialization::track_never)
VANTLE_CLASS_TRACKING(faults::big, ::vantle::serialization::track_always)
VANTLE_CLASS_IMPLEMENTATION(faults::tree, vantle::serialization::object_serializable)
VANTLE_CLASS_TRACKING(faults::tree, track_never)

namespace {

using vantle::archive::archive_exception;
using vantle::archive::text_iarchive;
using vantle::archive::text_oarchive;
using namespace faults;

const std::string header = "22 serialization::archive 20";

template <class F>
std::string written(F f) {
    std::ostringstream os;
    {
        text_oarchive oa(os);
        f(oa);
    }
    return os.str();
}

// The code of the archive_exception the load raises, or -1.
int code_of(const std::string& text, const std::function<void(text_iarchive&)>& load) {
    std::istringstream is(text);
    text_iarchive ia(is);
    int code = -1;
    try {
        load(ia);
    } catch (const archive_exception& e) {
        code = e.code;
    }
    ia.delete_created_pointers();
    return code;
}

// ---- shared_ptr to an object still loading --------------------------------

TEST(LoadingFaults, SharedPointerToAnObjectStillLoading) {
    const std::string self = written([](text_oarchive& oa) {
        auto n = std::make_shared<snode>();
        n->value = 1;
        n->tail = 2;
        n->next = n;
        oa << n;
        n->next.reset();
    });
    const std::string pair = written([](text_oarchive& oa) {
        // a owns b, and b points back to a while a is still loading.
        auto a = std::make_shared<snode>();
        auto b = std::make_shared<snode>();
        a->value = 1;
        b->value = 2;
        a->next = b;
        b->next = a;
        oa << a;
        a->next.reset();
    });
    census::reset();
    struct Case {
        const char* name;
        std::string text;
        bool then_int;  // a missing int after the graph
        bool fails;
    };
    const Case cases[] = {
        {"self, whole", self, false, false},
        {"self, cut inside tail", self.substr(0, self.size() - 2), false, true},
        {"self, missing int after", self, true, true},
        {"owner cycle, whole", pair, false, false},
        {"owner cycle, cut inside the owner's tail", pair.substr(0, pair.size() - 2), false, true},
        {"owner cycle, missing int after", pair, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::shared_ptr<snode> p;
            {
                std::istringstream is(c.text);
                text_iarchive ia(is);
                bool failed = false;
                try {
                    ia >> p;
                    if (c.then_int) {
                        int i = 0;
                        ia >> i;
                    }
                } catch (const archive_exception& e) {
                    EXPECT_EQ(archive_exception::input_stream_error, e.code);
                    failed = true;
                }
                EXPECT_EQ(c.fails, failed);
                ia.delete_created_pointers();
                ia.delete_created_pointers();
            }
            if (p != nullptr) {
                // Still owned by the caller and intact after the archive is gone.
                EXPECT_EQ(1, p->value);
                ASSERT_NE(nullptr, p->next);
                EXPECT_EQ(p, p->next->next == nullptr ? p->next : p->next->next);
                // Break the cycle the graph holds so it can be freed.
                std::shared_ptr<snode> next = std::move(p->next);
                if (next != nullptr) {
                    next->next.reset();
                }
            } else {
                EXPECT_TRUE(c.fails);
            }
        }
        EXPECT_EQ(0, census::bad_deletions);
        EXPECT_TRUE(census::alive.empty()) << census::alive.size() << " objects left";
        census::reset();
    }
}

// ---- pointers the archive does not track ----------------------------------

TEST(LoadingFaults, UntrackedObjectsAreFreedAfterAFailure) {
    const std::string text = written([](text_oarchive& oa) {
        leaf x;
        leaf y;
        leaf_holder h{&x, &y, 9};
        oa << h;
    });
    census::reset();
    // Cut inside the tail, after both leaves loaded.
    EXPECT_EQ(archive_exception::input_stream_error, code_of(text.substr(0, text.size() - 2), [](text_iarchive& ia) {
                  leaf_holder h;
                  ia >> h;
              }));
    EXPECT_EQ(0, census::bad_deletions);
    EXPECT_TRUE(census::alive.empty()) << census::alive.size() << " leaves left";
    census::reset();
    // After a whole load the caller owns them.
    {
        std::istringstream is(text);
        text_iarchive ia(is);
        leaf_holder h;
        ia >> h;
        EXPECT_EQ(2u, census::alive.size());
        EXPECT_NE(h.a, h.b);
        delete h.a;
        delete h.b;
    }
    EXPECT_EQ(0, census::bad_deletions);
    census::reset();
}

// ---- vectors of tracked elements beyond the reserve -----------------------

TEST(LoadingFaults, TrackedVectorElementsNeverDangle) {
    // 1,024 elements of 64 KiB are what a vector reserves ahead of its input.
    struct Case {
        const char* name;
        std::size_t count;
        bool back_references;  // each element after the first points to it
        int code;
    };
    const Case cases[] = {
        {"beyond the reserve, pointer after the vector", 1025, false, -1},
        {"within the reserve, pointers inside the elements", 1000, true, -1},
        // Growing would move elements a loaded pointer refers to.
        {"beyond the reserve, pointers inside the elements", 1025, true, archive_exception::pointer_conflict},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        {
            auto h = std::make_unique<big_holder>();
            h->items.resize(c.count);
            for (std::size_t i = 0; i < c.count; ++i) {
                h->items[i].id = static_cast<int>(i);
                h->items[i].ref = c.back_references && i > 0 ? &h->items[0] : nullptr;
            }
            h->first = &h->items[0];
            text = written([&](text_oarchive& oa) { oa << *h; });
        }
        auto h = std::make_unique<big_holder>();
        const int code = code_of(text, [&](text_iarchive& ia) { ia >> *h; });
        ASSERT_EQ(c.code, code);
        if (code != -1) {
            continue;
        }
        ASSERT_EQ(c.count, h->items.size());
        EXPECT_EQ(&h->items[0], h->first);
        for (std::size_t i = 0; i < c.count; ++i) {
            ASSERT_EQ(static_cast<int>(i), h->items[i].id);
            ASSERT_EQ(c.back_references && i > 0 ? &h->items[0] : nullptr, h->items[i].ref) << i;
        }
    }
}

// An owner that freed its object leaves nothing behind for the object the
// allocator puts at the same address next.
TEST(LoadingFaults, AddressFreedByAUniqueOwnerCanBeOwnedAgain) {
    const std::string text = written([](text_oarchive& oa) {
        recycler r;
        for (auto& w : r.warm) {
            w = std::make_unique<chain>();
        }
        r.first = std::make_unique<chain>();
        r.second = std::make_unique<chain>();
        r.second->value = 8;
        oa << r;
    });
    for (int i = 0; i < 4; ++i) {
        std::istringstream is(text);
        text_iarchive ia(is);
        recycler r;
        ASSERT_NO_THROW(ia >> r);
        ASSERT_NE(nullptr, r.second);
        EXPECT_EQ(8, r.second->value);
    }
}

// A load refused by the class itself, caught by the caller who goes on: the
// shared state that joined the refused object goes with it, so an object
// later put at the same address gets an owner of its own.
TEST(LoadingFaults, LoadingGoesOnAfterARefusedSharedObject) {
    const std::string text = written([](text_oarchive& oa) {
        auto bad = std::make_shared<picky>();
        bad->v = -1;
        bad->self = bad;
        oa << bad;
        bad->self.reset();
        std::vector<std::shared_ptr<picky>> goods;
        for (int i = 0; i < 6; ++i) {
            goods.push_back(std::make_shared<picky>());
            goods.back()->v = i;
            oa << goods.back();
        }
    });
    census::reset();
    {
        std::istringstream is(text);
        text_iarchive ia(is);
        std::shared_ptr<picky> p;
        EXPECT_THROW(ia >> p, std::invalid_argument);
        std::vector<std::shared_ptr<picky>> goods(6);
        for (int i = 0; i < 6; ++i) {
            ia >> goods[static_cast<std::size_t>(i)];
            EXPECT_EQ(i, goods[static_cast<std::size_t>(i)]->v);
        }
    }
    EXPECT_EQ(0, census::bad_deletions);
    EXPECT_TRUE(census::alive.empty()) << census::alive.size() << " objects left";
    census::reset();
}

// ---- nesting against the real stack ---------------------------------------

// Runs f on a thread with the given stack size.
void on_stack(std::size_t size, const std::function<void()>& f) {
    pthread_attr_t attr;
    ASSERT_EQ(0, pthread_attr_init(&attr));
    ASSERT_EQ(0, pthread_attr_setstacksize(&attr, size));
    pthread_t thread;
    auto body = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(0, pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&f)));
    pthread_attr_destroy(&attr);
    ASSERT_EQ(0, pthread_join(thread, nullptr));
}

std::string chain_of(std::size_t n) {
    std::string s = header + " 0 1 0\n0 0";
    for (std::size_t i = 1; i < n; ++i) {
        s += " 0\n" + std::to_string(i) + " 0";
    }
    return s + " -1\n";
}

// A tree nested n deep: each level a vector of one tree.
std::string tree_of(std::size_t n) {
    std::string s = header;
    for (std::size_t i = 0; i < n; ++i) {
        s += " 1 0";
    }
    return s + " 0 0\n";
}

TEST(LoadingFaults, DeepNestingIsRefusedOnSmallStacks) {
    const std::size_t deep = vantle::archive::detail::basic_iarchive::max_nesting_depth;
    const std::string pointers = chain_of(deep);
    const std::string direct = tree_of(400000);
    const std::size_t kib = 1024;
    const std::size_t sizes[] = {256 * kib, 512 * kib, 1024 * kib, 4096 * kib, 8192 * kib};
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size / kib);
        int pointer_code = -2;
        int direct_code = -2;
        on_stack(size, [&] {
            // delete_created_pointers frees the chain whether it loaded or not.
            pointer_code = code_of(pointers, [](text_iarchive& ia) {
                chain* p = nullptr;
                ia >> p;
            });
            direct_code = code_of(direct, [](text_iarchive& ia) {
                tree t;
                ia >> t;
            });
        });
        // Either it fits or it is refused; never a crash.
        EXPECT_TRUE(pointer_code == -1 || pointer_code == archive_exception::input_stream_error) << pointer_code;
        EXPECT_EQ(archive_exception::input_stream_error, direct_code);
        if (size == 256 * kib) {
            EXPECT_EQ(archive_exception::input_stream_error, pointer_code);
        }
    }
}

// ---- enumerations through their underlying type ---------------------------

TEST(LoadingFaults, EnumerationsKeepTheirWholeValue) {
    const std::string text =
        written([](text_oarchive& oa) { oa << wide_enum::large << u32_enum::top << i8_enum::low << plain_a; });
    EXPECT_EQ(header + " 1099511627781 4294967295 -5 3\n", text);
    std::istringstream is(text);
    text_iarchive ia(is);
    wide_enum w{};
    u32_enum u{};
    i8_enum i{};
    faults::plain_enum p{};
    ia >> w >> u >> i >> p;
    EXPECT_EQ(wide_enum::large, w);
    EXPECT_EQ(u32_enum::top, u);
    EXPECT_EQ(i8_enum::low, i);
    EXPECT_EQ(plain_a, p);
}

TEST(LoadingFaults, EnumerationsWrittenAsIntStillLoad) {
    // What the int-writing layout gave for the same values.
    std::istringstream is(header + " 1 -1 -5 3\n");
    text_iarchive ia(is);
    wide_enum w{};
    u32_enum u{};
    i8_enum i{};
    faults::plain_enum p{};
    ia >> w >> u >> i >> p;
    EXPECT_EQ(wide_enum::small, w);
    EXPECT_EQ(u32_enum::top, u);
    EXPECT_EQ(i8_enum::low, i);
    EXPECT_EQ(plain_a, p);
}

// ---- the text archive's empty binary block --------------------------------

TEST(LoadingFaults, EmptyBinaryBlockKeepsTheLineBreak) {
    const std::string text = written([](text_oarchive& oa) {
        oa.save_binary(nullptr, 0);
        oa << 7;
    });
    EXPECT_EQ(header + "\n\n7\n", text);
    for (const std::string& input : {header + "\n\n7\n", header + "\n7\n"}) {
        SCOPED_TRACE(input);
        std::istringstream is(input);
        text_iarchive ia(is);
        ia.load_binary(nullptr, 0);
        int seven = 0;
        ia >> seven;
        EXPECT_EQ(7, seven);
    }
}

// ---- number tokens longer than any buffer ---------------------------------

TEST(LoadingFaults, LongNumberTokensAreReadWholeOrRefused) {
    const std::string seventy = "0." + std::string(67, '1') + "7";  // 70 characters
    const std::string huge_exponent = "1" + std::string(400, '0');
    struct Case {
        std::string token;
        bool ok;
    };
    const Case cases[] = {
        {seventy, true},
        {std::string(63, '1'), true},
        {std::string(64, '2'), true},
        {std::string(65, '3'), true},
        {"-" + seventy, true},
        {std::string(5000, '4') + "e-4990", true},
        {std::string(9000, '5'), false},
        {huge_exponent, false},  // beyond double
        {seventy + "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token.substr(0, 80));
        std::istringstream is(header + " " + c.token + " 42\n");
        text_iarchive ia(is);
        double d = 0;
        int after = 0;
        try {
            ia >> d >> after;
            EXPECT_TRUE(c.ok);
            EXPECT_EQ(std::strtod(c.token.c_str(), nullptr), d);
            EXPECT_EQ(42, after);
        } catch (const archive_exception& e) {
            EXPECT_FALSE(c.ok);
            EXPECT_EQ(archive_exception::input_stream_error, e.code);
        }
    }
    {
        // The same whole-token reading for float and long double.
        std::istringstream is(header + " " + seventy + " " + seventy + "\n");
        text_iarchive ia(is);
        float f = 0;
        long double ld = 0;
        ia >> f >> ld;
        EXPECT_EQ(std::strtof(seventy.c_str(), nullptr), f);
        EXPECT_EQ(std::strtold(seventy.c_str(), nullptr), ld);
    }
    // Integers: seventy digits overflow every integer type and are refused.
    std::istringstream is(header + " " + std::string(70, '9') + "\n");
    text_iarchive ia(is);
    long long ll = 0;
    EXPECT_THROW(ia >> ll, archive_exception);
}

}  // namespace
