// The saving half of the archive core: class and object numbering, the
// preamble items before each object, and the pointer-conflict check.
#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/detail/basic_oarchive.hpp>
#include <vantle/archive/detail/class_text.hpp>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "limits.hpp"

namespace vantle {
namespace archive {
namespace detail {

namespace {

// Numbers classes and tracked objects as they are first saved and writes those numbers ahead of
// the data, so that the loader can rebuild the same tables. save_object and save_pointer share the
// tables: the first save of a class writes its preamble, and a tracked object met again becomes a
// reference. save_pointer writes the items for its pointee itself and parks address and serializer
// as the pending pair, which makes the save_object call for that same object write the data alone.
struct serializer_less {
    bool operator()(const basic_oserializer* lhs, const basic_oserializer* rhs) const {
        return lhs->get_eti() < rhs->get_eti();
    }
};

struct class_entry {
    std::int16_t class_id;
    bool initialized;
};

// An object is its address together with its class: a member at the address
// of its enclosing object is a different object.
struct object_key {
    const void* address;
    std::int16_t class_id;
    // Uses std::less because the built-in < gives no dependable order for unrelated pointers. A
    // class 1 object at 0x1000 and its class 2 first member there make two keys, the class 1 key
    // sorting first.
    bool operator<(const object_key& other) const {
        return address != other.address ? std::less<const void*>()(address, other.address) : class_id < other.class_id;
    }
};

// A comparator of this library's own keeps the set's code off the boundary.
struct id_less {
    bool operator()(std::uint32_t a, std::uint32_t b) const { return a < b; }
};

}  // namespace

class basic_oarchive_impl {
public:
    explicit basic_oarchive_impl(unsigned f) : flags(f) {}

    unsigned flags;
    std::map<object_key, std::uint32_t> objects;
    std::map<const basic_oserializer*, class_entry, serializer_less> classes;
    // Ids of objects whose save through a pointer has finished; save_object refuses to store these
    // again by value.
    std::set<std::uint32_t, id_less> stored_pointers;
    const void* pending_object = nullptr;
    const basic_oserializer* pending_bos = nullptr;

    // The reference stays valid while nested saves register more classes, since std::map does not
    // move its elements.
    class_entry& register_class(const basic_oserializer& bos) {
        auto it = classes.find(&bos);
        if (it == classes.end()) {
            if (classes.size() >= max_class_count) {
                // One more would collide with the null-pointer tag.
                throw archive_exception(archive_exception::unregistered_class, "too many classes");
            }
            it = classes.emplace(&bos, class_entry{static_cast<std::int16_t>(classes.size()), false}).first;
        }
        return it->second;
    }

    // Restores the pending pair on every way out of a pointer save.
    class pending_guard {
    public:
        // The initializers copy the old pair before the body overwrites it, so nested pointer
        // saves unwind one level at a time.
        pending_guard(basic_oarchive_impl& impl, const void* x, const basic_oserializer* bos)
            : m_impl(impl), m_object(impl.pending_object), m_bos(impl.pending_bos) {
            impl.pending_object = x;
            impl.pending_bos = bos;
        }
        ~pending_guard() {
            m_impl.pending_object = m_object;
            m_impl.pending_bos = m_bos;
        }
        pending_guard(const pending_guard&) = delete;
        pending_guard& operator=(const pending_guard&) = delete;

    private:
        basic_oarchive_impl& m_impl;
        const void* m_object;
        const basic_oserializer* m_bos;
    };
};

basic_oarchive::basic_oarchive(unsigned flags) : pimpl(new basic_oarchive_impl(flags)) {}

basic_oarchive::~basic_oarchive() = default;

void basic_oarchive::register_basic_serializer(const basic_oserializer& bos) {
    pimpl->register_class(bos);
}

void basic_oarchive::save_object(const void* x, const basic_oserializer& bos) {
    if (x == pimpl->pending_object && &bos == pimpl->pending_bos) {
        bos.save_data(*this, x);
        return;
    }
    class_entry& entry = pimpl->register_class(bos);
    const std::int16_t class_id = entry.class_id;
    // initialized is shared with save_pointer, so whichever meets the class first writes the
    // tracking and version items and the other leaves them out.
    if (bos.has_class_info() && !entry.initialized) {
        write_item(class_id_optional_type(class_id));
        write_item(tracking_type(bos.is_tracked(pimpl->flags)));
        write_item(bos.current_version());
        entry.initialized = true;
    }
    if (!bos.is_tracked(pimpl->flags)) {
        bos.save_data(*this, x);
        return;
    }
    const object_key key{x, class_id};
    auto it = pimpl->objects.find(key);
    if (it == pimpl->objects.end()) {
        const auto id = static_cast<std::uint32_t>(pimpl->objects.size());
        // Entered before the contents are saved, so a pointer back to this object from inside it
        // becomes a reference instead of endless recursion.
        pimpl->objects.emplace(key, id);
        write_item(object_id_type(id));
        bos.save_data(*this, x);
        return;
    }
    // The loader would already have created this object in storage of its own and could not place
    // it inside the enclosing one as well. Saving by value first and through a pointer later is
    // accepted.
    if (pimpl->stored_pointers.count(it->second) != 0) {
        throw archive_exception(archive_exception::pointer_conflict);
    }
    write_item(object_reference_type(it->second));
}

void basic_oarchive::save_pointer(const void* t, const basic_pointer_oserializer* bpos) {
    const basic_oserializer& bos = bpos->object_serializer();
    // Shows below whether register_class added the class just now. A count going from 3 to 4 means
    // the loader has not seen id 3 either and needs a name; a class registered beforehand leaves
    // the count alone and goes by id.
    const std::size_t original_count = pimpl->classes.size();
    class_entry& entry = pimpl->register_class(bos);
    const std::int16_t class_id = entry.class_id;
    if (!entry.initialized) {
        write_item(class_id_type(class_id));
        if (pimpl->classes.size() > original_count && bos.is_dynamic_type()) {
            const char* key = bos.get_eti().get_key();
            if (key == nullptr) {
                throw archive_exception(archive_exception::unregistered_class, class_text(bos.get_eti()).c_str());
            }
            // A key of exactly max_length characters still fits, as load_pointer's buffer has one
            // more place for the terminator.
            if (std::strlen(key) > class_name_type::max_length) {
                throw archive_exception(archive_exception::class_name_too_long);
            }
            write_item(class_name_type(key));
        }
        if (bos.has_class_info()) {
            write_item(tracking_type(bos.is_tracked(pimpl->flags)));
            write_item(bos.current_version());
        }
        entry.initialized = true;
    } else {
        write_item(class_id_reference_type(class_id));
    }
    if (!bos.is_tracked(pimpl->flags)) {
        // Even without tracking the pair is needed: save_object would otherwise treat the pointee
        // as a separate object instead of going straight to its data.
        basic_oarchive_impl::pending_guard guard(*pimpl, t, &bos);
        bpos->save_through_pointer(*this, t);
        return;
    }
    const object_key key{t, class_id};
    auto it = pimpl->objects.find(key);
    // Finds objects saved by value as well as through a pointer; in both cases the loader already
    // has an address for the id.
    if (it != pimpl->objects.end()) {
        write_item(object_reference_type(it->second));
        return;
    }
    const auto id = static_cast<std::uint32_t>(pimpl->objects.size());
    pimpl->objects.emplace(key, id);
    write_item(object_id_type(id));
    basic_oarchive_impl::pending_guard guard(*pimpl, t, &bos);
    bpos->save_through_pointer(*this, t);
    // Marked after the contents are saved, so while they are being written a save of the same
    // object by value still yields a reference.
    pimpl->stored_pointers.insert(id);
}

void basic_oarchive::end_preamble() {}

// Reports the version of the library doing the saving, whereas the loader returns the one given to
// set_library_version.
library_version_type basic_oarchive::get_library_version() const {
    return VANTLE_ARCHIVE_VERSION();
}

unsigned basic_oarchive::get_flags() const {
    return pimpl->flags;
}

}  // namespace detail
}  // namespace archive
}  // namespace vantle
