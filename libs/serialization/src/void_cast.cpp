// The void-cast registry: primitive casters registered by the application,
// shortcuts derived for every connected (derived, base) pair, and the two
// address conversions that look them up.
#include <vantle/serialization/singleton.hpp>
#include <vantle/serialization/void_cast.hpp>

#include <set>

namespace vantle {
namespace serialization {
namespace void_cast_detail {

namespace {

// Converts untyped addresses between derived and base classes by looking up a caster for the
// descriptor pair in one ordered set. Registering a caster joins it with casters already present
// and creates shortcuts, so a later conversion needs a single lookup instead of a path search.
// Shortcuts register themselves from their constructor, belong to the registry, and are deleted
// when either caster they were built from is unregistered. Fixed offsets are added up, while paths
// through a virtual base are resolved step by step at conversion time.
struct caster_compare {
    bool operator()(const void_caster* lhs, const void_caster* rhs) const { return *lhs < *rhs; }
};

struct registry {
    // Holds at most one caster for a (derived, base) pair, because equivalence is decided by the
    // descriptors and not by the caster's address.
    std::set<const void_caster*, caster_compare> casters;
    ~registry();
};

using registry_singleton = singleton<registry>;

}  // namespace

// A caster derived from two registered casters that share a class.
class void_caster_shortcut : public void_caster {
public:
    void_caster_shortcut(const extended_type_info* derived, const extended_type_info* base, std::ptrdiff_t difference,
                         bool includes_virtual_base, const void_caster* parent, const void_caster* other_parent)
        : void_caster(derived, base, difference, parent), m_includes_virtual_base(includes_virtual_base) {
        // Must be set before recursive_register, which inserts this object and may build further
        // shortcuts on top of it.
        m_other_parent = other_parent;
        recursive_register(includes_virtual_base);
    }
    ~void_caster_shortcut() override { recursive_unregister(); }

    bool through_virtual_base() const override { return m_includes_virtual_base; }
    void const* cast_up(void const* t) const override {
        if (t == nullptr) {
            return nullptr;
        }
        if (m_includes_virtual_base) {
            return vbc_upcast(t);
        }
        // m_difference is the derived address minus the base address. For a base at offset 8 it is
        // -8, so subtracting it moves t forward by 8.
        return static_cast<const char*>(t) - m_difference;
    }
    void const* cast_down(void const* t) const override {
        if (t == nullptr) {
            return nullptr;
        }
        if (m_includes_virtual_base) {
            return vbc_downcast(t);
        }
        return static_cast<const char*>(t) + m_difference;
    }
    bool is_shortcut() const override { return true; }

private:
    // Through a virtual base the offset depends on the complete object, so
    // go through an intermediate class whose own conversions know it.
    void const* vbc_upcast(void const* t) const {
        const auto& s = registry_singleton::get_const_instance().casters;
        for (const void_caster* x : s) {
            if (x->m_base == m_base && x->m_derived != m_derived) {
                void const* t2 = void_upcast(*m_derived, *x->m_derived, t);
                if (t2 != nullptr) {
                    return x->cast_up(t2);
                }
            }
        }
        return nullptr;
    }
    // Mirror of vbc_upcast: steps down from the base to an intermediate class x->m_base, then lets
    // x go on to the derived class.
    void const* vbc_downcast(void const* t) const {
        const auto& s = registry_singleton::get_const_instance().casters;
        for (const void_caster* x : s) {
            if (x->m_derived == m_derived && x->m_base != m_base) {
                void const* t2 = void_downcast(*x->m_base, *m_base, t);
                if (t2 != nullptr) {
                    return x->cast_down(t2);
                }
            }
        }
        return nullptr;
    }

    bool m_includes_virtual_base;
};

// A lookup key carrying only the pair of descriptors.
class void_caster_argument : public void_caster {
public:
    // Uses the plain base constructor and never registers, so a probe can live on the stack. Its
    // casts are stubs, since the set returns the stored caster and not the probe.
    void_caster_argument(const extended_type_info* derived, const extended_type_info* base) noexcept
        : void_caster(derived, base) {}
    bool through_virtual_base() const override { return false; }
    void const* cast_up(void const*) const override { return nullptr; }
    void const* cast_down(void const*) const override { return nullptr; }
};

namespace {

registry::~registry() {
    // Shortcuts are owned here; their own unregistration sees the registry
    // destroyed and does nothing.
    for (const void_caster* c : casters) {
        if (c->is_shortcut()) {
            delete c;
        }
    }
}

// Build the registry while the library loads, before any module registers.
[[maybe_unused]] const registry& forced_registry = registry_singleton::get_const_instance();

}  // namespace

void_caster::~void_caster() = default;

// Orders by derived class, then by base. Equal pointers skip the descriptor comparison; distinct
// descriptors of the same class compare neither way and fall through to the base.
bool void_caster::operator<(const void_caster& rhs) const {
    if (m_derived != rhs.m_derived) {
        if (*m_derived < *rhs.m_derived) {
            return true;
        }
        if (*rhs.m_derived < *m_derived) {
            return false;
        }
    }
    if (m_base == rhs.m_base) {
        return false;
    }
    return *m_base < *rhs.m_base;
}

void void_caster::recursive_register(bool includes_virtual_base) const {
    if (registry_singleton::is_destroyed()) {
        return;
    }
    auto& s = registry_singleton::get_mutable_instance().casters;
    s.insert(this);
    // A node-based set keeps iterators valid while shortcuts are inserted,
    // and those that sort after the current position are visited too.
    for (auto it = s.begin(); it != s.end(); ++it) {
        const void_caster* x = *it;
        // Here x ends where this caster starts. With B to A being registered and C to B present,
        // the shortcut C to A is made. The second condition keeps a cycle from producing a class
        // cast to itself.
        if (*m_derived == *x->m_base && !(*x->m_derived == *m_base)) {
            void_caster_argument probe(x->m_derived, m_base);
            if (s.find(&probe) == s.end()) {
                // The result is not kept because the constructor enters the object in the
                // registry. Offsets add up: differences of -16 and -4 give -20, so cast_up moves
                // 20 bytes forward. Recording both source casters lets the removal of either one
                // take the shortcut away.
                new void_caster_shortcut(x->m_derived, m_base, x->m_difference + m_difference,
                                         x->through_virtual_base() || includes_virtual_base, this, x);
            }
        }
        // The opposite join, where this caster ends at the class x starts from: C to B being
        // registered with B to A present also gives C to A.
        if (*x->m_derived == *m_base && !(*m_derived == *x->m_base)) {
            void_caster_argument probe(m_derived, x->m_base);
            if (s.find(&probe) == s.end()) {
                new void_caster_shortcut(m_derived, x->m_base, x->m_difference + m_difference,
                                         x->through_virtual_base() || includes_virtual_base, this, x);
            }
        }
    }
}

void void_caster::recursive_unregister() const {
    if (registry_singleton::is_destroyed()) {
        return;
    }
    auto& s = registry_singleton::get_mutable_instance().casters;
    for (auto it = s.begin(); it != s.end();) {
        const void_caster* x = *it;
        if (x == this) {
            it = s.erase(it);
        } else if (x->m_parent == this || x->m_other_parent == this) {
            // Erased before the delete, so the nested unregistration in the destructor no longer
            // meets this entry.
            s.erase(it);
            delete x;
            // Deleting x can remove further shortcuts built on it, and the successor may be among
            // them, so the scan starts over.
            it = s.begin();
        } else {
            ++it;
        }
    }
}

}  // namespace void_cast_detail

void const* void_upcast(const extended_type_info& derived, const extended_type_info& base, void const* t) {
    // Tested before the registry, so a conversion to the same class works without any caster and
    // even after the registry is gone.
    if (derived == base) {
        return t;
    }
    if (t == nullptr || void_cast_detail::registry_singleton::is_destroyed()) {
        return nullptr;
    }
    const auto& s = void_cast_detail::registry_singleton::get_const_instance().casters;
    void_cast_detail::void_caster_argument probe(&derived, &base);
    auto it = s.find(&probe);
    // Null also stands for an unregistered pair, so a caller with a non-null t can tell that the
    // conversion is unknown.
    return it == s.end() ? nullptr : (*it)->cast_up(t);
}

// Same lookup as void_upcast, with the pair still given as derived then base; here t addresses the
// base part and the result the derived object.
void const* void_downcast(const extended_type_info& derived, const extended_type_info& base, void const* t) {
    if (derived == base) {
        return t;
    }
    if (t == nullptr || void_cast_detail::registry_singleton::is_destroyed()) {
        return nullptr;
    }
    const auto& s = void_cast_detail::registry_singleton::get_const_instance().casters;
    void_cast_detail::void_caster_argument probe(&derived, &base);
    auto it = s.find(&probe);
    return it == s.end() ? nullptr : (*it)->cast_down(t);
}

}  // namespace serialization
}  // namespace vantle
