// The archive core driven directly: a recording output archive and a
// scripted input archive with hand-made serializers show the item sequences,
// tracking, pointer handling and the checks against hostile item streams.
#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/detail/basic_iarchive.hpp>
#include <vantle/archive/detail/basic_oarchive.hpp>
#include <vantle/archive/detail/basic_serializer.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "test_descriptors.hpp"

namespace {

using namespace vantle::archive;
using namespace vantle::archive::detail;
using test_support::key_descriptor;

// ---- saving ---------------------------------------------------------------

class recording_oarchive : public basic_oarchive {
public:
    explicit recording_oarchive(unsigned flags = 0) : basic_oarchive(flags) {}
    std::vector<std::string> log;

    // Items are logged instead of written. The prefix gives the item kind, and the expected
    // strings in the tests are built from these prefixes, so "cid", "copt" and "cref" keep three
    // sorts of class id apart.
    void write_item(const version_type& t) override { log.push_back("ver " + std::to_string(t)); }
    void write_item(const object_id_type& t) override { log.push_back("oid " + std::to_string(t)); }
    void write_item(const object_reference_type& t) override { log.push_back("oref " + std::to_string(t)); }
    void write_item(const class_id_type& t) override { log.push_back("cid " + std::to_string(t)); }
    void write_item(const class_id_optional_type& t) override { log.push_back("copt " + std::to_string(t)); }
    void write_item(const class_id_reference_type& t) override { log.push_back("cref " + std::to_string(t)); }
    void write_item(const class_name_type& t) override {
        log.push_back(std::string("name ") + static_cast<const char*>(t));
    }
    void write_item(const tracking_type& t) override { log.push_back(std::string("track ") + (t ? "1" : "0")); }

    // Joins the log with ", " so that a whole item sequence can be compared as one string.
    std::string joined() const {
        std::string s;
        for (const auto& e : log) {
            s += (s.empty() ? "" : ", ") + e;
        }
        return s;
    }
};

// Initialized by position in the tests: {true, false, 3, false} means class info written, not
// tracked, version 3, not dynamic.
struct class_traits {
    bool class_info = true;
    bool tracked = true;
    unsigned version = 0;
    bool dynamic = false;
};

// Answers the archive's questions about a class from fixed traits, so a test chooses the behaviour
// without needing a real class.
class mock_oserializer : public basic_oserializer {
public:
    mock_oserializer(const vantle::serialization::extended_type_info& eti, class_traits traits)
        : basic_oserializer(eti), m_traits(traits) {}
    // Optional hook run after the data item is logged; one test uses it to make saving fail
    // halfway.
    std::function<void(basic_oarchive&, const void*)> on_save;

    void save_data(basic_oarchive& ar, const void* x) const override {
        // The cast requires that this serializer is used with a recording_oarchive. The key is
        // appended to a string, so it must not be null once data is saved.
        static_cast<recording_oarchive&>(ar).log.push_back(std::string("data ") + get_eti().get_key());
        if (on_save) {
            on_save(ar, x);
        }
    }
    bool has_class_info() const override { return m_traits.class_info; }
    bool is_tracked(unsigned) const override { return m_traits.tracked; }
    version_type current_version() const override { return version_type(m_traits.version); }
    bool is_dynamic_type() const override { return m_traits.dynamic; }

private:
    class_traits m_traits;
};

class mock_pointer_oserializer : public basic_pointer_oserializer {
public:
    // Links itself into the object serializer, so the two refer to each other and have to live
    // equally long.
    explicit mock_pointer_oserializer(mock_oserializer& bos) : basic_pointer_oserializer(bos.get_eti()), m_bos(bos) {
        bos.set_bpos(this);
    }
    const basic_oserializer& object_serializer() const override { return m_bos; }
    // Comes back to the archive for the same object, this time by value. The archive has to
    // recognize the pair it is already saving, or it would write the preamble twice.
    void save_through_pointer(basic_oarchive& ar, const void* x) const override { ar.save_object(x, m_bos); }
    std::function<void()> before_save;

private:
    mock_oserializer& m_bos;
};

// One class with its descriptor and both serializers.
struct saved_class {
    // The members are built in declaration order: the descriptor first, then the serializer that
    // refers to it, then the pointer serializer that refers to both.
    saved_class(const char* key, class_traits traits) : eti(key), bos(eti, traits), bpos(bos) {}
    key_descriptor eti;
    mock_oserializer bos;
    mock_pointer_oserializer bpos;
};

// Only the addresses of these two matter, as distinct identities for tracking; their values are
// never read.
int object_a = 0;
int object_b = 0;

TEST(CoreSaving, ItemSequences) {
    struct Case {
        const char* name;
        class_traits traits;
        std::function<void(recording_oarchive&, saved_class&)> run;
        const char* expected;
    };
    const Case cases[] = {
        {"by value untracked, twice",
         {true, false, 3, false},
         [](recording_oarchive& ar, saved_class& c) {
             // The class preamble of copt, track and ver is written once. Without tracking there
             // is no object id, and the second save repeats the data.
             ar.save_object(&object_a, c.bos);
             ar.save_object(&object_a, c.bos);
         },
         "copt 0, track 0, ver 3, data k, data k"},
        {"by value tracked, twice",
         {true, true, 0, false},
         [](recording_oarchive& ar, saved_class& c) {
             // The second save finds the address already known and writes a reference, oref 0, in
             // place of the data.
             ar.save_object(&object_a, c.bos);
             ar.save_object(&object_a, c.bos);
         },
         "copt 0, track 1, ver 0, oid 0, data k, oref 0"},
        {"by value without class info",
         {false, true, 0, false},
         [](recording_oarchive& ar, saved_class& c) { ar.save_object(&object_a, c.bos); },
         "oid 0, data k"},
        {"two tracked objects share one numbering",
         {true, true, 0, false},
         [](recording_oarchive& ar, saved_class& c) {
             // Object ids count through the archive whichever way an object is saved: object_a
             // gets 0 by value and object_b gets 1 through a pointer. The class is known by then,
             // so cref 0 replaces its preamble.
             ar.save_object(&object_a, c.bos);
             ar.save_pointer(&object_b, &c.bpos);
         },
         "copt 0, track 1, ver 0, oid 0, data k, cref 0, oid 1, data k"},
        {"two pointers to one object",
         {true, true, 0, true},
         [](recording_oarchive& ar, saved_class& c) {
             // A dynamic class adds its name after the class id at first use. The second pointer
             // needs just two references.
             ar.save_pointer(&object_a, &c.bpos);
             ar.save_pointer(&object_a, &c.bpos);
         },
         "cid 0, name k, track 1, ver 0, oid 0, data k, cref 0, oref 0"},
        {"pointer to untracked class",
         {true, false, 2, false},
         [](recording_oarchive& ar, saved_class& c) {
             // Without tracking, the shared address goes unnoticed and the data is written twice,
             // so the sharing is lost in the archive.
             ar.save_pointer(&object_a, &c.bpos);
             ar.save_pointer(&object_a, &c.bpos);
         },
         "cid 0, track 0, ver 2, data k, cref 0, data k"},
        {"by value, then pointer",
         {true, true, 0, false},
         [](recording_oarchive& ar, saved_class& c) {
             // The pointer may refer back to the object saved by value. The reverse order is
             // refused, as the next test shows.
             ar.save_object(&object_a, c.bos);
             ar.save_pointer(&object_a, &c.bpos);
         },
         "copt 0, track 1, ver 0, oid 0, data k, cref 0, oref 0"},
        {"registered first: no class name",
         {true, true, 0, true},
         [](recording_oarchive& ar, saved_class& c) {
             // Registration assigns id 0 but logs nothing. The first save still writes cid and the
             // preamble, yet leaves out the name although the class is dynamic.
             ar.register_basic_serializer(c.bos);
             ar.save_pointer(&object_a, &c.bpos);
         },
         "cid 0, track 1, ver 0, oid 0, data k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new class and archive for each case, so that ids start at 0 again.
        saved_class k("k", c.traits);
        recording_oarchive ar;
        c.run(ar, k);
        EXPECT_EQ(c.expected, ar.joined());
    }
}

TEST(CoreSaving, ObjectByValueAfterPointerIsAConflict) {
    saved_class k("k", {true, true, 0, false});
    recording_oarchive ar;
    // Saving through the pointer first makes object_a known as an object reached by pointer; the
    // save by value below must then be refused.
    ar.save_pointer(&object_a, &k.bpos);
    try {
        ar.save_object(&object_a, k.bos);
        // FAIL records the failure and returns from the test; it does not throw into the catch
        // below.
        FAIL() << "no exception";
    } catch (const archive_exception& e) {
        EXPECT_EQ(archive_exception::pointer_conflict, e.code);
    }
}

TEST(CoreSaving, ClassIdsFollowFirstAppearance) {
    saved_class a("a", {true, false, 0, false});
    saved_class b("b", {true, false, 0, false});
    saved_class c("c", {true, false, 0, false});
    recording_oarchive ar;
    // Registering b takes id 0 without output, so c, the first class saved, gets 1 and a gets 2. b
    // writes its preamble later, on its first save, still with id 0.
    ar.register_basic_serializer(b.bos);
    ar.save_object(&object_a, c.bos);
    ar.save_pointer(&object_a, &a.bpos);
    ar.save_pointer(&object_a, &b.bpos);
    EXPECT_EQ("copt 1, track 0, ver 0, data c, cid 2, track 0, ver 0, data a, cid 0, track 0, ver 0, data b",
              ar.joined());
}

// The longest accepted name has 127 characters. One more is an error, and so is a dynamic class
// with no key, since a loader could not find it by name.
TEST(CoreSaving, ClassNamesOfDynamicClasses) {
    const std::string name127(127, 'n');
    const std::string name128(128, 'n');
    struct Case {
        const char* key;
        int expected_code;  // -1: no exception
    };
    const Case cases[] = {
        {name127.c_str(), -1},
        {name128.c_str(), archive_exception::class_name_too_long},
        {nullptr, archive_exception::unregistered_class},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key == nullptr ? "null key" : std::to_string(std::strlen(c.key)) + " characters");
        key_descriptor eti(c.key);
        mock_oserializer bos(eti, {true, true, 0, true});
        mock_pointer_oserializer bpos(bos);
        recording_oarchive ar;
        try {
            ar.save_pointer(&object_a, &bpos);
            // Reached only if nothing was thrown, so it fails for the cases that expect an error
            // code.
            EXPECT_EQ(-1, c.expected_code);
            // Entry 0 is the class id; the name follows it directly.
            EXPECT_EQ("name " + name127, ar.log.at(1));
        } catch (const archive_exception& e) {
            EXPECT_EQ(c.expected_code, static_cast<int>(e.code));
        }
    }
}

TEST(CoreSaving, PendingPairIsRestoredWhenSavingThrows) {
    saved_class k("k", {true, true, 0, false});
    // Throws from inside the nested save, after the preamble and the data entry have been logged.
    k.bos.on_save = [](basic_oarchive&, const void*) { throw std::runtime_error("serializer failed"); };
    recording_oarchive ar;
    EXPECT_THROW(ar.save_pointer(&object_a, &k.bpos), std::runtime_error);
    // Had the pending pair survived, this save would skip its preamble.
    k.bos.on_save = nullptr;
    saved_class other("other", {true, false, 0, false});
    // Drops the items of the failed save, so that the comparison covers the second save alone.
    ar.log.clear();
    ar.save_object(&object_b, other.bos);
    // The id is 1 and not 0: class k keeps its id even though saving its object failed.
    EXPECT_EQ("copt 1, track 0, ver 0, data other", ar.joined());
}

TEST(CoreSaving, ClassCountStopsBeforeTheNullTag) {
    std::vector<std::string> keys;
    std::vector<std::unique_ptr<key_descriptor>> etis;
    std::vector<std::unique_ptr<mock_oserializer>> serializers;
    const std::size_t limit = 32767;
    for (std::size_t i = 0; i <= limit; ++i) {
        keys.push_back("class" + std::to_string(i));
    }
    // A separate loop because the descriptors are given c_str pointers. Growing the vector moves
    // its strings, and a short string stores its characters inside itself, so earlier pointers
    // would be left dangling.
    for (std::size_t i = 0; i <= limit; ++i) {
        etis.push_back(std::make_unique<key_descriptor>(keys[i].c_str()));
        // Held through unique_ptr so that the serializers keep their addresses while the vector
        // grows.
        serializers.push_back(std::make_unique<mock_oserializer>(*etis.back(), class_traits{false, false, 0, false}));
    }
    recording_oarchive ar;
    for (std::size_t i = 0; i < limit; ++i) {
        ar.register_basic_serializer(*serializers[i]);
    }
    // The loop above used ids 0 to 32766. This is class number 32768, whose registration must
    // throw instead of reaching the values that wrap into the null tag.
    EXPECT_THROW(ar.register_basic_serializer(*serializers[limit]), archive_exception);
}

// ---- loading --------------------------------------------------------------

// An input archive that reads its items from a script and checks their kind.
class scripted_iarchive : public basic_iarchive {
public:
    // One scripted item: kind uses the same short names as the recorder's log, value carries
    // numbers and flags, and text is used by class names alone.
    struct item {
        std::string kind;
        long value;
        std::string text;
    };
    explicit scripted_iarchive(std::vector<item> script) : basic_iarchive(0), m_script(script.begin(), script.end()) {}

    // Each overload names the kind it wants, so an archive that reads in the wrong order fails at
    // the first wrong item. There are no separate reference kinds here: references to classes and
    // objects arrive as cid and oid.
    void read_item(version_type& t) override { t = version_type(static_cast<std::uint32_t>(next("ver").value)); }
    void read_item(object_id_type& t) override { t = object_id_type(static_cast<std::uint32_t>(next("oid").value)); }
    void read_item(class_id_type& t) override { t = class_id_type(static_cast<std::int16_t>(next("cid").value)); }
    void read_item(class_id_optional_type& t) override {
        t = class_id_optional_type(static_cast<std::int16_t>(next("copt").value));
    }
    void read_item(class_name_type& t) override {
        const item i = next("name");
        char* buffer = t;
        std::strncpy(buffer, i.text.c_str(), class_name_type::max_length);
        // strncpy adds no terminator when the text has max_length characters or more, so the last
        // place is always set by hand.
        buffer[class_name_type::max_length] = '\0';
    }
    void read_item(tracking_type& t) override { t = tracking_type(next("track").value != 0); }

    // Reads an int member (the data of every mock object).
    long read_data() { return next("data").value; }
    // Lets a test check that the archive consumed the whole script, not just that its results were
    // right.
    bool finished() const { return m_script.empty(); }

private:
    // Throws runtime_error for an exhausted script or a wrong kind. That is a different type from
    // archive_exception, so a test expecting the archive to reject its input cannot pass on a
    // script mistake.
    item next(const char* kind) {
        if (m_script.empty()) {
            throw std::runtime_error(std::string("script ended, wanted ") + kind);
        }
        item i = m_script.front();
        m_script.pop_front();
        if (i.kind != kind) {
            throw std::runtime_error("script has " + i.kind + ", wanted " + kind);
        }
        return i;
    }
    std::deque<item> m_script;
};

// The object the mock loaders create: a value and an optional pointer
// member loaded after it.
struct mock_object {
    long value = 0;
    void* link = nullptr;
};

// Counters shared by the mock loaders and reset before each loading test.
int created = 0;
int deleted = 0;

// Needed early because the two loader classes refer to each other.
class mock_pointer_iserializer;

class mock_iserializer : public basic_iserializer {
public:
    mock_iserializer(const vantle::serialization::extended_type_info& eti, class_traits traits)
        : basic_iserializer(eti), m_traits(traits) {}
    // When set, the object loads a pointer member after its value.
    const mock_pointer_iserializer* link_loader = nullptr;

    // Defined after mock_pointer_iserializer, since passing link_loader to the archive needs that
    // class to be complete.
    void load_data(basic_iarchive& ar, void* x, unsigned) const override;
    bool has_class_info() const override { return m_traits.class_info; }
    bool is_tracked(unsigned) const override { return m_traits.tracked; }
    version_type current_version() const override { return version_type(m_traits.version); }
    bool is_dynamic_type() const override { return m_traits.dynamic; }
    // Counts the deletion and frees p with the real type. It must be given an object built by
    // load_through_pointer, not one that lives on a test's stack.
    void delete_object(void* p) const override {
        ++deleted;
        delete static_cast<mock_object*>(p);
    }

private:
    class_traits m_traits;
};

class mock_pointer_iserializer : public basic_pointer_iserializer {
public:
    explicit mock_pointer_iserializer(mock_iserializer& bis) : basic_pointer_iserializer(bis.get_eti()), m_bis(bis) {
        bis.set_bpis(this);
    }
    // Raw storage only; the object is constructed later in load_through_pointer. The plain
    // operator new matches the delete expression that frees the object.
    void* allocate_storage() const override { return ::operator new(sizeof(mock_object)); }
    const basic_iserializer& object_loader() const override { return m_bis; }
    void load_through_pointer(basic_iarchive& ar, void* x, unsigned) const override {
        // The address is announced to the archive first. The object is then constructed in the
        // storage, and only after that does load_object fill it, because load_data assigns to live
        // members.
        ar.next_object_pointer(x);
        ::new (x) mock_object();
        ++created;
        ar.load_object(x, m_bis);
    }

private:
    mock_iserializer& m_bis;
};

void mock_iserializer::load_data(basic_iarchive& ar, void* x, unsigned) const {
    auto* object = static_cast<mock_object*>(x);
    // The value is read before the link, so in a script the data item has to precede the link's
    // class and object ids.
    object->value = static_cast<scripted_iarchive&>(ar).read_data();
    if (link_loader != nullptr) {
        // No finder is passed, so this works only when the loader given here is enough to identify
        // the class.
        ar.load_pointer(object->link, link_loader, nullptr);
    }
}

struct loaded_class {
    // The same build order as in saved_class: descriptor, loader, pointer loader.
    loaded_class(const char* key, class_traits traits) : eti(key), bis(eti, traits), bpis(bis) {}
    key_descriptor eti;
    mock_iserializer bis;
    mock_pointer_iserializer bpis;
};

// The finder of the scripted archive: only the class registered here.
const basic_pointer_iserializer* finder_result = nullptr;
// Ignores which class is asked for and returns what the test has set; null plays the part of an
// archive type without a loader for the class.
const basic_pointer_iserializer* test_finder(const vantle::serialization::extended_type_info&) {
    return finder_result;
}

class CoreLoading : public ::testing::Test {
protected:
    // The counters and the finder are globals, so leftovers of an earlier test have to be cleared.
    void SetUp() override {
        created = 0;
        deleted = 0;
        finder_result = nullptr;
    }
    // Objects created by pointer loads that the test must free itself.
    std::vector<void*> owned;
    // Frees what the test listed. An address must be listed once and must not have been deleted by
    // delete_created_pointers already.
    void TearDown() override {
        for (void* p : owned) {
            delete static_cast<mock_object*>(p);
        }
    }
};

using item = scripted_iarchive::item;

TEST_F(CoreLoading, NullTagReadsNothingMore) {
    loaded_class k("k", {true, true, 0, false});
    scripted_iarchive ar({{"cid", -1, ""}});
    // Starts out non-null, so the test can see that loading the null tag really overwrites the
    // pointer.
    void* p = &object_a;
    // The declared loader is still returned for a null pointer.
    EXPECT_EQ(&k.bpis, ar.load_pointer(p, &k.bpis, test_finder));
    EXPECT_EQ(nullptr, p);
    EXPECT_TRUE(ar.finished());
}

TEST_F(CoreLoading, TwoPointersToOneObjectLoadAsOne) {
    loaded_class k("k", {true, true, 0, false});
    // The first pointer reads the class id, the preamble, the object id and the data. The second
    // reads cid 0 and oid 0, both already known, and must stop there.
    scripted_iarchive ar({{"cid", 0, ""},
                          {"copt", 0, ""},
                          {"track", 1, ""},
                          {"ver", 0, ""},
                          {"oid", 0, ""},
                          {"data", 7, ""},
                          {"cid", 0, ""},
                          {"oid", 0, ""}});
    void* first = nullptr;
    void* second = nullptr;
    ar.load_pointer(first, &k.bpis, test_finder);
    // Only the first pointer is listed, because the second has the same address and would be freed
    // twice.
    owned.push_back(first);
    ar.load_pointer(second, &k.bpis, test_finder);
    EXPECT_EQ(first, second);
    EXPECT_EQ(1, created);
    EXPECT_EQ(7, static_cast<mock_object*>(first)->value);
    EXPECT_TRUE(ar.finished());
}

TEST_F(CoreLoading, TrackedObjectByValueAfterPointerIsNotReadAgain) {
    loaded_class k("k", {true, true, 0, false});
    scripted_iarchive ar({{"cid", 0, ""},
                          {"copt", 0, ""},
                          {"track", 1, ""},
                          {"ver", 0, ""},
                          {"oid", 0, ""},
                          {"data", 7, ""},
                          {"oid", 0, ""}});
    void* p = nullptr;
    ar.load_pointer(p, &k.bpis, test_finder);
    owned.push_back(p);
    mock_object in_place;
    // A marker value: if the archive loaded the data again, 99 would be replaced.
    in_place.value = 99;
    // Reads the single item oid 0, recognizes the object and leaves in_place as it is.
    ar.load_object(&in_place, k.bis);
    EXPECT_EQ(99, in_place.value);
    EXPECT_TRUE(ar.finished());
}

TEST_F(CoreLoading, SelfPointerResolvesToTheObjectBeingLoaded) {
    loaded_class k("k", {true, true, 0, false});
    // Makes the object load a pointer after its value, using its own class loader.
    k.bis.link_loader = &k.bpis;
    // The last two items belong to the link and are read while object 0 is still loading. Its
    // address must therefore be known to the archive before its data is read, or the link could
    // not resolve.
    scripted_iarchive ar({{"cid", 0, ""},
                          {"copt", 0, ""},
                          {"track", 1, ""},
                          {"ver", 0, ""},
                          {"oid", 0, ""},
                          {"data", 5, ""},
                          {"cid", 0, ""},
                          {"oid", 0, ""}});
    void* p = nullptr;
    ar.load_pointer(p, &k.bpis, test_finder);
    owned.push_back(p);
    EXPECT_EQ(p, static_cast<mock_object*>(p)->link);
    EXPECT_EQ(1, created);
}

TEST_F(CoreLoading, DynamicClassByName) {
    loaded_class k("core.dynamic", {true, true, 0, true});
    // Puts the key in the registry, so that the name read from the archive can be matched to this
    // descriptor.
    k.eti.key_register();
    finder_result = &k.bpis;
    struct Case {
        const char* name;
        bool finder_knows;
        bool ok;
    };
    // Loading by name needs both a registered key and a loader from the finder. The second and
    // third cases fail on the name although the finder would answer; the last fails on the finder
    // although the name is known.
    const Case cases[] = {
        {"core.dynamic", true, true},
        {"", true, false},
        {"core.unknown", true, false},
        // Known key, but this archive class has no pointer loader for it.
        {"core.dynamic", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("name '") + c.name + "'");
        finder_result = c.finder_knows ? &k.bpis : nullptr;
        scripted_iarchive ar({{"cid", 0, ""},
                              {"name", 0, c.name},
                              {"copt", 0, ""},
                              {"track", 1, ""},
                              {"ver", 0, ""},
                              {"oid", 0, ""},
                              {"data", 1, ""}});
        void* p = nullptr;
        try {
            // With no declared loader, the class can be identified only by the name in the script.
            EXPECT_EQ(&k.bpis, ar.load_pointer(p, nullptr, test_finder));
            owned.push_back(p);
            // Fails the test if a case meant to be refused loads after all.
            EXPECT_TRUE(c.ok);
        } catch (const archive_exception& e) {
            EXPECT_FALSE(c.ok);
            EXPECT_EQ(archive_exception::unregistered_class, e.code);
        }
    }
}

TEST_F(CoreLoading, HostileClassAndObjectIdsAreRejected) {
    loaded_class k("k", {true, true, 0, false});
    loaded_class other("other", {true, true, 0, false});
    struct Case {
        const char* name;
        std::vector<item> script;
        bool second_is_other;
    };
    // A valid first pointer: it makes k class 0 and its object number 0, so the tails below act on
    // an archive with one class and one object.
    const std::vector<item> first_object = {{"cid", 0, ""}, {"copt", 0, ""}, {"track", 1, ""},
                                            {"ver", 0, ""}, {"oid", 0, ""},  {"data", 1, ""}};
    auto with = [&](std::vector<item> tail) {
        std::vector<item> s = first_object;
        s.insert(s.end(), tail.begin(), tail.end());
        return s;
    };
    // After the first object the next unused class id is 1. So -2 is negative without being the
    // null tag, 5 skips ahead, and 1 announces a new class while the declared class k already has
    // id 0.
    const Case cases[] = {
        {"negative class id", with({{"cid", -2, ""}}), false},
        {"class id beyond the next unused", with({{"cid", 5, ""}}), false},
        {"new class id already taken by another class", with({{"cid", 1, ""}}), false},
        // A reference to object 0 (class k) while loading class other.
        {"object reference of another class",
         with({{"cid", 1, ""}, {"copt", 1, ""}, {"track", 1, ""}, {"ver", 0, ""}, {"oid", 0, ""}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted_iarchive ar(c.script);
        void* p = nullptr;
        // This load must succeed, so it stays outside the expectation; a throw here fails the
        // test.
        ar.load_pointer(p, &k.bpis, test_finder);
        owned.push_back(p);
        void* q = nullptr;
        // "taken" case: class id 1 is new, but k is already class 0.
        const basic_pointer_iserializer* declared = c.second_is_other ? &other.bpis : &k.bpis;
        // Expects archive_exception in particular, since the script's own errors are runtime_error
        // and would not satisfy it.
        EXPECT_THROW(ar.load_pointer(q, declared, test_finder), archive_exception);
    }
}

// An object holding a tracked member loaded by value after its own value.
struct mock_outer {
    // Must stay the first member: the inherited load_data treats the address of the whole object
    // as a mock_object.
    mock_object self;
    mock_object member;
};

class outer_iserializer : public mock_iserializer {
public:
    outer_iserializer(const vantle::serialization::extended_type_info& eti, const mock_iserializer& member)
        : mock_iserializer(eti, {true, true, 0, false}), m_member(member) {}
    void load_data(basic_iarchive& ar, void* x, unsigned v) const override {
        // The outer value is read first. The member then goes through the archive as a tracked
        // object of its own, with its own class and object id.
        mock_iserializer::load_data(ar, x, v);
        ar.load_object(&static_cast<mock_outer*>(x)->member, m_member);
    }

private:
    const mock_iserializer& m_member;
};

TEST_F(CoreLoading, ResetObjectAddressMovesTheObjectAndItsLaterMembers) {
    key_descriptor outer_eti("outer");
    loaded_class member("member", {true, true, 0, false});
    outer_iserializer outer(outer_eti, member.bis);
    mock_pointer_iserializer outer_bpis(outer);
    // The outer object gets class 0 and object 0, its member class 1 and object 1. The last four
    // items are two pointers that refer back to them.
    scripted_iarchive ar({{"copt", 0, ""},
                          {"track", 1, ""},
                          {"ver", 0, ""},
                          {"oid", 0, ""},
                          {"data", 1, ""},
                          {"copt", 1, ""},
                          {"track", 1, ""},
                          {"ver", 0, ""},
                          {"oid", 1, ""},
                          {"data", 2, ""},
                          {"cid", 0, ""},
                          {"oid", 0, ""},
                          {"cid", 1, ""},
                          {"oid", 1, ""}});
    mock_outer loaded;
    ar.load_object(&loaded, outer);
    mock_outer moved;
    // Tells the archive that the object now lives at moved. The contents are not copied, as the
    // test compares addresses only.
    ar.reset_object_address(&moved, &loaded);
    void* p = nullptr;
    ar.load_pointer(p, &outer_bpis, test_finder);
    EXPECT_EQ(static_cast<void*>(&moved), p);
    void* q = nullptr;
    ar.load_pointer(q, &member.bpis, test_finder);
    // The member was never reported separately; its address shifts by the same distance as the
    // outer object's, from loaded.member to moved.member.
    EXPECT_EQ(static_cast<void*>(&moved.member), q);
}

TEST_F(CoreLoading, ResetAfterPointerLoadDoesNothingAndByValueShifts) {
    loaded_class k("k", {true, true, 0, false});
    mock_object original;
    mock_object moved;
    {
        scripted_iarchive ar({{"copt", 0, ""},
                              {"track", 1, ""},
                              {"ver", 0, ""},
                              {"oid", 0, ""},
                              {"data", 1, ""},
                              {"cid", 0, ""},
                              {"oid", 0, ""}});
        ar.load_object(&original, k.bis);
        // The object was loaded by value, so later references must follow it to its new address.
        ar.reset_object_address(&moved, &original);
        void* p = nullptr;
        ar.load_pointer(p, &k.bpis, test_finder);
        EXPECT_EQ(&moved, p);
    }
    {
        scripted_iarchive ar({{"cid", 0, ""},
                              {"copt", 0, ""},
                              {"track", 1, ""},
                              {"ver", 0, ""},
                              {"oid", 0, ""},
                              {"data", 1, ""},
                              {"cid", 0, ""},
                              {"oid", 0, ""}});
        void* p = nullptr;
        ar.load_pointer(p, &k.bpis, test_finder);
        owned.push_back(p);
        // This object was created through a pointer, so the call must change nothing and the
        // second pointer must still yield p.
        ar.reset_object_address(&moved, p);
        void* q = nullptr;
        ar.load_pointer(q, &k.bpis, test_finder);
        EXPECT_EQ(p, q);
    }
}

TEST_F(CoreLoading, DeleteCreatedPointersDeletesExactlyThoseOnce) {
    loaded_class k("k", {true, true, 0, false});
    scripted_iarchive ar({{"copt", 0, ""},
                          {"track", 1, ""},
                          {"ver", 0, ""},
                          {"oid", 0, ""},
                          {"data", 1, ""},
                          {"cid", 0, ""},
                          {"oid", 1, ""},
                          {"data", 2, ""},
                          {"cid", 0, ""},
                          {"oid", 2, ""},
                          {"data", 3, ""}});
    mock_object in_place;
    // Object 0 is loaded by value into a local variable. Deleting it would be an error, so the
    // deletion count below must leave it out.
    ar.load_object(&in_place, k.bis);
    void* p = nullptr;
    void* q = nullptr;
    ar.load_pointer(p, &k.bpis, test_finder);
    ar.load_pointer(q, &k.bpis, test_finder);
    EXPECT_EQ(2, created);
    // Frees the objects behind p and q, numbers 1 and 2. That is why neither is added to owned.
    ar.delete_created_pointers();
    EXPECT_EQ(2, deleted);
    // A second call finds nothing left to delete, so the count stays at 2 and no object is freed
    // twice.
    ar.delete_created_pointers();
    EXPECT_EQ(2, deleted);
}

TEST_F(CoreLoading, FailedLoadThroughPointerLeavesItsEntryUndeleted) {
    loaded_class k("k", {true, true, 0, false});
    // The data item is missing: the object's load throws after creation.
    scripted_iarchive ar({{"cid", 0, ""}, {"copt", 0, ""}, {"track", 1, ""}, {"ver", 0, ""}, {"oid", 0, ""}});
    void* p = nullptr;
    // The script ends after the object id, so read_data throws inside load_data, when the object
    // has already been constructed.
    EXPECT_THROW(ar.load_pointer(p, &k.bpis, test_finder), std::runtime_error);
    // The mock loader does not free on failure; the object is not marked
    // as created by a pointer, so the caller still owns it.
    ar.delete_created_pointers();
    EXPECT_EQ(0, deleted);
    owned.push_back(p);
}

TEST_F(CoreLoading, ClassCountStopsBeforeTheNullTag) {
    std::vector<std::string> keys;
    std::vector<std::unique_ptr<key_descriptor>> etis;
    std::vector<std::unique_ptr<mock_iserializer>> loaders;
    const std::size_t limit = 32767;
    for (std::size_t i = 0; i <= limit; ++i) {
        keys.push_back("class" + std::to_string(i));
    }
    // As in the saving test, the key strings must be complete before the descriptors take pointers
    // into them.
    for (std::size_t i = 0; i <= limit; ++i) {
        etis.push_back(std::make_unique<key_descriptor>(keys[i].c_str()));
        loaders.push_back(std::make_unique<mock_iserializer>(*etis.back(), class_traits{false, false, 0, false}));
    }
    // The script is empty, so the test also shows that registering a class reads no items: a read
    // would throw.
    scripted_iarchive ar({});
    for (std::size_t i = 0; i < limit; ++i) {
        ar.register_basic_serializer(*loaders[i]);
    }
    // Ids 0 to 32766 are taken, so one class more must be refused.
    EXPECT_THROW(ar.register_basic_serializer(*loaders[limit]), archive_exception);
}

TEST_F(CoreLoading, LibraryVersionAndFlags) {
    scripted_iarchive ar({});
    // The version an archive reports before one has been set.
    EXPECT_EQ(20, ar.get_library_version());
    ar.set_library_version(library_version_type(17));
    EXPECT_EQ(17, ar.get_library_version());
    // The scripted archive passes 0 to its base constructor, and the flags must come back
    // unchanged.
    EXPECT_EQ(0u, ar.get_flags());
}

}  // namespace
