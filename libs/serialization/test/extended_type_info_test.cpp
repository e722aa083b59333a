// The key and run-time-type registries, descriptor ordering and equality,
// the serializer maps, and their behaviour once exit has destroyed them.
#include <vantle/archive/detail/archive_serializer_map.hpp>
#include <vantle/archive/detail/basic_serializer.hpp>
#include <vantle/archive/detail/basic_serializer_map.hpp>
#include <vantle/serialization/extended_type_info.hpp>
#include <vantle/serialization/extended_type_info_typeid.hpp>
#include <vantle/serialization/void_cast.hpp>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "test_descriptors.hpp"

namespace {

using test_support::key_descriptor;
using test_support::type_descriptor;
using vantle::serialization::extended_type_info;

// Empty types that serve only as typeid values. No test may register unregistered_type in this
// process, because UnknownTypeGivesNull expects no descriptor for it; the lifetime test registers
// it only in its forked child.
struct unregistered_type {};
struct first_type {};
struct second_type {};

// Either of two equal keys may be found first, so the test destroys whichever one the lookup
// returned. That descriptor's destructor unregisters it, and the removal must go by object rather
// than by key text, or the survivor would vanish too.
TEST(KeyRegistry, SharedKeyFindsTheRemainingDescriptor) {
    auto a = std::make_unique<key_descriptor>("registry.shared");
    auto b = std::make_unique<key_descriptor>("registry.shared");
    a->key_register();
    b->key_register();
    const extended_type_info* found = extended_type_info::find("registry.shared");
    ASSERT_NE(nullptr, found);
    EXPECT_TRUE(found == a.get() || found == b.get());
    const key_descriptor* other = found == a.get() ? b.get() : a.get();
    if (found == a.get()) {
        a.reset();
    } else {
        b.reset();
    }
    EXPECT_EQ(other, extended_type_info::find("registry.shared"));
}

TEST(KeyRegistry, NullKeysAndUnknownKeys) {
    // A descriptor without a key is accepted by key_register but gains no entry, and its
    // destructor still calls key_unregister for it at the end of the test.
    key_descriptor no_key(nullptr);
    no_key.key_register();
    EXPECT_EQ(nullptr, extended_type_info::find(nullptr));
    EXPECT_EQ(nullptr, extended_type_info::find("registry.never"));
    EXPECT_EQ(nullptr, extended_type_info::find(""));
}

TEST(KeyRegistry, RegisteringTwiceLeavesNoEntryAfterUnregistration) {
    {
        // The inner scope ends the descriptor's life, so its destructor makes a single
        // key_unregister call. That one call has to undo both registrations, otherwise the last
        // lookup would return a dangling pointer.
        key_descriptor twice("registry.twice");
        twice.key_register();
        twice.key_register();
        EXPECT_EQ(&twice, extended_type_info::find("registry.twice"));
    }
    // The destroyed descriptor must not still be reachable.
    EXPECT_EQ(nullptr, extended_type_info::find("registry.twice"));
}

TEST(TypeRegistry, RegisteredTwiceIsRemovedByOneUnregistration) {
    // Only gives access to the lookup, which is a member function; it is not registered itself, so
    // it can't be the result.
    type_descriptor probe;
    type_descriptor d;
    d.do_type_register(typeid(first_type));
    d.do_type_register(typeid(first_type));
    EXPECT_EQ(&d, probe.get_extended_type_info(typeid(first_type)));
    d.do_type_unregister();
    EXPECT_EQ(nullptr, probe.get_extended_type_info(typeid(first_type)));
    EXPECT_EQ(nullptr, d.get_typeid());
    EXPECT_EQ(nullptr, d.debug_name());
}

// Both descriptors are registered under the same type_info, so unregistering has to match the
// descriptor's address. Matching on the type alone could remove other_module's entry instead.
TEST(TypeRegistry, UnregisteringLeavesAnotherDescriptorOfTheSameType) {
    type_descriptor probe;
    type_descriptor mine;
    type_descriptor other_module;
    mine.do_type_register(typeid(second_type));
    other_module.do_type_register(typeid(second_type));
    mine.do_type_unregister();
    EXPECT_EQ(&other_module, probe.get_extended_type_info(typeid(second_type)));
    other_module.do_type_unregister();
    EXPECT_EQ(nullptr, probe.get_extended_type_info(typeid(second_type)));
}

TEST(TypeRegistry, UnknownTypeGivesNull) {
    type_descriptor probe;
    EXPECT_EQ(nullptr, probe.get_extended_type_info(typeid(unregistered_type)));
}

TEST(TypeRegistry, TemplateDescriptorFindsDynamicType) {
    // The virtual destructor makes base polymorphic. Without it typeid on a base reference would
    // give base, and the lookup below could not reach derived.
    struct base {
        virtual ~base() = default;
    };
    struct derived : base {};
    const auto& base_eti = vantle::serialization::extended_type_info_typeid<base>::get_const_instance();
    const auto& derived_eti = vantle::serialization::extended_type_info_typeid<derived>::get_const_instance();
    derived d;
    const base& b = d;
    EXPECT_EQ(&derived_eti, base_eti.get_derived_extended_type_info(b));
    EXPECT_STREQ(typeid(derived).name(), derived_eti.debug_name());
    // Neither local class was given a key, so the descriptor is known by its run-time type alone.
    EXPECT_EQ(nullptr, derived_eti.get_key());
}

TEST(DescriptorOrder, SystemsOrderBySystemNumberAndKeysCompareByValue) {
    type_descriptor t1;
    t1.do_type_register(typeid(first_type));
    type_descriptor t1_again;
    t1_again.do_type_register(typeid(first_type));
    type_descriptor t2;
    t2.do_type_register(typeid(second_type));
    key_descriptor k1("order.a");
    key_descriptor k1_again("order.a");
    key_descriptor k2("order.b");
    key_descriptor null_key(nullptr);

    // The two descriptors belong to different systems, so neither the type nor the key text
    // decides here: run-time-type descriptors come before key-only ones, and the two kinds are
    // never equal.
    EXPECT_TRUE(t1 < k1);
    EXPECT_FALSE(k1 < t1);
    EXPECT_FALSE(t1 == k1);
    EXPECT_TRUE(k1 == k1_again);
    EXPECT_FALSE(k1 < k1_again);
    EXPECT_FALSE(k1_again < k1);
    EXPECT_TRUE(k1 < k2);
    EXPECT_FALSE(k2 < k1);
    EXPECT_TRUE(t1 == t1_again);
    EXPECT_FALSE(t1 == t2);
    // Which of two types comes first is up to the implementation, so the check only asks that
    // exactly one direction holds.
    EXPECT_NE(t1 < t2, t2 < t1);
    // Null keys never equal anything but themselves and order first.
    EXPECT_FALSE(null_key == k1);
    EXPECT_TRUE(null_key == null_key);
    EXPECT_TRUE(null_key < k1);
    EXPECT_FALSE(k1 < null_key);
}

// A serializer identified only by the descriptor handed to it. The tests create the descriptor
// first and destroy it last, so it outlives the serializer.
class test_serializer : public vantle::archive::detail::basic_serializer {
public:
    explicit test_serializer(const extended_type_info& eti) : basic_serializer(eti) {}
};

TEST(SerializerMap, EqualDescriptorsKeepTheFirst) {
    key_descriptor k1("map.a");
    key_descriptor k1_again("map.a");
    key_descriptor k2("map.b");
    vantle::archive::detail::basic_serializer_map map;
    test_serializer first(k1);
    test_serializer second(k1_again);
    test_serializer other(k2);
    EXPECT_TRUE(map.insert(&first));
    // Inserting an equal descriptor still reports success, although the map keeps serving the
    // first serializer.
    EXPECT_TRUE(map.insert(&second));
    EXPECT_TRUE(map.insert(&other));
    EXPECT_EQ(&first, map.find(k1_again));
    // Both serializers compare equal, so erase must look at the pointer as well. Erasing by order
    // alone would drop first here and the next lookup would fail.
    map.erase(&second);
    EXPECT_EQ(&first, map.find(k1));
    EXPECT_EQ(&other, map.find(k2));
    map.erase(&first);
    EXPECT_EQ(nullptr, map.find(k1));
}

TEST(SerializerMap, OneMapPerArchiveClass) {
    using vantle::archive::text_iarchive;
    using vantle::archive::text_oarchive;
    using vantle::archive::detail::archive_serializer_map;
    key_descriptor k("map.per_archive");
    test_serializer s(k);
    EXPECT_TRUE(archive_serializer_map<text_oarchive>::insert(&s));
    EXPECT_EQ(&s, archive_serializer_map<text_oarchive>::find(k));
    EXPECT_EQ(nullptr, archive_serializer_map<text_iarchive>::find(k));
    // The map is shared by the whole process while s is local, so the entry has to go before s
    // does.
    archive_serializer_map<text_oarchive>::erase(&s);
    EXPECT_EQ(nullptr, archive_serializer_map<text_oarchive>::find(k));
}

// Exit-time check: a registration that outlives the registries is undone
// from a destructor function, which runs after every C++ static object.
bool late_unregistration_armed = false;
// These are plain values and raw pointers because they have no destructors, so they keep their
// contents until the destructor function reads them.
int late_unregistration_fd = -1;
type_descriptor* late_type = nullptr;
key_descriptor* late_key = nullptr;
test_serializer* late_serializer = nullptr;

__attribute__((destructor)) void late_unregistration() {
    // The parent process runs this function at its own exit too. Only the child sets the flag, in
    // its own copy of memory after fork, so the parent returns here.
    if (!late_unregistration_armed) {
        return;
    }
    // By now the registries and the map have been destroyed, so each of these calls must return
    // without touching them.
    late_key->key_unregister();
    late_type->do_type_unregister();
    vantle::archive::detail::archive_serializer_map<vantle::archive::text_oarchive>::erase(late_serializer);
    if (extended_type_info::find("late.key") != nullptr) {
        // Exit codes tell the parent what failed: 4 means that a key was still found, 3 that the
        // byte could not be written. _exit ends the process at once, since exit processing is
        // already under way.
        _exit(4);
    }
    // The serializer goes before the descriptor it refers to. The descriptors' destructors
    // unregister once more, which for late_type is the first and only attempt to remove its key.
    delete late_serializer;
    delete late_key;
    delete late_type;
    // Written last, so its arrival shows that every step above was completed.
    const char ok = 'k';
    if (write(late_unregistration_fd, &ok, 1) != 1) {
        _exit(3);
    }
}

TEST(RegistryLifetime, LateUnregistrationAfterExitDoesNothing) {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    const pid_t pid = fork();
    ASSERT_NE(-1, pid);
    if (pid == 0) {
        close(fds[0]);
        late_unregistration_fd = fds[1];
        late_type = new type_descriptor("late.type");
        late_type->do_type_register(typeid(unregistered_type));
        late_type->key_register();
        late_key = new key_descriptor("late.key");
        late_key->key_register();
        late_serializer = new test_serializer(*late_key);
        vantle::archive::detail::archive_serializer_map<vantle::archive::text_oarchive>::insert(late_serializer);
        late_unregistration_armed = true;
        // Unlike _exit, std::exit destroys the static objects and then reaches
        // late_unregistration, which is the order under test.
        std::exit(0);
    }
    // The parent must close its copy of the write end. Otherwise a child that dies without writing
    // would leave the read below waiting forever instead of returning 0.
    close(fds[1]);
    char ok = 0;
    const ssize_t n = read(fds[0], &ok, 1);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(1, n);
    EXPECT_EQ('k', ok);
}

}  // namespace
