// The loading half of the archive core: class and object tables indexed by
// the ids read, pointer loads that create objects, re-linking of objects met
// before, and the movable range behind reset_object_address.
#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/detail/basic_iarchive.hpp>

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "limits.hpp"

namespace vantle {
namespace archive {
namespace detail {

namespace {

// Rebuilds objects by repeating the numbering used when they were saved: class ids index
// class_list and object ids index objects, both growing in order of first appearance. load_object
// fills storage the caller already has, while load_pointer reads a class id, finds the pointer
// serializer, allocates storage and loads into it. For a tracked pointer the pending record lets
// load_object recognise that storage, once next_object_pointer has named it, and go straight to
// the data. The moveable range notes what the latest load entered, so reset_object_address can
// correct addresses after the caller moves an object. Classes are compared by type info, not by
// serializer address.
struct loader_less {
    bool operator()(const basic_iserializer* lhs, const basic_iserializer* rhs) const {
        return lhs->get_eti() < rhs->get_eti();
    }
};

struct object_entry {
    void* address;
    bool loaded_as_pointer;
    std::int16_t class_id;
    // Owned by a smart pointer of the caller's; never deleted here.
    bool released = false;
};

struct class_entry {
    const basic_iserializer* bis;
    const basic_pointer_iserializer* bpis;
    std::uint32_t file_version;
    bool tracking_level;
    bool initialized;
};

}  // namespace

class basic_iarchive_impl {
public:
    explicit basic_iarchive_impl(unsigned f) : flags(f) {}

    library_version_type library_version{20};
    unsigned flags;
    std::vector<object_entry> objects;
    // recent is the id of the object whose load finished last, and end is one past the last entry
    // that may have moved with it. is_pointer is set after a pointer load, when there is nothing
    // to move.
    struct {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        std::uint32_t recent = 0;
        bool is_pointer = false;
    } moveable;
    std::map<const basic_iserializer*, std::int16_t, loader_less> classes;
    std::vector<class_entry> class_list;
    // Index of the entry of each object created by a pointer load.
    std::unordered_map<const void*, std::size_t> created;
    unsigned depth = 0;
    struct {
        void* object = nullptr;
        const basic_iserializer* bis = nullptr;
        std::uint32_t version = 0;
    } pending;

    std::int16_t register_type(const basic_iserializer& bis) {
        auto it = classes.find(&bis);
        if (it == classes.end()) {
            if (classes.size() >= max_class_count) {
                throw archive_exception(archive_exception::unregistered_class, "too many classes");
            }
            // The id is the table size before insertion, so it equals the index of the entry
            // pushed below; classes and class_list must grow together.
            const auto id = static_cast<std::int16_t>(classes.size());
            it = classes.emplace(&bis, id).first;
            class_list.push_back(class_entry{&bis, nullptr, 0, false, false});
        }
        // Refreshed on every call, since a serializer may gain its pointer serializer after its
        // class was first registered.
        class_list[static_cast<std::size_t>(it->second)].bpis = bis.get_bpis_ptr();
        return it->second;
    }

    void load_preamble(basic_iarchive& ar, class_entry& entry) {
        // Tracking and version are stored once per class, before its first object; reading them
        // again would consume the next object's data.
        if (entry.initialized) {
            return;
        }
        if (entry.bis->has_class_info()) {
            class_id_optional_type discarded;
            ar.read_item(discarded);
            tracking_type tracking;
            ar.read_item(tracking);
            // The archive's own setting wins over the serializer's, because it decides whether
            // object ids follow in the data.
            entry.tracking_level = tracking;
            version_type version;
            ar.read_item(version);
            entry.file_version = version;
        } else {
            // Without class info the archive holds neither value, so both come from the serializer
            // in the program.
            entry.tracking_level = entry.bis->is_tracked(flags);
            entry.file_version = entry.bis->current_version();
        }
        entry.initialized = true;
    }

    // Reads an object id; the address of the object loaded before under
    // it, or null when the object is new.
    void* track(basic_iarchive& ar, std::int16_t class_id) {
        object_id_type oid;
        ar.read_item(oid);
        const std::uint32_t n = oid;
        if (n >= objects.size()) {
            return nullptr;
        }
        // A reference must name an object of the class being loaded; any
        // other would alias two unrelated types.
        if (objects[n].class_id != class_id) {
            throw archive_exception(archive_exception::pointer_conflict);
        }
        return objects[n].address;
    }
};

namespace {

template <class T>
class restore {
public:
    // The value to put back is passed separately, so it can be the one from before a change or a
    // fixed one, as with is_pointer. The destructor also runs when a load throws.
    restore(T& target, T value) : m_target(target), m_value(value) {}
    ~restore() { m_target = m_value; }
    restore(const restore&) = delete;
    restore& operator=(const restore&) = delete;

private:
    T& m_target;
    T m_value;
};

}  // namespace

basic_iarchive::basic_iarchive(unsigned flags) : pimpl(new basic_iarchive_impl(flags)) {}

basic_iarchive::~basic_iarchive() = default;

void basic_iarchive::register_basic_serializer(const basic_iserializer& bis) {
    pimpl->register_type(bis);
}

// Sets half of the pending record; load_pointer supplies the serializer and version, and
// load_object needs both halves to match.
void basic_iarchive::next_object_pointer(void* t) noexcept {
    pimpl->pending.object = t;
}

void basic_iarchive::load_object(void* t, const basic_iserializer& bis) {
    basic_iarchive_impl& p = *pimpl;
    // Nested objects load recursively, so a limit turns extreme depth into an exception before the
    // stack runs out.
    if (p.depth >= max_nesting_depth) {
        throw archive_exception(archive_exception::input_stream_error, "objects nested too deeply");
    }
    restore<unsigned> depth_after(p.depth, p.depth);
    ++p.depth;
    p.moveable.is_pointer = false;
    // Put back to false at the end, because a pointer loaded among the members sets it to true.
    restore<bool> is_pointer_after(p.moveable.is_pointer, false);

    // The preamble and id of this object were already read by load_pointer. The serializer must
    // match too, since a first member shares the address of the object around it but has a
    // different class.
    if (t == p.pending.object && &bis == p.pending.bis) {
        bis.load_data(*this, t, p.pending.version);
        return;
    }
    const std::int16_t class_id = p.register_type(bis);
    p.load_preamble(*this, p.class_list[static_cast<std::size_t>(class_id)]);
    // Copied out of the table, because loading the contents can register classes and reallocate
    // class_list.
    const std::uint32_t tracking_level = p.class_list[static_cast<std::size_t>(class_id)].tracking_level;
    const std::uint32_t file_version = p.class_list[static_cast<std::size_t>(class_id)].file_version;

    restore<std::uint32_t> start_after(p.moveable.start, p.moveable.start);
    const auto this_id = static_cast<std::uint32_t>(p.objects.size());
    p.moveable.start = this_id;
    if (tracking_level) {
        // A known id means the archive holds a mere reference here, with no data to read.
        if (p.track(*this, class_id) != nullptr) {
            return;
        }
        // Entered before the data is read, so members get higher ids and references back to this
        // object resolve.
        p.objects.push_back(object_entry{t, false, class_id});
        p.moveable.end = static_cast<std::uint32_t>(p.objects.size());
    }
    bis.load_data(*this, t, file_version);
    // Set after the members have loaded, each of which may have set it to its own id. A tracked
    // object 5 with tracked members 6 and 7 ends with recent 5 and end 8.
    p.moveable.recent = this_id;
}

const basic_pointer_iserializer* basic_iarchive::load_pointer(void*& t, const basic_pointer_iserializer* bpis,
                                                              finder_type finder) {
    basic_iarchive_impl& p = *pimpl;
    p.moveable.is_pointer = true;
    restore<bool> is_pointer_after(p.moveable.is_pointer, true);

    class_id_type cid;
    read_item(cid);
    const std::int16_t class_id = cid;
    // Tested before the range check, so the tag is not taken for a class id.
    if (class_id == null_pointer_tag) {
        t = nullptr;
        return bpis;
    }
    // Only the ids seen so far and the next unused one are meaningful.
    if (class_id < 0 || static_cast<std::size_t>(class_id) > p.class_list.size()) {
        throw archive_exception(archive_exception::unregistered_class, "invalid class id");
    }
    // With three classes known, ids 0 to 2 refer to them and 3 introduces a new one, while 4 was
    // rejected above.
    if (static_cast<std::size_t>(class_id) == p.class_list.size()) {
        // A dynamic type is identified by a key in the archive, since the object may be of a class
        // derived from the pointer's. Otherwise the caller's serializer already tells the class.
        if (bpis == nullptr || bpis->object_loader().is_dynamic_type()) {
            char key[class_name_type::max_length + 1] = {};
            class_name_type name(key);
            read_item(name);
            // The array has one byte beyond the maximum length, so the key is terminated however
            // long the name read was.
            key[class_name_type::max_length] = '\0';
            const serialization::extended_type_info* eti =
                key[0] == '\0' ? nullptr : serialization::extended_type_info::find(key);
            if (eti == nullptr) {
                throw archive_exception(archive_exception::unregistered_class, key);
            }
            bpis = finder(*eti);
            if (bpis == nullptr) {
                throw archive_exception(archive_exception::unregistered_class, key);
            }
        }
        const std::int16_t registered = p.register_type(bpis->object_loader());
        // A class registered before returns its old id. If id 2 arrives with the key of class 0,
        // registration yields 0 and the load stops instead of mixing up two entries.
        if (registered != class_id) {
            throw archive_exception(archive_exception::unregistered_class, "class id out of sequence");
        }
        // register_type took the pointer serializer from the object serializer, where it may be
        // unset; the one just found is known to be right.
        p.class_list[static_cast<std::size_t>(class_id)].bpis = bpis;
    }
    class_entry& entry = p.class_list[static_cast<std::size_t>(class_id)];
    bpis = entry.bpis;
    if (bpis == nullptr) {
        throw archive_exception(archive_exception::unregistered_class, entry.bis->get_eti().debug_name());
    }
    p.load_preamble(*this, entry);
    // Copied for the same reason as in load_object: the entry reference may dangle once the
    // contents load.
    const bool tracking_level = entry.tracking_level;
    const std::uint32_t file_version = entry.file_version;

    if (tracking_level) {
        void* earlier = p.track(*this, class_id);
        if (earlier != nullptr) {
            // Several pointers to one tracked object thus share a single instance, and nothing is
            // allocated for the later ones.
            t = earlier;
            return bpis;
        }
    }
    restore<std::uint32_t> start_after(p.moveable.start, p.moveable.start);
    t = bpis->allocate_storage();
    if (!tracking_level) {
        // No pending record is needed: the preamble is done and an untracked object has no id, so
        // a load_object call for it reads nothing extra.
        bpis->load_through_pointer(*this, t, file_version);
    } else {
        void* const saved_object = p.pending.object;
        const basic_iserializer* const saved_bis = p.pending.bis;
        const std::uint32_t saved_version = p.pending.version;
        // next_object_pointer may change this while the contents load, so it is restored with the
        // other two for the pointer load around this one.
        restore<void*> object_after(p.pending.object, saved_object);
        restore<const basic_iserializer*> bis_after(p.pending.bis, saved_bis);
        restore<std::uint32_t> version_after(p.pending.version, saved_version);
        p.pending.bis = &bpis->object_loader();
        p.pending.version = file_version;
        // An index and not a reference, since nested loads can reallocate objects.
        const std::size_t index = p.objects.size();
        restore<std::uint32_t> end_after(p.moveable.end, p.moveable.end);
        // Entered before the contents load, so a pointer back to this
        // object from inside it resolves to the storage being filled.
        p.objects.push_back(object_entry{t, false, class_id});
        bpis->load_through_pointer(*this, t, file_version);
        // Marked only after a successful load, so delete_created_pointers does not touch an object
        // whose loading threw.
        p.objects[index].loaded_as_pointer = true;
        p.created[t] = index;
    }
    return bpis;
}

void basic_iarchive::reset_object_address(const void* new_address, const void* old_address) {
    basic_iarchive_impl& p = *pimpl;
    if (p.moveable.is_pointer) {
        return;
    }
    const std::size_t end = std::min<std::size_t>(p.moveable.end, p.objects.size());
    // The search begins at the last finished object; earlier entries cannot belong to it.
    std::size_t i = p.moveable.recent;
    for (; i < end; ++i) {
        if (p.objects[i].address == old_address) {
            break;
        }
    }
    if (i >= end) {
        return;
    }
    // Unsigned arithmetic wraps, so moves to a lower address work too: from 0x2000 to 0x1000, a
    // member at 0x2010 ends up at 0x1010.
    const std::uintptr_t delta =
        reinterpret_cast<std::uintptr_t>(new_address) - reinterpret_cast<std::uintptr_t>(old_address);
    for (std::size_t j = i; j < end; ++j) {
        // An object created through a pointer has storage of its own and stays put when its owner
        // moves; the matching entry itself is shifted in any case.
        if (j == i || !p.objects[j].loaded_as_pointer) {
            p.objects[j].address =
                reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p.objects[j].address) + delta);
        }
    }
}

void basic_iarchive::delete_created_pointers() {
    basic_iarchive_impl& p = *pimpl;
    for (object_entry& entry : p.objects) {
        if (entry.loaded_as_pointer && !entry.released) {
            // Cleared first, so a second call (or a destructor that calls
            // back) never deletes the object again.
            entry.loaded_as_pointer = false;
            // Only the untyped address is stored, so the class's serializer has to do the
            // deletion.
            p.class_list[static_cast<std::size_t>(entry.class_id)].bis->delete_object(entry.address);
        }
    }
}

void basic_iarchive::release_created_pointer(const void* address) noexcept {
    basic_iarchive_impl& p = *pimpl;
    auto it = p.created.find(address);
    if (it != p.created.end()) {
        // The entry remains in the table, so later references in the archive still find the
        // object. An address that no pointer load created is ignored.
        p.objects[it->second].released = true;
    }
}

void basic_iarchive::set_library_version(library_version_type archive_library_version) {
    pimpl->library_version = archive_library_version;
}

library_version_type basic_iarchive::get_library_version() const {
    return pimpl->library_version;
}

unsigned basic_iarchive::get_flags() const {
    return pimpl->flags;
}

}  // namespace detail
}  // namespace archive
}  // namespace vantle
