// The loading half of the archive core: class and object tables indexed by
// the ids read, pointer loads that create objects, re-linking of objects met
// before, and the movable range behind reset_object_address.
#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/detail/basic_iarchive.hpp>
#include <vantle/archive/detail/class_text.hpp>

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <unordered_map>
#include <vector>

#include "limits.hpp"

namespace vantle {
namespace archive {
namespace detail {

namespace {

// Loads objects from an archive, giving classes and tracked objects the same numbers the saver
// gave them, in order of appearance. load_object and load_pointer share the tables: register_type
// yields a class id, load_preamble settles tracking and version once per class, and track tells a
// new object from one already loaded. load_pointer leaves its serializer and version in pending,
// so that load_object goes straight to the data once next_object_pointer has named the address.
// Reads must follow the saver's order exactly, or later items are misread.
struct loader_less {
    bool operator()(const basic_iserializer* lhs, const basic_iserializer* rhs) const {
        return lhs->get_eti() < rhs->get_eti();
    }
};

// The index of an entry is its object id. loaded_as_pointer marks an object with storage of its
// own, which must not shift when an enclosing object moves.
struct object_entry {
    void* address;
    bool loaded_as_pointer;
    std::int16_t class_id;
    // A pointer load handed out its address.
    bool referenced = false;
};

// An object a pointer load created, tracked or not.
struct created_entry {
    void* address;
    const basic_iserializer* bis;
    // Its own load finished; until then a failure frees it where it loads.
    bool complete;
    // Owned by a smart pointer of the caller's; never deleted here.
    bool released;
};

// The bounds of the calling thread's stack, found once per thread.
struct stack_bounds {
    bool probed = false;
    bool known = false;
    std::uintptr_t low = 0;
    std::uintptr_t high = 0;
    std::size_t reserve = 0;
};

thread_local stack_bounds this_thread_stack;

// Asks pthreads once per thread, even if the query fails; known then stays false and
// check_stack_room lets the load go on.
const stack_bounds& current_stack() noexcept {
    stack_bounds& s = this_thread_stack;
    if (!s.probed) {
        s.probed = true;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* address = nullptr;
            std::size_t size = 0;
            if (pthread_attr_getstack(&attr, &address, &size) == 0 && size != 0) {
                s.low = reinterpret_cast<std::uintptr_t>(address);
                s.high = s.low + size;
                s.reserve = stack_reserve_base + size / stack_reserve_share;
                // A 64 KiB stack would need 64 + 4 = 68 KiB of reserve, more than it has, and each
                // load on it would be refused; the check is turned off instead.
                s.known = size > s.reserve;
            }
            pthread_attr_destroy(&attr);
        }
    }
    return s;
}

// bpis can be null for a class met so far as a plain object. tracking_level and file_version mean
// nothing until load_preamble sets initialized.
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
    // Indexes into objects: reset_object_address searches and shifts the entries from recent up
    // to, but not including, end. It does nothing while is_pointer is true.
    struct {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        std::uint32_t recent = 0;
        bool is_pointer = false;
    } moveable;
    // Ordered by type info rather than address, so two serializer objects for one type find the
    // same id. That id is also the index into class_list, so both must grow together.
    std::map<const basic_iserializer*, std::int16_t, loader_less> classes;
    std::vector<class_entry> class_list;
    // Objects created by pointer loads, in the order their loads began, and
    // the index of each live one by address.
    std::vector<created_entry> created_list;
    std::unordered_map<const void*, std::size_t> created;
    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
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
            const auto id = static_cast<std::int16_t>(classes.size());
            it = classes.emplace(&bis, id).first;
            class_list.push_back(class_entry{&bis, nullptr, 0, false, false});
        }
        // Refreshed on each call, to pick up a pointer serializer that get_bpis_ptr did not yet
        // report at the first registration.
        class_list[static_cast<std::size_t>(it->second)].bpis = bis.get_bpis_ptr();
        return it->second;
    }

    // Reads just once per class: the saver writes these items ahead of the first object, and a
    // second read would eat into the data of a later one.
    void load_preamble(basic_iarchive& ar, class_entry& entry) {
        if (entry.initialized) {
            return;
        }
        if (entry.bis->has_class_info()) {
            class_id_optional_type discarded;
            ar.read_item(discarded);
            tracking_type tracking;
            ar.read_item(tracking);
            entry.tracking_level = tracking;
            version_type version;
            ar.read_item(version);
            entry.file_version = version;
        } else {
            entry.tracking_level = entry.bis->is_tracked(flags);
            entry.file_version = entry.bis->current_version();
        }
        entry.initialized = true;
    }

    // Reads an object id; the address of the object loaded before under
    // it, or null when the object is new.
    void* track(basic_iarchive& ar, std::int16_t class_id, std::size_t* index = nullptr) {
        object_id_type oid;
        ar.read_item(oid);
        const std::uint32_t n = oid;
        // Ids run in step with objects: with four entries, id 2 is the third object again, while
        // id 4 is a new one that the caller must then push.
        if (n >= objects.size()) {
            return nullptr;
        }
        // A reference must name an object of the class being loaded; any
        // other would alias two unrelated types.
        if (objects[n].class_id != class_id) {
            throw archive_exception(archive_exception::pointer_conflict);
        }
        if (index != nullptr) {
            *index = n;
        }
        return objects[n].address;
    }
};

namespace {

// Writes value to target when the scope ends, by return or by exception. The value need not be the
// one target held before: is_pointer is left at a fixed state this way.
template <class T>
class restore {
public:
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

void basic_iarchive::next_object_pointer(void* t) noexcept {
    pimpl->pending.object = t;
}

void basic_iarchive::load_object(void* t, const basic_iserializer& bis) {
    basic_iarchive_impl& p = *pimpl;
    if (p.depth >= max_nesting_depth) {
        throw archive_exception(archive_exception::input_stream_error, "objects nested too deeply");
    }
    check_stack_room();
    restore<unsigned> depth_after(p.depth, p.depth);
    ++p.depth;
    p.moveable.is_pointer = false;
    // A pointer loaded inside leaves the flag true; without this, reset_object_address would
    // ignore the finished object when its owner moves it.
    restore<bool> is_pointer_after(p.moveable.is_pointer, false);

    // load_pointer has already consumed the class items and the object id, so reading them again
    // would take bytes from the object's data.
    if (t == p.pending.object && &bis == p.pending.bis) {
        bis.load_data(*this, t, p.pending.version);
        return;
    }
    const std::int16_t class_id = p.register_type(bis);
    p.load_preamble(*this, p.class_list[static_cast<std::size_t>(class_id)]);
    // Copied out, since nested loads can register classes and make class_list reallocate.
    const std::uint32_t tracking_level = p.class_list[static_cast<std::size_t>(class_id)].tracking_level;
    const std::uint32_t file_version = p.class_list[static_cast<std::size_t>(class_id)].file_version;

    restore<std::uint32_t> start_after(p.moveable.start, p.moveable.start);
    const auto this_id = static_cast<std::uint32_t>(p.objects.size());
    p.moveable.start = this_id;
    if (tracking_level) {
        if (p.track(*this, class_id) != nullptr) {
            return;
        }
        // Entered before its members load: the saver numbers an object ahead of its contents, and
        // a pointer back to it from inside must find it.
        p.objects.push_back(object_entry{t, false, class_id});
        p.moveable.end = static_cast<std::uint32_t>(p.objects.size());
    }
    bis.load_data(*this, t, file_version);
    // Set last, because nested loads put their own ids here. An untracked object that starts at
    // four entries and holds two tracked members leaves recent 4 and end 6, which covers both.
    p.moveable.recent = this_id;
}

// Creates the pointee, or points t at one already loaded, and returns the serializer of the class
// the archive names, which may differ from the one passed in.
const basic_pointer_iserializer* basic_iarchive::load_pointer(void*& t, const basic_pointer_iserializer* bpis,
                                                              finder_type finder) {
    basic_iarchive_impl& p = *pimpl;
    p.moveable.is_pointer = true;
    // Leaves the flag true on return, though objects loaded inside clear it: moving the pointer
    // itself must not shift its pointee.
    restore<bool> is_pointer_after(p.moveable.is_pointer, true);

    class_id_type cid;
    read_item(cid);
    const std::int16_t class_id = cid;
    if (class_id == null_pointer_tag) {
        t = nullptr;
        return bpis;
    }
    // Only the ids seen so far and the next unused one are meaningful.
    if (class_id < 0 || static_cast<std::size_t>(class_id) > p.class_list.size()) {
        throw archive_exception(archive_exception::unregistered_class, "invalid class id");
    }
    if (static_cast<std::size_t>(class_id) == p.class_list.size()) {
        if (bpis == nullptr || bpis->object_loader().is_dynamic_type()) {
            char key[class_name_type::max_length + 1] = {};
            class_name_type name(key);
            read_item(name);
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
        // If the stream claims id 3 for a class already registered as 1, register_type returns 1;
        // going on would leave the tables out of step with the saver's.
        if (registered != class_id) {
            throw archive_exception(archive_exception::unregistered_class, "class id out of sequence");
        }
        p.class_list[static_cast<std::size_t>(class_id)].bpis = bpis;
    }
    // Bound after register_type, whose push_back may move class_list, and not used once the
    // contents start to load.
    class_entry& entry = p.class_list[static_cast<std::size_t>(class_id)];
    bpis = entry.bpis;
    if (bpis == nullptr) {
        throw archive_exception(archive_exception::unregistered_class, class_text(entry.bis->get_eti()).c_str());
    }
    p.load_preamble(*this, entry);
    const bool tracking_level = entry.tracking_level;
    const std::uint32_t file_version = entry.file_version;

    if (tracking_level) {
        std::size_t referred = 0;
        void* earlier = p.track(*this, class_id, &referred);
        if (earlier != nullptr) {
            t = earlier;
            p.objects[referred].referenced = true;
            return bpis;
        }
    }
    restore<std::uint32_t> start_after(p.moveable.start, p.moveable.start);
    check_stack_room();
    // Entered before its load, so a smart pointer inside it that refers back
    // to it can be handed to its owner once it completes.
    const std::size_t created_index = p.created_list.size();
    // Pushed with a null address, so if allocate_storage throws, delete_created_pointers passes
    // over the entry. Later access goes by index, as nested pointer loads may move the list.
    p.created_list.push_back(created_entry{nullptr, &bpis->object_loader(), false, false});
    t = bpis->allocate_storage();
    p.created_list[created_index].address = t;
    std::size_t object_index = basic_iarchive_impl::none;
    try {
        p.created[t] = created_index;
        if (!tracking_level) {
            bpis->load_through_pointer(*this, t, file_version);
        } else {
            void* const saved_object = p.pending.object;
            const basic_iserializer* const saved_bis = p.pending.bis;
            const std::uint32_t saved_version = p.pending.version;
            restore<void*> object_after(p.pending.object, saved_object);
            restore<const basic_iserializer*> bis_after(p.pending.bis, saved_bis);
            restore<std::uint32_t> version_after(p.pending.version, saved_version);
            // The object half of pending comes from next_object_pointer. The three restores bring
            // back the outer pointer's values, which a nested load would otherwise leave
            // overwritten.
            p.pending.bis = &bpis->object_loader();
            p.pending.version = file_version;
            const std::size_t index = p.objects.size();
            // Keeps the pointee's contents from widening the movable range of the enclosing
            // object, which does not contain them.
            restore<std::uint32_t> end_after(p.moveable.end, p.moveable.end);
            // Entered before the contents load, so a pointer back to this
            // object from inside it resolves to the storage being filled.
            p.objects.push_back(object_entry{t, false, class_id});
            object_index = index;
            bpis->load_through_pointer(*this, t, file_version);
            p.objects[index].loaded_as_pointer = true;
        }
    } catch (...) {
        // The pointer loader freed the storage; its address may come back
        // from the allocator for another object.
        p.created.erase(t);
        p.created_list[created_index].address = nullptr;
        if (object_index != basic_iarchive_impl::none) {
            p.objects[object_index].address = nullptr;
        }
        throw;
    }
    p.created_list[created_index].complete = true;
    return bpis;
}

// Follows an object its owner has just moved: finds its entry from recent on, then shifts it and
// the entries after it by the same distance. An old address outside the range changes nothing.
void basic_iarchive::reset_object_address(const void* new_address, const void* old_address) {
    basic_iarchive_impl& p = *pimpl;
    if (p.moveable.is_pointer) {
        return;
    }
    const std::size_t end = std::min<std::size_t>(p.moveable.end, p.objects.size());
    std::size_t i = p.moveable.recent;
    for (; i < end; ++i) {
        if (p.objects[i].address == old_address) {
            break;
        }
    }
    if (i >= end) {
        return;
    }
    // Unsigned wraparound serves both directions: for a move from 0x2000 to 0x1000 the delta
    // wraps, and adding it to a member at 0x2008 gives 0x1008.
    const std::uintptr_t delta =
        reinterpret_cast<std::uintptr_t>(new_address) - reinterpret_cast<std::uintptr_t>(old_address);
    for (std::size_t j = i; j < end; ++j) {
        if (j == i || !p.objects[j].loaded_as_pointer) {
            p.objects[j].address =
                reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p.objects[j].address) + delta);
        }
    }
}

void basic_iarchive::delete_created_pointers() {
    basic_iarchive_impl& p = *pimpl;
    // By index: a destructor may not add entries, but stays safe if it does.
    for (std::size_t i = 0; i < p.created_list.size(); ++i) {
        created_entry& entry = p.created_list[i];
        // Failed loads have a null address, and an object still loading is freed by its own
        // loader, so both are skipped.
        if (entry.address != nullptr && entry.complete && !entry.released) {
            // Marked first, so a second call (or a destructor that calls
            // back) never deletes the object again.
            entry.released = true;
            entry.bis->delete_object(entry.address);
        }
    }
}

void basic_iarchive::release_created_pointer(const void* address) noexcept {
    basic_iarchive_impl& p = *pimpl;
    auto it = p.created.find(address);
    if (it != p.created.end()) {
        p.created_list[it->second].released = true;
    }
}

void basic_iarchive::check_stack_room() const {
    const stack_bounds& s = current_stack();
    if (!s.known) {
        return;
    }
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    // A stack of the caller's own making (a coroutine, say) is not the one
    // the thread reports; only the depth cap applies there.
    if (here <= s.low || here >= s.high) {
        return;
    }
    // Takes the stack to grow downward, so the difference is the room left. An 8 MiB stack has a
    // reserve of 64 + 512 = 576 KiB, and a load with less than that left is refused.
    if (here - s.low < s.reserve) {
        throw archive_exception(archive_exception::input_stream_error, "objects nested too deeply");
    }
}

// Equals the index the next tracked object will get, so a count taken before some loads can serve
// as first in relocate_objects and referenced_within.
std::size_t basic_iarchive::object_count() const noexcept {
    return pimpl->objects.size();
}

// Keeps each offset within the block: 0x1010 in a block at 0x1000 becomes 0x5010 when the block
// moves to 0x5000. The end is exclusive, and pointees with storage of their own stay put.
void basic_iarchive::relocate_objects(std::size_t first, const void* old_begin, const void* old_end,
                                      const void* new_begin) noexcept {
    basic_iarchive_impl& p = *pimpl;
    const auto begin = reinterpret_cast<std::uintptr_t>(old_begin);
    const auto end = reinterpret_cast<std::uintptr_t>(old_end);
    const auto target = reinterpret_cast<std::uintptr_t>(new_begin);
    for (std::size_t i = first; i < p.objects.size(); ++i) {
        const auto a = reinterpret_cast<std::uintptr_t>(p.objects[i].address);
        if (!p.objects[i].loaded_as_pointer && a >= begin && a < end) {
            p.objects[i].address = reinterpret_cast<void*>(target + (a - begin));
        }
    }
}

// Tells whether a pointer load has handed out an address inside the block, which moving the block
// would leave dangling. Entries before first are not looked at.
bool basic_iarchive::referenced_within(std::size_t first, const void* begin, const void* end) const noexcept {
    const basic_iarchive_impl& p = *pimpl;
    const auto b = reinterpret_cast<std::uintptr_t>(begin);
    const auto e = reinterpret_cast<std::uintptr_t>(end);
    for (std::size_t i = first; i < p.objects.size(); ++i) {
        const auto a = reinterpret_cast<std::uintptr_t>(p.objects[i].address);
        if (p.objects[i].referenced && !p.objects[i].loaded_as_pointer && a >= b && a < e) {
            return true;
        }
    }
    return false;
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
