// The key registry and the run-time-type registry behind the type
// descriptors, and the descriptor orderings they rely on.
#include <vantle/serialization/extended_type_info.hpp>
#include <vantle/serialization/extended_type_info_no_rtti.hpp>
#include <vantle/serialization/extended_type_info_typeid.hpp>
#include <vantle/serialization/singleton.hpp>

#include <cstring>
#include <set>

namespace vantle {
namespace serialization {

// Keeps two singleton multisets of type descriptors, one ordered by key text and one by run-time
// type, so that a descriptor can be found from either value. The sets hold plain addresses and the
// destructors here do not unregister, so a descriptor has to be unregistered before it dies. A
// lookup puts a probe carrying just the search value on the stack and lets the set's ordering
// match it. Functions that reach a registry test is_destroyed first, because descriptors may still
// be used during static destruction.
bool& singleton_module::get_lock() noexcept {
    static bool lock = false;
    return lock;
}

namespace {

// Orders by key text, not by address, so descriptors from different modules that spell the same
// key are equivalent and sit next to each other in the multiset.
struct key_compare {
    bool operator()(const extended_type_info* lhs, const extended_type_info* rhs) const {
        if (lhs == rhs || lhs->get_key() == rhs->get_key()) {
            return false;
        }
        // Null keys never enter the registry; order them first all the same.
        if (lhs->get_key() == nullptr || rhs->get_key() == nullptr) {
            return lhs->get_key() == nullptr;
        }
        return std::strcmp(lhs->get_key(), rhs->get_key()) < 0;
    }
};

struct key_registry {
    std::multiset<const extended_type_info*, key_compare> entries;
};
using key_registry_singleton = singleton<key_registry>;

// A search key carrying only a class name.
class key_probe : public extended_type_info {
public:
    // The comparator reads nothing but the key, so the stub overrides below play no part in a
    // search.
    explicit key_probe(const char* key) noexcept : extended_type_info(probe_system, key) {}
    bool is_less_than(const extended_type_info&) const override { return false; }
    bool is_equal(const extended_type_info&) const override { return false; }
    const char* debug_name() const override { return get_key(); }
    void* create_instance(int, ...) const override { return nullptr; }
    void destroy_instance(void const*) const override {}
};

}  // namespace

extended_type_info::extended_type_info(unsigned type_info_key, const char* key) noexcept
    : m_type_info_key(type_info_key), m_key(key) {}

extended_type_info::~extended_type_info() = default;

// Does nothing for a descriptor without a key. Several descriptors may share one key, which is why
// the container is a multiset and the duplicate check compares addresses.
void extended_type_info::key_register() const {
    if (m_key == nullptr || key_registry_singleton::is_destroyed()) {
        return;
    }
    auto& entries = key_registry_singleton::get_mutable_instance().entries;
    // A second registration of the same descriptor would leave an entry
    // behind after its one unregistration.
    auto range = entries.equal_range(this);
    for (auto it = range.first; it != range.second; ++it) {
        if (*it == this) {
            return;
        }
    }
    entries.insert(this);
}

void extended_type_info::key_unregister() const {
    if (m_key == nullptr || key_registry_singleton::is_destroyed()) {
        return;
    }
    auto& entries = key_registry_singleton::get_mutable_instance().entries;
    // Erasing by value would also drop other descriptors with the same key, so the equal range is
    // searched for this exact address.
    auto range = entries.equal_range(this);
    for (auto it = range.first; it != range.second; ++it) {
        if (*it == this) {
            entries.erase(it);
            return;
        }
    }
}

// Returns null for a null key, an unknown key or a destroyed registry. When several descriptors
// share the key, which of them is returned is not specified.
const extended_type_info* extended_type_info::find(const char* key) {
    if (key == nullptr || key_registry_singleton::is_destroyed()) {
        return nullptr;
    }
    const auto& entries = key_registry_singleton::get_const_instance().entries;
    key_probe probe(key);
    auto it = entries.find(&probe);
    return it == entries.end() ? nullptr : *it;
}

// Descriptors of different systems are ordered by their system number alone. is_less_than is
// reached only when the numbers match, and the overrides that downcast their argument depend on
// that.
bool extended_type_info::operator<(const extended_type_info& other) const {
    if (this == &other) {
        return false;
    }
    if (m_type_info_key == other.m_type_info_key) {
        return is_less_than(other);
    }
    return m_type_info_key < other.m_type_info_key;
}

bool extended_type_info::operator==(const extended_type_info& other) const {
    if (this == &other) {
        return true;
    }
    // This test must stay ahead of is_equal, whose typeid version casts the other descriptor
    // without checking it.
    if (m_type_info_key != other.m_type_info_key) {
        return false;
    }
    return is_equal(other);
}

namespace typeid_system {

namespace {

// The set holds typeid descriptors only, so the system comparison in operator< can be skipped.
struct type_compare {
    bool operator()(const extended_type_info_typeid_0* lhs, const extended_type_info_typeid_0* rhs) const {
        return lhs->is_less_than(*rhs);
    }
};

struct type_registry {
    std::multiset<const extended_type_info_typeid_0*, type_compare> entries;
};
using type_registry_singleton = singleton<type_registry>;

// A search key carrying only a run-time type.
class type_probe : public extended_type_info_typeid_0 {
public:
    // Sets m_ti directly instead of calling type_register, so the probe itself never enters the
    // registry.
    explicit type_probe(const std::type_info& ti) noexcept { m_ti = &ti; }
    void* create_instance(int, ...) const override { return nullptr; }
    void destroy_instance(void const*) const override {}
};

}  // namespace

extended_type_info_typeid_0::extended_type_info_typeid_0(const char* key) noexcept
    : extended_type_info(typeid_system, key), m_ti(nullptr) {}

extended_type_info_typeid_0::~extended_type_info_typeid_0() = default;

void extended_type_info_typeid_0::type_register(const std::type_info& ti) {
    // m_ti is the sort key and has to be set before the insertion. There is no duplicate check:
    // registering twice leaves two entries, which type_unregister removes together.
    m_ti = &ti;
    if (!type_registry_singleton::is_destroyed()) {
        type_registry_singleton::get_mutable_instance().entries.insert(this);
    }
}

void extended_type_info_typeid_0::type_unregister() {
    if (m_ti != nullptr && !type_registry_singleton::is_destroyed()) {
        auto& entries = type_registry_singleton::get_mutable_instance().entries;
        // Remove every entry of this very descriptor; another module's
        // descriptor of the same type stays registered.
        auto range = entries.equal_range(this);
        for (auto it = range.first; it != range.second;) {
            if (*it == this) {
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Cleared last, because equal_range above still needs the type to locate the entries. A second
    // call then finds null and skips the registry.
    m_ti = nullptr;
}

// Searches for ti, not for this descriptor's own type; the object it is called on is not
// consulted.
const extended_type_info* extended_type_info_typeid_0::get_extended_type_info(const std::type_info& ti) const {
    if (type_registry_singleton::is_destroyed()) {
        return nullptr;
    }
    type_probe probe(ti);
    const auto& entries = type_registry_singleton::get_const_instance().entries;
    auto it = entries.find(&probe);
    return it == entries.end() ? nullptr : *it;
}

bool extended_type_info_typeid_0::is_less_than(const extended_type_info& other) const {
    if (this == &other) {
        return false;
    }
    const auto& rhs = static_cast<const extended_type_info_typeid_0&>(other);
    // A descriptor without a type (unregistered) sorts before every other.
    if (m_ti == nullptr || rhs.m_ti == nullptr) {
        // Two descriptors without a type are equivalent here, neither being less, which keeps the
        // ordering strict.
        return m_ti == nullptr && rhs.m_ti != nullptr;
    }
    // The order given by before() is up to the implementation and can differ between program runs,
    // so it must not be stored or relied on outside the set.
    return m_ti->before(*rhs.m_ti);
}

bool extended_type_info_typeid_0::is_equal(const extended_type_info& other) const {
    if (this == &other) {
        return true;
    }
    const auto& rhs = static_cast<const extended_type_info_typeid_0&>(other);
    // Compares the type_info objects by value, since one type may have several of them across
    // modules. A descriptor without a type equals nothing but itself.
    return m_ti != nullptr && rhs.m_ti != nullptr && *m_ti == *rhs.m_ti;
}

const char* extended_type_info_typeid_0::debug_name() const {
    return m_ti == nullptr ? nullptr : m_ti->name();
}

}  // namespace typeid_system

namespace no_rtti_system {

extended_type_info_no_rtti_0::extended_type_info_no_rtti_0(const char* key) noexcept
    : extended_type_info(no_rtti_system, key) {}

extended_type_info_no_rtti_0::~extended_type_info_no_rtti_0() = default;

// Without run-time type information the key text is the identity; a missing key sorts first.
bool extended_type_info_no_rtti_0::is_less_than(const extended_type_info& other) const {
    if (this == &other) {
        return false;
    }
    const char* l = get_key();
    const char* r = other.get_key();
    if (l == nullptr || r == nullptr) {
        return l == nullptr && r != nullptr;
    }
    return std::strcmp(l, r) < 0;
}

bool extended_type_info_no_rtti_0::is_equal(const extended_type_info& other) const {
    if (this == &other) {
        return true;
    }
    const char* l = get_key();
    const char* r = other.get_key();
    // Two descriptors that both lack a key are different classes, even though is_less_than orders
    // neither before the other.
    return l != nullptr && r != nullptr && std::strcmp(l, r) == 0;
}

}  // namespace no_rtti_system

namespace {
// Build the registries while the library loads, before any module registers.
[[maybe_unused]] const key_registry& forced_key_registry = key_registry_singleton::get_const_instance();
[[maybe_unused]] const typeid_system::type_registry& forced_type_registry =
    typeid_system::type_registry_singleton::get_const_instance();
}  // namespace

}  // namespace serialization
}  // namespace vantle
