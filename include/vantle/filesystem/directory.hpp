// Directory iteration: directory_entry (a path with the statuses the
// directory stream told us), directory_iterator over one directory and
// recursive_directory_iterator over a tree. Copies of an iterator share its
// state; the end iterator holds none.
#ifndef VANTLE_FILESYSTEM_DIRECTORY_HPP
#define VANTLE_FILESYSTEM_DIRECTORY_HPP

#include <vantle/filesystem/config.hpp>
#include <vantle/filesystem/detail/std_error_code.hpp>
#include <vantle/filesystem/file_status.hpp>
#include <vantle/filesystem/path.hpp>
#include <vantle/system/error_code.hpp>

#include <atomic>
#include <cstddef>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

namespace vantle {
namespace filesystem {

// Walks directories one entry at a time, flat or as a tree, through iterators that are small
// handles on counted state records. The inline members turn options into raw bits and error codes
// into pointers, then pass themselves to exported functions that construct, advance or pop. A
// recursive record keeps a stack of flat iterators, and dereferencing reads the entry held by the
// top one. Copies point at the same record, so a step or option change made through one shows in
// the others. An entry caches two statuses and queries the file system when one it needs is
// missing. Test for the end before dereferencing.
enum class directory_options : unsigned int {
    none = 0u,
    // A directory that cannot be opened for lack of permission ends (or, in
    // a recursive walk, is passed over) instead of reporting an error.
    skip_permission_denied = 1u,
    // The recursive iterator descends into symbolic links to directories.
    follow_directory_symlink = 1u << 1,
    // With follow_directory_symlink: a link to nothing is passed over silently.
    skip_broken_symlinks = 1u << 2,
    // The recursive iterator recovers from an error by leaving the failing level.
    pop_after_error = 1u << 3,
    // Internal: open directories with O_NOFOLLOW.
    _detail_no_follow = 1u << 4,
    // Internal: the next recursive increment does not descend.
    _detail_no_push = 1u << 5
};

// A scoped enum has no bitwise operators of its own, so these go through unsigned int. The result
// need not be a named enumerator: skip_permission_denied | follow_directory_symlink is 1 | 2 = 3,
// which the fixed underlying type can hold.
constexpr directory_options operator|(directory_options a, directory_options b) noexcept {
    return static_cast<directory_options>(static_cast<unsigned int>(a) | static_cast<unsigned int>(b));
}
constexpr directory_options operator&(directory_options a, directory_options b) noexcept {
    return static_cast<directory_options>(static_cast<unsigned int>(a) & static_cast<unsigned int>(b));
}
constexpr directory_options operator^(directory_options a, directory_options b) noexcept {
    return static_cast<directory_options>(static_cast<unsigned int>(a) ^ static_cast<unsigned int>(b));
}
// Sets every bit that a lacks, including bits that no option uses, so the result is useful as a
// mask for operator& and not as a set of options. Clearing follow_directory_symlink from 3 gives 3
// & ~2 = 1.
constexpr directory_options operator~(directory_options a) noexcept {
    return static_cast<directory_options>(~static_cast<unsigned int>(a));
}
inline directory_options& operator|=(directory_options& a, directory_options b) noexcept {
    return a = a | b;
}
inline directory_options& operator&=(directory_options& a, directory_options b) noexcept {
    return a = a & b;
}
inline directory_options& operator^=(directory_options& a, directory_options b) noexcept {
    return a = a ^ b;
}

class directory_entry;
class directory_iterator;
class recursive_directory_iterator;

namespace detail {

// The exported functions below take the iterators by reference, so these names can stay incomplete
// here. The definitions must still come before the iterator classes, whose inline members reach
// into the records.
struct dir_itr_imp;
struct recur_dir_itr_imp;
struct dir_itr_access;  // the library's own access to the private parts

// An already opened directory handed to the construction, which takes it
// over (and sets the field to -1) whether or not it succeeds.
struct directory_iterator_params {
    // -1 means that no descriptor is handed over.
    int dir_fd = -1;
};

// The throwing front ends pass a null ec, the others the address of a code. Those others are
// noexcept, so an exception that leaves one of these functions despite a non-null ec ends the
// program through std::terminate.
VANTLE_FILESYSTEM_DECL void directory_iterator_construct(directory_iterator& it, const path& p, unsigned int opts,
                                                         directory_iterator_params* params, system::error_code* ec);
VANTLE_FILESYSTEM_DECL void directory_iterator_increment(directory_iterator& it, system::error_code* ec);
VANTLE_FILESYSTEM_DECL void recursive_directory_iterator_construct(recursive_directory_iterator& it, const path& p,
                                                                   unsigned int opts, system::error_code* ec);
VANTLE_FILESYSTEM_DECL void recursive_directory_iterator_increment(recursive_directory_iterator& it,
                                                                   system::error_code* ec);
VANTLE_FILESYSTEM_DECL void recursive_directory_iterator_pop(recursive_directory_iterator& it, system::error_code* ec);

// A counted reference to a state record with an atomic count.
template <class T>
class shared_state_ref {
public:
    shared_state_ref() noexcept : m_p(nullptr) {}
    explicit shared_state_ref(T* p) noexcept : m_p(p) {}  // adopts the initial count of 1
    // Relaxed order is enough for the increment: o already holds a reference, so the record cannot
    // be deleted meanwhile, and nothing else is published through the count.
    shared_state_ref(const shared_state_ref& o) noexcept : m_p(o.m_p) {
        if (m_p)
            m_p->ref_count.fetch_add(1, std::memory_order_relaxed);
    }
    // Takes over o's reference without touching the count. o must become null, or its destructor
    // would release the same reference a second time.
    shared_state_ref(shared_state_ref&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    ~shared_state_ref() { release(); }
    // The temporary adds its reference before the swap, and its destructor then drops the old one.
    // Self-assignment therefore works: a count of 1 goes to 2 and back to 1, never to 0.
    shared_state_ref& operator=(const shared_state_ref& o) noexcept {
        shared_state_ref(o).swap(*this);
        return *this;
    }
    // The temporary empties o, the swap brings in its record, and the record held before is
    // released as the temporary dies.
    shared_state_ref& operator=(shared_state_ref&& o) noexcept {
        shared_state_ref(std::move(o)).swap(*this);
        return *this;
    }
    void swap(shared_state_ref& o) noexcept { std::swap(m_p, o.m_p); }
    // After the swap the temporary owns the record and releases it, so m_p is already null by the
    // time the record may be deleted.
    void reset() noexcept { shared_state_ref().swap(*this); }
    T* get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

private:
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // Acquire-release order makes writes done through other references visible before the delete.
    // m_p is left dangling, which is fine in the destructor, the one caller; a new caller would
    // have to clear it.
    void release() noexcept {
        if (m_p && m_p->ref_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete m_p;
    }
    T* m_p;
};

}  // namespace detail

// A path with two cached statuses: m_status for what the path leads to, m_symlink_status for the
// path itself, a link not being followed. The cache is not tied to the file, so a status once
// present stays as it was until refresh, assign or replace_filename.
class directory_entry {
public:
    directory_entry() noexcept {}
    // Asks the file system nothing; the first status call does. The type is spelled out in full
    // throughout the class because the member function path() hides the plain name.
    explicit directory_entry(const vantle::filesystem::path& p) : m_path(p) {}
    // Queries at once and reports into ec, so a failed query still leaves an entry that holds the
    // path.
    directory_entry(const vantle::filesystem::path& p, system::error_code& ec) : m_path(p) { refresh(ec); }
    directory_entry(const vantle::filesystem::path& p, file_status st, file_status symlink_st = file_status())
        : m_path(p), m_status(st), m_symlink_status(symlink_st) {}

    // Both statuses are replaced together with the path, and one left out goes back to the
    // default. Otherwise the cache would describe the former path.
    void assign(const vantle::filesystem::path& p, file_status st = file_status(),
                file_status symlink_st = file_status()) {
        m_path = p;
        m_status = st;
        m_symlink_status = symlink_st;
    }
    void replace_filename(const vantle::filesystem::path& p, file_status st = file_status(),
                          file_status symlink_st = file_status()) {
        // The path is changed first; if that throws, the statuses have not been touched.
        m_path.replace_filename(p);
        m_status = st;
        m_symlink_status = symlink_st;
    }

    // Query the file system again for both statuses.
    void refresh() { refresh_impl(); }
    void refresh(system::error_code& ec) noexcept { refresh_impl(&ec); }
    void refresh(std::error_code& ec) noexcept {
        detail::std_code_bridge b(ec);
        refresh_impl(b.get());
    }

    const vantle::filesystem::path& path() const noexcept { return m_path; }
    // Lets an entry be passed wherever a const path& is expected. The reference points into the
    // entry and lasts no longer than it does.
    operator const vantle::filesystem::path&() const noexcept { return m_path; }

    // The cached statuses, filled on first need when the directory stream
    // did not tell (a symbolic link's target, or an unknown entry type).
    file_status status() const {
        // A const call may thus write the mutable cache. Threads that share one entry need their
        // own locking even if they just read it.
        if (!type_present(m_status))
            refresh_impl();
        return m_status;
    }
    file_status status(system::error_code& ec) const noexcept {
        if (!type_present(m_status))
            refresh_impl(&ec);
        else
            ec.clear();
        // On a cache hit ec was cleared above, so an error from an earlier call cannot be taken
        // for the result of this one.
        return m_status;
    }
    file_status status(std::error_code& ec) const noexcept {
        detail::std_code_bridge b(ec);
        // The returned status is built before b is destroyed, and that destruction is what writes
        // ec. The caller sees both once the call has returned.
        return status(b.code());
    }
    file_status symlink_status() const {
        if (!type_present(m_symlink_status))
            refresh_impl();
        return m_symlink_status;
    }
    file_status symlink_status(system::error_code& ec) const noexcept {
        if (!type_present(m_symlink_status))
            refresh_impl(&ec);
        else
            ec.clear();
        return m_symlink_status;
    }
    file_status symlink_status(std::error_code& ec) const noexcept {
        detail::std_code_bridge b(ec);
        return symlink_status(b.code());
    }

    // The filesystem:: qualifier is required in these predicates: inside the class the plain name
    // finds the member, which hides the free function.
    bool exists() const { return filesystem::exists(status()); }
    bool exists(system::error_code& ec) const noexcept { return filesystem::exists(status(ec)); }
    bool is_regular_file() const { return filesystem::is_regular_file(status()); }
    bool is_regular_file(system::error_code& ec) const noexcept { return filesystem::is_regular_file(status(ec)); }
    bool is_directory() const { return filesystem::is_directory(status()); }
    bool is_directory(system::error_code& ec) const noexcept { return filesystem::is_directory(status(ec)); }
    // Asks symlink_status, unlike its neighbours: status describes the link's target, so it could
    // not tell that the path is a link.
    bool is_symlink() const { return filesystem::is_symlink(symlink_status()); }
    bool is_symlink(system::error_code& ec) const noexcept { return filesystem::is_symlink(symlink_status(ec)); }
    bool is_other() const { return filesystem::is_other(status()); }
    bool is_other(system::error_code& ec) const noexcept { return filesystem::is_other(status(ec)); }
    bool exists(std::error_code& ec) const noexcept { return filesystem::exists(status(ec)); }
    bool is_regular_file(std::error_code& ec) const noexcept { return filesystem::is_regular_file(status(ec)); }
    bool is_directory(std::error_code& ec) const noexcept { return filesystem::is_directory(status(ec)); }
    bool is_symlink(std::error_code& ec) const noexcept { return filesystem::is_symlink(symlink_status(ec)); }
    bool is_other(std::error_code& ec) const noexcept { return filesystem::is_other(status(ec)); }

    // Comparisons look at the path alone. Two entries with the same path are equal even if their
    // cached statuses differ, and sorting entries sorts them by path.
    friend bool operator==(const directory_entry& a, const directory_entry& b) { return a.m_path == b.m_path; }
    friend bool operator!=(const directory_entry& a, const directory_entry& b) { return a.m_path != b.m_path; }
    friend bool operator<(const directory_entry& a, const directory_entry& b) { return a.m_path < b.m_path; }
    friend bool operator<=(const directory_entry& a, const directory_entry& b) { return a.m_path <= b.m_path; }
    friend bool operator>(const directory_entry& a, const directory_entry& b) { return a.m_path > b.m_path; }
    friend bool operator>=(const directory_entry& a, const directory_entry& b) { return a.m_path >= b.m_path; }

private:
    friend struct detail::dir_itr_access;

    // Const because the const accessors call it to fill the cache. A null ec is what the throwing
    // forms pass.
    VANTLE_FILESYSTEM_DECL void refresh_impl(system::error_code* ec = nullptr) const;

    vantle::filesystem::path m_path;
    mutable file_status m_status;
    mutable file_status m_symlink_status;
};

namespace detail {

// The state of one open directory.
struct VANTLE_FILESYSTEM_DECL dir_itr_imp {
    // Starts at 1 for the creator, whose reference the explicit shared_state_ref constructor
    // adopts without adding to it.
    std::atomic<std::size_t> ref_count{1};
    // The one entry object for this directory. Every iterator sharing the record returns a
    // reference to it, so copy the entry to keep it beyond the next step.
    directory_entry dir_entry;
    void* handle = nullptr;  // the DIR stream; null once read to its end

    dir_itr_imp() noexcept {}
    dir_itr_imp(const dir_itr_imp&) = delete;
    dir_itr_imp& operator=(const dir_itr_imp&) = delete;
    ~dir_itr_imp();

    // Zero-filled blocks from malloc (null on failure), extra bytes after the
    // object rounded up to 16; released with free.
    static void* operator new(std::size_t size, std::size_t extra) noexcept;
    // The two-argument form hides the global operator new, so plain new needs this one. As both
    // are noexcept, a new expression that gets null skips the constructor and yields null instead
    // of throwing bad_alloc; code that creates a record must test for that.
    static void* operator new(std::size_t size) noexcept { return operator new(size, 0u); }
    static void operator delete(void* p) noexcept;
};

}  // namespace detail

// A handle on one dir_itr_imp, null for the end iterator. It makes a single pass: advancing one
// copy moves the shared record, so an earlier position cannot be kept by copying the iterator.
class directory_iterator {
public:
    typedef directory_entry value_type;
    typedef std::ptrdiff_t difference_type;
    typedef const directory_entry* pointer;
    typedef const directory_entry& reference;
    typedef std::input_iterator_tag iterator_category;

    directory_iterator() noexcept {}
    explicit directory_iterator(const path& p, directory_options opts = directory_options::none) {
        detail::directory_iterator_construct(*this, p, static_cast<unsigned int>(opts), nullptr, nullptr);
    }
    directory_iterator(const path& p, system::error_code& ec) noexcept {
        detail::directory_iterator_construct(*this, p, 0u, nullptr, &ec);
    }
    directory_iterator(const path& p, directory_options opts, system::error_code& ec) noexcept {
        detail::directory_iterator_construct(*this, p, static_cast<unsigned int>(opts), nullptr, &ec);
    }
    directory_iterator(const path& p, std::error_code& ec) noexcept {
        // b writes ec when it is destroyed at the end of the body, so ec is set after success as
        // well as after failure.
        detail::std_code_bridge b(ec);
        detail::directory_iterator_construct(*this, p, 0u, nullptr, b.get());
    }
    directory_iterator(const path& p, directory_options opts, std::error_code& ec) noexcept {
        detail::std_code_bridge b(ec);
        detail::directory_iterator_construct(*this, p, static_cast<unsigned int>(opts), nullptr, b.get());
    }

    directory_iterator& operator++() {
        detail::directory_iterator_increment(*this, nullptr);
        return *this;
    }
    directory_iterator& increment(system::error_code& ec) noexcept {
        detail::directory_iterator_increment(*this, &ec);
        return *this;
    }
    directory_iterator& increment(std::error_code& ec) noexcept {
        detail::std_code_bridge b(ec);
        detail::directory_iterator_increment(*this, b.get());
        return *this;
    }
    // Input iterator: the returned copy shares the state and moves along too.
    directory_iterator operator++(int) {
        directory_iterator tmp(*this);
        ++*this;
        return tmp;
    }

    // Requires an iterator that is not at the end, since m_imp is dereferenced unchecked.
    reference operator*() const noexcept { return m_imp->dir_entry; }
    pointer operator->() const noexcept { return &m_imp->dir_entry; }

    // Compares identity, not position: two iterators built separately on the same directory
    // differ, copies are equal, and two end iterators are equal because both hold null.
    friend bool operator==(const directory_iterator& a, const directory_iterator& b) noexcept {
        return a.m_imp.get() == b.m_imp.get();
    }
    friend bool operator!=(const directory_iterator& a, const directory_iterator& b) noexcept { return !(a == b); }

    bool is_end() const noexcept { return !m_imp; }

private:
    friend struct detail::dir_itr_access;

    detail::shared_state_ref<detail::dir_itr_imp> m_imp;
};

// Range-for over an iterator: for (const directory_entry& e : directory_iterator(p)).
inline directory_iterator begin(const directory_iterator& it) noexcept {
    // The copy shares the record, so the loop consumes the original's entries too. It also keeps
    // the record alive when the range is a temporary.
    return it;
}
inline directory_iterator end(const directory_iterator&) noexcept {
    return directory_iterator();
}

namespace detail {

// The recursive walk: the stack of open levels (top = the current one).
struct recur_dir_itr_imp {
    std::atomic<std::size_t> ref_count{1};
    std::vector<directory_iterator> m_stack;
    // Raw directory_options bits, the internal ones included. They belong to the record, so a
    // change made through one iterator holds for its copies.
    unsigned int m_options;

    explicit recur_dir_itr_imp(unsigned int opts) noexcept : m_options(opts) {}
    recur_dir_itr_imp(const recur_dir_itr_imp&) = delete;
    recur_dir_itr_imp& operator=(const recur_dir_itr_imp&) = delete;
};

}  // namespace detail

// A handle on a stack of flat iterators, one for each open level, null at the end. Apart from
// is_end and the comparisons, the inline observers use the record unchecked and so must not be
// called on an end iterator.
class recursive_directory_iterator {
public:
    typedef directory_entry value_type;
    typedef std::ptrdiff_t difference_type;
    typedef const directory_entry* pointer;
    typedef const directory_entry& reference;
    typedef std::input_iterator_tag iterator_category;

    recursive_directory_iterator() noexcept {}
    explicit recursive_directory_iterator(const path& p, directory_options opts = directory_options::none) {
        detail::recursive_directory_iterator_construct(*this, p, static_cast<unsigned int>(opts), nullptr);
    }
    recursive_directory_iterator(const path& p, system::error_code& ec) noexcept {
        detail::recursive_directory_iterator_construct(*this, p, 0u, &ec);
    }
    recursive_directory_iterator(const path& p, directory_options opts, system::error_code& ec) noexcept {
        detail::recursive_directory_iterator_construct(*this, p, static_cast<unsigned int>(opts), &ec);
    }
    recursive_directory_iterator(const path& p, std::error_code& ec) noexcept {
        detail::std_code_bridge b(ec);
        detail::recursive_directory_iterator_construct(*this, p, 0u, b.get());
    }
    recursive_directory_iterator(const path& p, directory_options opts, std::error_code& ec) noexcept {
        detail::std_code_bridge b(ec);
        detail::recursive_directory_iterator_construct(*this, p, static_cast<unsigned int>(opts), b.get());
    }

    // How deep the current entry lies below the starting directory (0: in it).
    int depth() const noexcept { return static_cast<int>(m_imp->m_stack.size() - 1u); }
    directory_options options() const noexcept {
        // Masks out the two internal bits, 32 and 16, so callers see the public options. Stored
        // bits of 34, follow_directory_symlink with recursion disabled, come back as 2.
        return static_cast<directory_options>(m_imp->m_options) &
               ~(directory_options::_detail_no_push | directory_options::_detail_no_follow);
    }
    // Whether the next increment may descend into the current entry.
    bool recursion_pending() const noexcept {
        return (m_imp->m_options & static_cast<unsigned int>(directory_options::_detail_no_push)) == 0u;
    }
    void disable_recursion_pending(bool value = true) noexcept {
        if (value)
            m_imp->m_options |= static_cast<unsigned int>(directory_options::_detail_no_push);
        else
            m_imp->m_options &= ~static_cast<unsigned int>(directory_options::_detail_no_push);
    }

    // Leave the current directory: go on with the entry after it in its parent.
    void pop() { detail::recursive_directory_iterator_pop(*this, nullptr); }
    // Reports through ec and, being noexcept, cannot pass an exception on to the caller.
    void pop(system::error_code& ec) noexcept { detail::recursive_directory_iterator_pop(*this, &ec); }
    void pop(std::error_code& ec) noexcept {
        detail::std_code_bridge b(ec);
        detail::recursive_directory_iterator_pop(*this, b.get());
    }

    recursive_directory_iterator& operator++() {
        detail::recursive_directory_iterator_increment(*this, nullptr);
        return *this;
    }
    recursive_directory_iterator& increment(system::error_code& ec) noexcept {
        detail::recursive_directory_iterator_increment(*this, &ec);
        return *this;
    }
    recursive_directory_iterator& increment(std::error_code& ec) noexcept {
        detail::std_code_bridge b(ec);
        detail::recursive_directory_iterator_increment(*this, b.get());
        return *this;
    }
    recursive_directory_iterator operator++(int) {
        // tmp refers to the same stack, so after the step below it no longer stands for the entry
        // that was current before. Read that entry first instead of writing *it++.
        recursive_directory_iterator tmp(*this);
        ++*this;
        return tmp;
    }

    // back() is the flat iterator of the deepest open level, and the outer * yields its entry. The
    // stack must not be empty. The reference points into that level's record, so it must not be
    // used once that level has been left and its record freed.
    reference operator*() const noexcept { return *m_imp->m_stack.back(); }
    pointer operator->() const noexcept { return &*m_imp->m_stack.back(); }

    friend bool operator==(const recursive_directory_iterator& a, const recursive_directory_iterator& b) noexcept {
        return a.m_imp.get() == b.m_imp.get();
    }
    friend bool operator!=(const recursive_directory_iterator& a, const recursive_directory_iterator& b) noexcept {
        return !(a == b);
    }

    bool is_end() const noexcept { return !m_imp; }

private:
    friend struct detail::dir_itr_access;

    detail::shared_state_ref<detail::recur_dir_itr_imp> m_imp;
};

// The loop's iterator and the original share the record, so the loop body can call
// disable_recursion_pending on the original to keep the walk out of the current entry.
inline recursive_directory_iterator begin(const recursive_directory_iterator& it) noexcept {
    return it;
}
// The argument merely selects the overload; the end is the same null handle for every walk.
inline recursive_directory_iterator end(const recursive_directory_iterator&) noexcept {
    return recursive_directory_iterator();
}

}  // namespace filesystem
}  // namespace vantle

#endif
