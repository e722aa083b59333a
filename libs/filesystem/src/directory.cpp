// Directory iteration over fdopendir/readdir: the one-level iterator, the
// recursive walk that opens each subdirectory relative to its parent's
// descriptor, and the entry's status refresh.
#include <vantle/filesystem/directory.hpp>
#include <vantle/filesystem/operations.hpp>

#include "error_handling.hpp"
#include "posix.hpp"
#include "status.hpp"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vantle {
namespace filesystem {

namespace detail {

// Gives the free functions below direct references to an iterator's m_imp and an entry's path and
// cached statuses, so that they can be replaced in place as well as read.
struct dir_itr_access {
    static shared_state_ref<dir_itr_imp>& imp(directory_iterator& it) noexcept { return it.m_imp; }
    static shared_state_ref<recur_dir_itr_imp>& imp(recursive_directory_iterator& it) noexcept { return it.m_imp; }
    static path& path_of(directory_entry& e) noexcept { return e.m_path; }
    static file_status& status_of(directory_entry& e) noexcept { return e.m_status; }
    static file_status& symlink_status_of(directory_entry& e) noexcept { return e.m_symlink_status; }
};

}  // namespace detail

namespace {

typedef detail::dir_itr_access access;

// The option bits are held as unsigned values because the functions below receive their options as
// a plain unsigned mask and test them with &.
constexpr unsigned int opt_skip_permission_denied =
    static_cast<unsigned int>(directory_options::skip_permission_denied);
constexpr unsigned int opt_follow = static_cast<unsigned int>(directory_options::follow_directory_symlink);
constexpr unsigned int opt_skip_broken = static_cast<unsigned int>(directory_options::skip_broken_symlinks);
constexpr unsigned int opt_pop_after_error = static_cast<unsigned int>(directory_options::pop_after_error);
constexpr unsigned int opt_no_follow = static_cast<unsigned int>(directory_options::_detail_no_follow);
constexpr unsigned int opt_no_push = static_cast<unsigned int>(directory_options::_detail_no_push);

const char construct_message[] = "vantle::filesystem::directory_iterator::construct";
const char increment_message[] = "vantle::filesystem::directory_iterator::operator++";
const char recursive_increment_message[] = "filesystem::recursive_directory_iterator increment error";
const char pop_message[] = "vantle::filesystem::recursive_directory_iterator::pop";

// O_DIRECTORY makes the open fail with ENOTDIR on anything that is not a directory. push_directory
// depends on that to settle entries whose type is still unknown when it opens them.
constexpr int open_dir_flags = O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC;

// "." and ".." only: "..a" and ".a" are ordinary names.
inline bool is_dot_or_dot_dot(const char* n) noexcept {
    // The tests short-circuit, so n[2] is read only once n[1] is known to be '.', and the scan
    // cannot run past the terminator of an empty or one-character name.
    return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
}

// The statuses a directory stream's type field tells without a system call.
void statuses_from_type(unsigned char type, file_status& st, file_status& symlink_st) noexcept {
    // The permissions stay perms_unknown in every case because the stream tells only the type. A
    // type of ft_status_failed stands for "not known yet" here, not for a failed query, and
    // push_directory reads it that way.
    file_type ft;
    switch (type) {
        case DT_FIFO:
            ft = ft_fifo;
            break;
        case DT_CHR:
            ft = ft_character;
            break;
        case DT_DIR:
            ft = ft_directory;
            break;
        case DT_BLK:
            ft = ft_block;
            break;
        case DT_REG:
            ft = ft_regular;
            break;
        case DT_SOCK:
            ft = ft_socket;
            break;
        case DT_LNK:
            // The stream says that the entry is a link but not what the link points to, so only
            // the link status is filled in.
            st = file_status(ft_status_failed, perms_unknown);
            symlink_st = file_status(ft_symlink, perms_unknown);
            return;
        default:
            st = symlink_st = file_status(ft_status_failed, perms_unknown);
            return;
    }
    st = symlink_st = file_status(ft, perms_unknown);
}

// Closes a descriptor it still owns when it goes out of scope.
class fd_owner {
public:
    explicit fd_owner(int fd) noexcept : m_fd(fd) {}
    fd_owner(const fd_owner&) = delete;
    fd_owner& operator=(const fd_owner&) = delete;
    ~fd_owner() {
        if (m_fd >= 0)
            detail::posix::close(m_fd);
    }
    int get() const noexcept { return m_fd; }
    // Stores the new descriptor without closing one already held, so it may be called only while
    // the owner is empty. The constructor function below calls it only when m_fd is -1.
    void reset(int fd) noexcept { m_fd = fd; }
    int release() noexcept {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// The name points into the buffer of the directory stream. It has to be copied before the next
// read or the close of that stream, which is why the callers append it to a path at once.
struct next_entry {
    const char* name;  // null at the end of the directory
    unsigned char type;
};

// The next entry other than "." and "..". At the end the stream is closed
// and the handle cleared. Returns 0 or an errno value.
int read_next(detail::dir_itr_imp& imp, next_entry& out) noexcept {
    ::DIR* d = static_cast<::DIR*>(imp.handle);
    for (;;) {
        int err = 0;
        ::dirent* e = detail::posix::readdir(d, err);
        if (!e) {
            // A null entry means either a read error or the end. After a read error the handle
            // stays set, so the destructor of dir_itr_imp closes the stream.
            if (err != 0)
                return err;
            // Cleared before closing, so that the destructor does not close the same stream again,
            // even when closedir reports an error.
            imp.handle = nullptr;
            const int r = detail::posix::closedir(d);
            if (r < 0)
                return -r;
            out.name = nullptr;
            return 0;
        }
        if (is_dot_or_dot_dot(e->d_name))
            continue;
        out.name = e->d_name;
        out.type = e->d_type;
        return 0;
    }
}

// Used by the recursive operations, which hold a finished error code and attach no path to the
// exception.
void report(const system::error_code& code, system::error_code* ec, const char* message) {
    if (!ec)
        throw filesystem_error(message, code);
    *ec = code;
}

}  // namespace

namespace detail {

dir_itr_imp::~dir_itr_imp() {
    if (handle)
        posix::closedir(static_cast<::DIR*>(handle));
}

// Allocates the object with optional room for extra bytes behind it, which start at a multiple of
// 16. A size of 40 with 5 extra bytes gives 48 + 5 = 53. Being noexcept, it reports overflow or
// lack of memory as null, and the new expression then yields null without running a constructor.
void* dir_itr_imp::operator new(std::size_t size, std::size_t extra) noexcept {
    std::size_t total = size;
    if (extra != 0) {
        total = (size + 15u) & ~static_cast<std::size_t>(15u);
        if (total < size || total + extra < total)
            return nullptr;
        total += extra;
    }
    void* p = std::malloc(total);
    if (p)
        std::memset(p, 0, total);
    return p;
}

// Has to stay paired with the malloc in operator new above.
void dir_itr_imp::operator delete(void* p) noexcept {
    std::free(p);
}

// Builds the state in a local reference and hands it to the iterator only at the very end. On each
// earlier return the iterator is therefore the end iterator, whether because of an error, an empty
// directory or a skipped permission error.
void directory_iterator_construct(directory_iterator& it, const path& p, unsigned int opts,
                                  directory_iterator_params* params, system::error_code* ec) {
    // A descriptor handed in is ours from here on, on every road out.
    fd_owner fd(-1);
    if (params) {
        fd.reset(params->dir_fd);
        // Marks the descriptor as taken, so the caller must not close it even when construction
        // fails.
        params->dir_fd = -1;
    }
    access::imp(it).reset();
    if (p.empty()) {
        emit_error(ENOENT, p, ec, construct_message);
        return;
    }
    if (ec)
        ec->clear();

    dir_itr_imp* raw = new dir_itr_imp;
    if (!raw) {
        emit_error(ENOMEM, p, ec, construct_message, system::generic_category());
        return;
    }
    shared_state_ref<dir_itr_imp> imp(raw);

    int err = 0;
    if (fd.get() < 0) {
        // The no-follow option matters only for an open made here. A caller that passes a
        // descriptor has already decided how links are treated.
        const int flags = open_dir_flags | ((opts & opt_no_follow) ? O_NOFOLLOW : 0);
        const int r = posix::open(p.c_str(), flags);
        if (r < 0)
            err = -r;
        else
            fd.reset(r);
    }
    if (err == 0) {
        ::DIR* d = posix::fdopendir(fd.get(), err);
        if (d) {
            // A successful fdopendir takes over the descriptor, and closedir will close it.
            // Keeping it in the owner as well would close it twice.
            fd.release();
            imp->handle = d;
        }
    }
    next_entry next{nullptr, 0};
    if (err == 0)
        err = read_next(*imp, next);
    if (err != 0) {
        // The skipped directory looks like an empty one: the iterator is at its end and the
        // caller's code stays clear.
        if (err == EACCES && (opts & opt_skip_permission_denied))
            return;
        emit_error(err, p, ec, construct_message);
        return;
    }
    if (!next.name)
        return;
    try {
        path& entry_path = access::path_of(imp->dir_entry);
        entry_path = p;
        path_algorithms::append_v4(entry_path, next.name, next.name + std::strlen(next.name));
    } catch (const std::bad_alloc&) {
        // With no code to fill, the exception passes on to the caller. Otherwise it becomes
        // ENOMEM, so the overload with a code reports lack of memory like other errors.
        if (!ec)
            throw;
        ec->assign(ENOMEM, system::generic_category());
        return;
    }
    statuses_from_type(next.type, access::status_of(imp->dir_entry), access::symlink_status_of(imp->dir_entry));
    access::imp(it) = std::move(imp);
}

// Reuses the entry in place, replacing the last name of its path and both cached statuses. The
// iterator must not be at its end, since its state is dereferenced unchecked. On an error, as at
// the end of the directory, the iterator becomes the end iterator.
void directory_iterator_increment(directory_iterator& it, system::error_code* ec) {
    if (ec)
        ec->clear();
    dir_itr_imp& imp = *access::imp(it);
    next_entry next{nullptr, 0};
    const int err = read_next(imp, next);
    if (err != 0) {
        // Copied before the reset, which may free the entry that the path is read from.
        const path dir(access::path_of(imp.dir_entry).parent_path());
        access::imp(it).reset();
        emit_error(err, dir, ec, increment_message);
        return;
    }
    if (!next.name) {
        access::imp(it).reset();
        return;
    }
    try {
        // The entry's path always ends with the name read before, so after
        // the filename goes it ends with a separator (or is a root name).
        path& entry_path = access::path_of(imp.dir_entry);
        // For example, "d/a" becomes "d/", and a next name of "b" gives "d/b". The directory part
        // is kept from one entry to the next rather than rebuilt.
        path_algorithms::remove_filename_v4(entry_path);
        if (entry_path.empty() || entry_path.native().back() != '/')
            entry_path += '/';
        entry_path += next.name;
    } catch (const std::bad_alloc&) {
        access::imp(it).reset();
        if (!ec)
            throw;
        ec->assign(ENOMEM, system::generic_category());
        return;
    }
    statuses_from_type(next.type, access::status_of(imp.dir_entry), access::symlink_status_of(imp.dir_entry));
}

}  // namespace detail

namespace {

// The result not_pushed covers entries that are not to be entered, empty directories and entries
// that have vanished. The caller then simply moves on in the same level, while failed comes with
// an error code set.
enum class push_result { pushed, not_pushed, failed };

// Descend into the current entry of the top level when it is a directory
// (or may be one). Opens it relative to the parent's descriptor.
push_result push_directory(detail::recur_dir_itr_imp& imp, system::error_code& ec) {
    directory_iterator& top = imp.m_stack.back();
    directory_entry& e = access::imp(top)->dir_entry;
    const unsigned int opts = imp.m_options;
    const bool follow = (opts & opt_follow) != 0;
    const bool skip_broken = (opts & opt_skip_broken) != 0;
    ::DIR* d = static_cast<::DIR*>(access::imp(top)->handle);
    if (!d)
        return push_result::not_pushed;  // the level already ended
    {
        // Files (the common case) are settled by the cached types alone.
        const file_type t = access::status_of(e).type();
        const file_type lt = access::symlink_status_of(e).type();
        // Both types have to be known before the entry is dismissed. A regular file reported by
        // the stream stops here, while a link goes on because the type of its target is unknown.
        if (t != ft_status_failed && t != ft_directory && lt != ft_status_failed && lt != ft_symlink)
            return push_result::not_pushed;
    }
    const path& full = e.path();
    // Points at the last name inside the full path, so it ends with the path's own terminator. It
    // stays valid only while the entry's path is unchanged.
    const char* name = full.c_str() + (full.size() - detail::path_algorithms::find_filename_v4_size(full));

    int dfd = -1;
    // Fetches the descriptor of the open level on first use and keeps it for later calls. It still
    // belongs to the stream and must not be closed here.
    auto get_dfd = [&]() -> bool {
        if (dfd >= 0)
            return true;
        const int r = detail::posix::dirfd(d);
        if (r < 0) {
            ec.assign(-r, system::system_category());
            return false;
        }
        dfd = r;
        return true;
    };

    // The link type, asked of the file system only when the stream did not
    // tell and it matters.
    auto fetch_symlink_type = [&](file_type& out) -> push_result {
        if (!get_dfd())
            return push_result::failed;
        system::error_code local;
        const file_status s = detail::status_at(dfd, path(name), false, &local, "vantle::filesystem::symlink_status");
        if (local) {
            if (s.type() == ft_not_found)
                return push_result::not_pushed;  // gone since it was read
            ec = local;
            return push_result::failed;
        }
        // Cache what was learned: a non-link's status is its link status.
        access::symlink_status_of(e) = s;
        if (s.type() != ft_symlink)
            access::status_of(e) = s;
        out = s.type();
        return push_result::pushed;
    };

    file_type link_type = access::symlink_status_of(e).type();
    // When links are followed and broken ones are not skipped, the link type makes no difference
    // yet, so the query is put off until an open fails with ENOENT.
    if (!follow || skip_broken) {
        if (link_type == ft_status_failed) {
            const push_result r = fetch_symlink_type(link_type);
            if (r != push_result::pushed)
                return r;
        }
        if (link_type == ft_symlink && !follow)
            return push_result::not_pushed;
    }
    const file_type type = access::status_of(e).type();
    // A failed type goes on to the open, which decides it: a link to a file, for instance, ends in
    // ENOTDIR below and is not entered.
    if (type != ft_status_failed && type != ft_directory)
        return push_result::not_pushed;

    // The depth is the stack size less one, and this keeps it from growing beyond INT_MAX. The
    // stack holds at least one level here, so the subtraction cannot wrap.
    if (imp.m_stack.size() - 1u >= static_cast<std::size_t>(INT_MAX)) {
        ec.assign(EOVERFLOW, system::generic_category());
        return push_result::failed;
    }
    if (!get_dfd())
        return push_result::failed;
    // Without following links, a directory swapped for a link after it was
    // read is not followed either.
    const int flags = open_dir_flags | (((opts & opt_no_follow) || !follow) ? O_NOFOLLOW : 0);
    const int fd = detail::posix::openat(dfd, name, flags);
    if (fd < 0) {
        const int err = -fd;
        if (err == ENOTDIR)
            return push_result::not_pushed;
        if (err == ELOOP && !follow)
            return push_result::not_pushed;  // a link now, and links are not followed
        if (err == EACCES && (opts & opt_skip_permission_denied))
            return push_result::not_pushed;
        if (err == ENOENT) {
            if (link_type == ft_status_failed && follow) {
                // Unknown type: a dangling link, or an entry removed since it was read?
                const push_result r = fetch_symlink_type(link_type);
                if (r != push_result::pushed)
                    return r;
            }
            if (link_type != ft_symlink)
                return push_result::not_pushed;  // removed since it was read
            if (follow && skip_broken)
                return push_result::not_pushed;
        }
        ec.assign(err, system::system_category());
        return push_result::failed;
    }
    detail::directory_iterator_params params;
    params.dir_fd = fd;
    directory_iterator next;
    // The new level takes over fd, even on failure. Passing &ec keeps its errors from being
    // thrown, and full serves only to build the entry paths, since the directory is already open.
    detail::directory_iterator_construct(next, full, opts & (opt_skip_permission_denied | opt_no_follow), &params, &ec);
    if (ec)
        return push_result::failed;
    if (next.is_end())
        return push_result::not_pushed;
    // May reallocate the stack and so invalidate top, which is not used after this point.
    imp.m_stack.push_back(std::move(next));
    return push_result::pushed;
}

enum class advance_result { positioned, ended, failed };

// Step 2 of an increment: move the top on, leaving levels that end.
advance_result advance(detail::recur_dir_itr_imp& imp, system::error_code& ec) {
    while (!imp.m_stack.empty()) {
        // A failed increment leaves an ended iterator on top of the stack. The caller has to drop
        // it, which pop_and_recover does first.
        detail::directory_iterator_increment(imp.m_stack.back(), &ec);
        if (ec)
            return advance_result::failed;
        if (!imp.m_stack.back().is_end())
            return advance_result::positioned;
        imp.m_stack.pop_back();
    }
    return advance_result::ended;
}

// Recovery after an error: leave the top level, then move on in the levels
// below, leaving those that fail or end. False when nothing is left.
bool pop_and_recover(detail::recur_dir_itr_imp& imp) {
    imp.m_stack.pop_back();
    while (!imp.m_stack.empty()) {
        system::error_code local;
        detail::directory_iterator_increment(imp.m_stack.back(), &local);
        if (!local && !imp.m_stack.back().is_end())
            return true;
        imp.m_stack.pop_back();
    }
    return false;
}

}  // namespace

void directory_entry::refresh_impl(system::error_code* ec) const {
    // Both statuses are reset first, so if the query below throws, the entry holds unknown
    // statuses rather than outdated ones.
    m_status = file_status(ft_status_failed, perms_unknown);
    m_symlink_status = file_status(ft_status_failed, perms_unknown);
    m_symlink_status = detail::symlink_status(m_path, ec);
    if (m_symlink_status.type() == ft_symlink)
        m_status = detail::status(m_path, ec);
    else
        m_status = m_symlink_status;
}

namespace detail {

// Opens the first level as an ordinary directory iterator and wraps it as the bottom of the stack.
// An empty or skipped directory yields the end iterator without an error, and no recursive state
// is allocated.
void recursive_directory_iterator_construct(recursive_directory_iterator& it, const path& p, unsigned int opts,
                                            system::error_code* ec) {
    access::imp(it).reset();
    directory_iterator first;
    directory_iterator_construct(first, p, opts, nullptr, ec);
    if ((ec && *ec) || first.is_end())
        return;
    if (ec) {
        // The nothrow form and the handler below turn lack of memory into ENOMEM for callers with
        // a code. The other branch lets std::bad_alloc through.
        recur_dir_itr_imp* raw = new (std::nothrow) recur_dir_itr_imp(opts);
        if (!raw) {
            ec->assign(ENOMEM, system::generic_category());
            return;
        }
        shared_state_ref<recur_dir_itr_imp> imp(raw);
        try {
            imp->m_stack.reserve(16);
            imp->m_stack.push_back(std::move(first));
        } catch (const std::bad_alloc&) {
            ec->assign(ENOMEM, system::generic_category());
            return;
        }
        access::imp(it) = std::move(imp);
    } else {
        shared_state_ref<recur_dir_itr_imp> imp(new recur_dir_itr_imp(opts));
        imp->m_stack.reserve(16);
        imp->m_stack.push_back(std::move(first));
        access::imp(it) = std::move(imp);
    }
}

// Moves the walk on in pre-order: first try to enter the current entry, and only if that adds no
// level, step to the next entry, leaving levels that end. The walk is put into its final state
// before an error is reported.
void recursive_directory_iterator_increment(recursive_directory_iterator& it, system::error_code* ec) {
    if (ec)
        ec->clear();
    recur_dir_itr_imp& imp = *access::imp(it);
    system::error_code local;
    bool failed = false;
    try {
        if (imp.m_options & opt_no_push) {
            // The request not to descend holds for one increment only, so the flag is cleared as
            // it is used.
            imp.m_options &= ~opt_no_push;
        } else {
            const push_result r = push_directory(imp, local);
            if (r == push_result::pushed)
                return;
            failed = r == push_result::failed;
        }
        if (!failed) {
            const advance_result r = advance(imp, local);
            if (r == advance_result::positioned)
                return;
            if (r == advance_result::ended) {
                access::imp(it).reset();
                return;
            }
            failed = true;
        }
    } catch (const std::bad_alloc&) {
        if (!ec)
            throw;
        local.assign(ENOMEM, system::generic_category());
    }

    // Without pop_after_error, any error ends the whole walk.
    if (!(imp.m_options & opt_pop_after_error)) {
        access::imp(it).reset();
    } else {
        bool stayed = false;
        // This code and category are what push_directory sets at the depth limit. The iterators
        // are still usable, so the walk first tries the next entry before giving up the level.
        if (local == system::error_code(EOVERFLOW, system::generic_category())) {
            // Too deep to descend: the level itself is fine, move on in it.
            system::error_code again;
            directory_iterator_increment(imp.m_stack.back(), &again);
            stayed = !again && !imp.m_stack.back().is_end();
        }
        if (!stayed && !pop_and_recover(imp))
            access::imp(it).reset();
    }
    // Comes last because it may throw: by now the iterator is either at a valid entry or at its
    // end.
    report(local, ec, recursive_increment_message);
}

// Leaves the current level and moves on in its parent. Stepping is needed because the parent still
// stands on the directory just left. If the parent has no more entries, the loop leaves it too,
// until an entry is found or the stack is empty.
void recursive_directory_iterator_pop(recursive_directory_iterator& it, system::error_code* ec) {
    if (ec)
        ec->clear();
    recur_dir_itr_imp& imp = *access::imp(it);
    for (;;) {
        imp.m_stack.pop_back();
        if (imp.m_stack.empty()) {
            access::imp(it).reset();
            return;
        }
        system::error_code local;
        directory_iterator_increment(imp.m_stack.back(), &local);
        if (local) {
            // The level that failed is still on top here, and pop_and_recover removes it before
            // trying those below.
            if (!(imp.m_options & opt_pop_after_error) || !pop_and_recover(imp))
                access::imp(it).reset();
            report(local, ec, pop_message);
            return;
        }
        if (!imp.m_stack.back().is_end())
            return;
    }
}

}  // namespace detail
}  // namespace filesystem
}  // namespace vantle
