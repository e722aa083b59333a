// Joins the loading core and the caller's operators, and routes the core's
// item readers to the format's load_override of each item.
#ifndef VANTLE_ARCHIVE_DETAIL_COMMON_IARCHIVE_HPP
#define VANTLE_ARCHIVE_DETAIL_COMMON_IARCHIVE_HPP

#include <vantle/archive/detail/basic_iarchive.hpp>
#include <vantle/archive/detail/interface_iarchive.hpp>
#include <vantle/archive/detail/iserializer.hpp>
#include <vantle/serialization/extended_type_info.hpp>

#include <memory>
#include <unordered_map>

namespace vantle {
namespace archive {
namespace detail {

template <class Archive>
class common_iarchive : public basic_iarchive, public interface_iarchive<Archive> {
public:
    using interface_iarchive<Archive>::This;

    void read_item(version_type& t) override { This()->load_override(t); }
    void read_item(object_id_type& t) override { This()->load_override(t); }
    void read_item(class_id_type& t) override { This()->load_override(t); }
    void read_item(class_id_optional_type& t) override { This()->load_override(t); }
    void read_item(class_name_type& t) override { This()->load_override(t); }
    void read_item(tracking_type& t) override { This()->load_override(t); }

    template <class T>
    void load_override(T& t) {
        archive::load(*This(), t);
    }

    void load_start(const char*) {}
    void load_end(const char*) {}

    // The class a pointer load is declared with; the pointer loader of the
    // class actually read checks against it before loading anything.
    const serialization::extended_type_info* take_expected_pointee() noexcept {
        const serialization::extended_type_info* e = m_expected_pointee;
        m_expected_pointee = nullptr;
        return e;
    }
    void set_expected_pointee(const serialization::extended_type_info* e) noexcept { m_expected_pointee = e; }

    // Objects created by pointer loads of this archive (complete-object
    // addresses); only these may be handed to an owning smart pointer.
    // The flag tells whether the object's own load has finished.
    void note_created(const void* p) {
        m_created[p] = false;
        // A unique owner may have freed what lived here before (a load that
        // reset its unique_ptr); the new object is not that one's.
        auto it = m_owners.find(p);
        if (it != m_owners.end() && it->second.unique) {
            m_owners.erase(it);
        }
    }
    // A shared owner that joined the object while it was loading takes it
    // over now, not before: until then a failure frees it where it loads.
    void note_complete(const void* p) {
        m_created[p] = true;
        auto it = m_owners.find(p);
        if (it != m_owners.end() && it->second.armed && !*it->second.armed) {
            *it->second.armed = true;
            this->release_created_pointer(p);
        }
    }
    // The object at p failed to load and is being freed: its owner state
    // goes too (the address may come back for another object), and an
    // owner that never took it over will not delete it.
    void forget_created(const void* p) noexcept {
        m_created.erase(p);
        m_owners.erase(p);
    }
    bool was_created(const void* p) const { return m_created.count(p) != 0; }
    bool is_complete(const void* p) const {
        auto it = m_created.find(p);
        return it != m_created.end() && it->second;
    }

    // The owner of each object handed to a smart pointer: a unique owner
    // (no shared state) or the shared state that later shared_ptrs join.
    // A shared state deletes its object only once armed, which happens when
    // the object's load completes.
    struct pointer_owner {
        bool unique;
        std::shared_ptr<void> shared;
        std::shared_ptr<bool> armed;
    };
    std::unordered_map<const void*, pointer_owner>& pointer_owners() noexcept { return m_owners; }

protected:
    explicit common_iarchive(unsigned flags = 0) : basic_iarchive(flags) {}

private:
    const serialization::extended_type_info* m_expected_pointee = nullptr;
    std::unordered_map<const void*, bool> m_created;
    std::unordered_map<const void*, pointer_owner> m_owners;
};

}  // namespace detail
}  // namespace archive
}  // namespace vantle

#endif
