// Copying files, links and trees; creating directories and links; renaming,
// resizing and removing, with remove_all walking relative to each parent's
// descriptor so a directory swapped for a link is never followed.
#include <vantle/filesystem/directory.hpp>
#include <vantle/filesystem/modify.hpp>
#include <vantle/filesystem/operations.hpp>
#include <vantle/filesystem/resolution.hpp>

#include "error_handling.hpp"
#include "posix.hpp"
#include "posix_io.hpp"
#include "status.hpp"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace vantle {
namespace filesystem {
namespace detail {

namespace {

constexpr unsigned opt(copy_options o) noexcept {
    return static_cast<unsigned>(o);
}

// Closes a descriptor on every road out.
class fd_guard {
public:
    explicit fd_guard(int fd = -1) noexcept : m_fd(fd) {}
    ~fd_guard() {
        if (m_fd >= 0)
            posix::close(m_fd);
    }
    fd_guard(const fd_guard&) = delete;
    fd_guard& operator=(const fd_guard&) = delete;
    int get() const noexcept { return m_fd; }
    // Closes now and returns close's result (0 or -errno).
    int close() noexcept {
        // Clearing m_fd whatever close returns keeps the destructor from closing the same number
        // again, which might by then belong to another file. A second call returns 0.
        const int r = m_fd >= 0 ? posix::close(m_fd) : 0;
        m_fd = -1;
        return r;
    }

private:
    int m_fd;
};

// ---- moving file data ----------------------------------------------------

using copy_data_t = int (*)(int from, int to, std::uint64_t size, std::size_t block_size);

// The copy routines share one signature so that copy_data can hold any of them. Each returns 0 or
// a positive errno value, unlike the posix wrappers, which return negative ones.
int copy_read_write(int from, int to, std::uint64_t size, std::size_t block_size);
int copy_sendfile(int from, int to, std::uint64_t size, std::size_t block_size);
int copy_copy_file_range(int from, int to, std::uint64_t size, std::size_t block_size);

// Every value it holds is a working routine, so relaxed order suffices; a
// thread that read the old one finishes its file with it.
std::atomic<copy_data_t> copy_data{&copy_read_write};

// These limits bound the read/write buffer. The smaller one is also the size of the stack buffer
// used when the heap has no room.
constexpr std::size_t min_copy_buffer = 8192;
constexpr std::size_t max_copy_buffer = 262144;

// Copies until a read returns 0. The size serves only to choose the buffer, so files whose
// reported size is wrong are still copied to their end.
int copy_read_write(int from, int to, std::uint64_t size, std::size_t block_size) {
    const std::size_t buf_size = copy_buffer_size(size, block_size);
    std::unique_ptr<char[]> heap(new (std::nothrow) char[buf_size]);
    char local[min_copy_buffer];
    // Lack of memory is not an error here: the copy goes on with the 8192-byte stack buffer, only
    // in smaller steps.
    char* const buf = heap ? heap.get() : local;
    const std::size_t n = heap ? buf_size : sizeof local;
    ::posix_fadvise(from, 0, 0, POSIX_FADV_SEQUENTIAL);
    for (;;) {
        const ::ssize_t got = posix::read(from, buf, n);
        if (got < 0)
            return static_cast<int>(-got);
        if (got == 0)
            return 0;
        // A write may take fewer bytes than asked, so the rest is offered again from where it
        // stopped. If 8192 bytes were read and 5000 written, the next call writes the remaining
        // 3192.
        for (::ssize_t done = 0; done < got;) {
            const ::ssize_t put = posix::write(to, buf + done, static_cast<std::size_t>(got - done));
            if (put < 0)
                return static_cast<int>(-put);
            done += put;
        }
    }
}

// Pseudo-filesystems report sizes that cannot be trusted (often 0), so their
// files are copied by reading until the end.
bool untrusted_size(int from) noexcept {
    struct ::statfs sfs;
    // If the kind of file system cannot be found out, the size is treated as unreliable, which
    // leads to the read/write copy.
    if (posix::fstatfs(from, &sfs) < 0)
        return true;
    switch (static_cast<unsigned long>(sfs.f_type)) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case TRACEFS_MAGIC:
        case DEBUGFS_MAGIC:
            return true;
        default:
            return false;
    }
}

// Allocates the blocks ahead, so a full disk is reported before any data is moved. The file's
// visible length does not change. A size of 0 is left out because fallocate refuses it, and file
// systems that lack the call are accepted without a reservation.
int reserve_space(int to, std::uint64_t size) noexcept {
    if (size == 0 || size > static_cast<std::uint64_t>(std::numeric_limits<::off_t>::max()))
        return 0;
    const int r = posix::fallocate(to, FALLOC_FL_KEEP_SIZE, 0, static_cast<::off_t>(size));
    if (r < 0 && -r != ENOSYS && -r != EOPNOTSUPP)
        return -r;
    return 0;
}

// The most that one transfer call is asked for. A 5 GiB file (5368709120 bytes) takes two calls of
// 2147479552 bytes and one of 1073750016, if each call moves all it was asked to.
constexpr std::uint64_t max_transfer = 0x7FFFF000;

// The three last values ask the caller to try another method, and transfer_loop returns them only
// while nothing has been copied.
enum class loop_end { done, failed, not_supported, invalid, cross_device };

template <class Transfer>
loop_end transfer_loop(std::uint64_t size, Transfer transfer, int& err) {
    std::uint64_t copied = 0;
    while (copied < size) {
        const std::size_t want = static_cast<std::size_t>(std::min(size - copied, max_transfer));
        const ::ssize_t r = transfer(want);
        if (r > 0) {
            copied += static_cast<std::uint64_t>(r);
            continue;
        }
        // The source ended before the size seen earlier, for instance because it was shortened
        // meanwhile. What was there has been copied, so this counts as done.
        if (r == 0)
            return loop_end::done;
        err = static_cast<int>(-r);
        // Once data has moved, the method evidently works for these files, so an error is a real
        // one and no other method is tried.
        if (copied != 0)
            return loop_end::failed;
        switch (err) {
            case ENOSYS:
                return loop_end::not_supported;
            case EINVAL:
            case EOPNOTSUPP:
                return loop_end::invalid;
            case EXDEV:
                return loop_end::cross_device;
            default:
                return loop_end::failed;
        }
    }
    return loop_end::done;
}

int sendfile_loop(int from, int to, std::uint64_t size, std::size_t block_size) {
    int err = 0;
    switch (transfer_loop(
        size, [&](std::size_t n) { return posix::sendfile(to, from, n); }, err)) {
        case loop_end::done:
            return 0;
        case loop_end::not_supported:
            // The kernel lacks the call altogether, so the choice is changed for later copies as
            // well. The other fallbacks concern only the files at hand and leave copy_data alone.
            copy_data.store(&copy_read_write, std::memory_order_relaxed);
            return copy_read_write(from, to, size, block_size);
        case loop_end::invalid:
            // EINVAL and EOPNOTSUPP both arrive as invalid, but only EINVAL leads to the
            // read/write copy here.
            if (err == EINVAL)
                return copy_read_write(from, to, size, block_size);
            return err;
        default:
            return err;
    }
}

int copy_sendfile(int from, int to, std::uint64_t size, std::size_t block_size) {
    if (untrusted_size(from))
        return copy_read_write(from, to, size, block_size);
    if (const int err = reserve_space(to, size))
        return err;
    return sendfile_loop(from, to, size, block_size);
}

// Tries copy_file_range first and falls back according to the first error: to sendfile when the
// call is missing or the files lie on different file systems, and to read/write when it refuses
// these files.
int copy_copy_file_range(int from, int to, std::uint64_t size, std::size_t block_size) {
    if (untrusted_size(from))
        return copy_read_write(from, to, size, block_size);
    if (const int err = reserve_space(to, size))
        return err;
    int err = 0;
    switch (transfer_loop(
        size, [&](std::size_t n) { return posix::copy_file_range(from, to, n); }, err)) {
        case loop_end::done:
            return 0;
        case loop_end::invalid:
            return copy_read_write(from, to, size, block_size);
        case loop_end::not_supported:
            copy_data.store(&copy_sendfile, std::memory_order_relaxed);
            // Calls the loop rather than copy_sendfile, because the size check and the reservation
            // have already been made above.
            return sendfile_loop(from, to, size, block_size);
        case loop_end::cross_device:
            return sendfile_loop(from, to, size, block_size);
        default:
            return err;
    }
}

// Chosen once, when the library is loaded.
struct copy_routine_chooser {
    // copy_data already holds copy_read_write before this runs, since its initialiser is a
    // constant. A failed uname, or a release without three leading numbers, leaves that choice in
    // place.
    copy_routine_chooser() noexcept {
        struct ::utsname u;
        unsigned major = 0, minor = 0, patch = 0;
        if (::uname(&u) != 0 || std::sscanf(u.release, "%u.%u.%u", &major, &minor, &patch) != 3)
            return;
        // Release 5.15.0 selects copy_file_range, 4.4.0 and 2.6.33 select sendfile, and 2.6.32
        // stays with read/write. Text after the third number is ignored.
        if (major > 4 || (major == 4 && minor >= 5))
            copy_data.store(&copy_copy_file_range, std::memory_order_relaxed);
        else if (major > 2 || (major == 2 && (minor > 6 || (minor == 6 && patch >= 33))))
            copy_data.store(&copy_sendfile, std::memory_order_relaxed);
    }
} const choose_copy_routine;

// Compares whole seconds first and nanoseconds only on a tie. Equal times are not newer, so
// updating a file with one of the same time copies nothing.
bool newer(const struct ::stat& a, const struct ::stat& b) noexcept {
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec)
        return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

const char* const copy_file_message = "vantle::filesystem::copy_file";

}  // namespace

copy_routine current_copy_routine() noexcept {
    const copy_data_t r = copy_data.load(std::memory_order_relaxed);
    if (r == &copy_copy_file_range)
        return copy_routine::copy_file_range;
    if (r == &copy_sendfile)
        return copy_routine::sendfile;
    return copy_routine::read_write;
}

// Returns a power of two from 8192 to 262144. A source of 10000 bytes with 4096-byte blocks gives
// 10001, rounded up to 16384; one of 300000 bytes is capped at 262144. The upper limit is itself
// 8192 doubled five times, so the rounding cannot exceed it.
std::size_t copy_buffer_size(std::uintmax_t source_size, std::size_t block_size) noexcept {
    // The largest value is left as it is, because adding 1 would wrap it to 0 and choose the
    // smallest buffer for the largest source.
    std::uintmax_t n = source_size == std::numeric_limits<std::uintmax_t>::max() ? source_size : source_size + 1;
    n = std::max<std::uintmax_t>(n, block_size);
    n = std::max<std::uintmax_t>(n, min_copy_buffer);
    n = std::min<std::uintmax_t>(n, max_copy_buffer);
    std::size_t p = min_copy_buffer;
    while (p < n)
        p <<= 1;
    return p;
}

// Returns true only when data was copied. False with a clear code means that the destination was
// deliberately left alone, by skip_existing or update_existing. The checks on both open files come
// before the truncation, so a refused copy leaves an existing destination's data intact.
bool copy_file(const path& from, const path& to, unsigned int options, system::error_code* ec) {
    if (ec)
        ec->clear();
    // Throws when the caller gave no code; the guards then close the descriptors as the stack
    // unwinds.
    auto fail = [&](int err) {
        emit_error(err, from, to, ec, copy_file_message);
        return false;
    };
    // Non-blocking and never the controlling terminal: a FIFO or a terminal
    // named as either end cannot hang or capture the process. Both are then
    // refused as not regular files.
    const int open_flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const int in = posix::open(from.c_str(), O_RDONLY | open_flags);
    if (in < 0)
        return fail(-in);
    fd_guard source(in);
    struct ::stat from_st;
    if (const int r = posix::fstat(source.get(), &from_st); r < 0)
        return fail(-r);
    if (!S_ISREG(from_st.st_mode))
        return fail(ENOSYS);
    // Owner write permission is added for creation only. A source with mode 0444 asks for 0644
    // here, and the fchmod after the data sets 0444.
    const ::mode_t mode = (from_st.st_mode & 07777) | S_IWUSR;

    bool for_update = false;
    // An existing destination is accepted only with overwrite_existing, and skip_existing
    // overrides that. Otherwise O_EXCL makes the open fail with EEXIST.
    bool exclusive =
        !((options & opt(copy_options::overwrite_existing)) && !(options & opt(copy_options::skip_existing)));
    int out = -1;
    if (options & opt(copy_options::update_existing)) {
        // Opened without O_CREAT, so success proves that the destination exists and its time has
        // to be compared. ENOENT leads on to the creating open below.
        out = posix::open(to.c_str(), O_WRONLY | open_flags);
        if (out >= 0)
            for_update = true;
        else if (-out == ENOENT)
            exclusive = false;
        else
            return fail(-out);
    }
    if (out < 0) {
        // Never truncated at open: the destination may turn out to be the
        // source itself (a hard link, a symlink, "./x"), whose data must stay.
        out = posix::open(to.c_str(), O_WRONLY | O_CREAT | (exclusive ? O_EXCL : 0) | open_flags, mode);
        if (out < 0) {
            if (-out == EEXIST && (options & opt(copy_options::skip_existing)))
                return false;
            return fail(-out);
        }
    }
    fd_guard dest(out);
    struct ::stat to_st;
    if (const int r = posix::fstat(dest.get(), &to_st); r < 0)
        return fail(-r);
    if (!S_ISREG(to_st.st_mode))
        return fail(ENOSYS);
    // Device and inode number together identify a file, so this recognises the source under any
    // other name. It has to come before the truncation, which would otherwise empty the source.
    if (to_st.st_dev == from_st.st_dev && to_st.st_ino == from_st.st_ino)
        return fail(EEXIST);
    if (for_update && !newer(from_st, to_st))
        return false;
    // Needed because the copy routines write from the start without shortening the file: old data
    // beyond the new end would remain.
    if (to_st.st_size != 0)
        if (const int r = posix::ftruncate(dest.get(), 0); r < 0)
            return fail(-r);
    // Back to blocking writes for the data (the flag matters only for
    // special files, which were refused above).
    posix::fcntl_setfl(source.get(), O_RDONLY);
    posix::fcntl_setfl(dest.get(), O_WRONLY);

    // Loaded once, so the whole file is handled by the routine read here even if another thread
    // changes the choice meanwhile.
    const copy_data_t routine = copy_data.load(std::memory_order_relaxed);
    if (const int err = routine(source.get(), dest.get(), static_cast<std::uint64_t>(from_st.st_size),
                                static_cast<std::size_t>(to_st.st_blksize)))
        return fail(err);
    if ((to_st.st_mode & 07777) != (from_st.st_mode & 07777))
        if (const int r = posix::fchmod(dest.get(), from_st.st_mode & 07777);
            r < 0 && !(options & opt(copy_options::tolerate_attribute_errors)))
            return fail(-r);
    // If both flush options are set, flush_all wins. Flushing comes after the mode change and
    // before the close, while the descriptor is still open.
    if (options & opt(copy_options::flush_all)) {
        if (const int r = posix::fsync(dest.get()); r < 0)
            return fail(-r);
    } else if (options & opt(copy_options::flush_data)) {
        if (const int r = posix::fdatasync(dest.get()); r < 0)
            return fail(-r);
    }
    // Closed explicitly because some file systems report a failed write only at this point, and
    // the destructor would drop the result. After EINTR or EINPROGRESS the descriptor is already
    // released on Linux, so neither counts as a failure.
    const int r = dest.close();
    if (r < 0 && -r != EINTR && -r != EINPROGRESS)
        return fail(-r);
    return true;
}

// The target's text is copied as it stands. A relative target is then resolved from the directory
// of the new link, so it may name another file than before.
void copy_symlink(const path& existing, const path& new_symlink, system::error_code* ec) {
    const path target = detail::read_symlink(existing, ec);
    if (ec && *ec)
        return;
    detail::create_symlink(target, new_symlink, ec);
}

// Chooses the action by the type of the source and calls itself for the entries of a directory.
// Without one of the link options, links in the source are followed, so the ft_symlink branch is
// reached only with such an option.
void copy(const path& from, const path& to, unsigned int options, system::error_code* ec) {
    if (ec)
        ec->clear();
    const char* const message = "vantle::filesystem::copy";
    const bool link_aware = options & (opt(copy_options::copy_symlinks) | opt(copy_options::skip_symlinks) |
                                       opt(copy_options::create_symlinks));
    const file_status from_st = link_aware ? detail::symlink_status(from, ec) : detail::status(from, ec);
    if (ec && *ec)
        return;
    const file_type ft = from_st.type();
    // A missing source may come back as a status without an error code, so it is turned into
    // ENOENT here.
    if (ft == ft_status_failed || ft == ft_not_found) {
        emit_error(ENOENT, from, to, ec, message);
        return;
    }
    auto status_of_to = [&](system::error_code& local) {
        return (options & opt(copy_options::skip_symlinks)) ? detail::symlink_status(to, &local)
                                                            : detail::status(to, &local);
    };
    if (ft == ft_symlink) {
        if (options & opt(copy_options::skip_symlinks))
            return;
        if (options & opt(copy_options::copy_symlinks)) {
            detail::copy_symlink(from, to, ec);
            return;
        }
        emit_error(ENOSYS, from, to, ec, message);
        return;
    }
    if (ft == ft_regular) {
        if (options & opt(copy_options::directories_only))
            return;
        if (options & opt(copy_options::create_symlinks)) {
            // An absolute source can be named from anywhere, so it becomes the link's target
            // unchanged. A relative one has to be rewritten below, since a link's target is
            // resolved from the link's own directory.
            if (from.has_root_directory()) {
                detail::create_symlink(from, to, ec);
                return;
            }
            const path cwd = detail::current_path(ec);
            if (ec && *ec)
                return;
            const path from_dir = detail::absolute_v4(from.parent_path(), cwd, ec);
            if (ec && *ec)
                return;
            path to_dir = to.parent_path();
            if (!to_dir.has_root_directory()) {
                to_dir = detail::absolute_v4(to_dir, cwd, ec);
                if (ec && *ec)
                    return;
            }
            // Copying "a/x" to "b/y" in "/w" compares "/w/a" with "/w/b", giving "../a" and the
            // target "../a/x".
            const path rel = detail::relative(from_dir, to_dir, ec);
            if (ec && *ec)
                return;
            const path name(from.native().substr(from.native().size() - path_algorithms::find_filename_v4_size(from)));
            path target = name;
            // When both directories are the same, the bare file name is enough as the target.
            if (rel != dot_path()) {
                target = rel;
                path_algorithms::append_v4(target, name.native().data(), name.native().data() + name.size());
            }
            detail::create_symlink(target, to, ec);
            return;
        }
        if (options & opt(copy_options::create_hard_links)) {
            detail::create_hard_link(from, to, ec);
            return;
        }
        system::error_code local;
        const file_status to_st = status_of_to(local);
        if (to_st.type() == ft_status_failed) {
            emit_error(local, from, ec, message);
            return;
        }
        // A file copied onto a directory goes inside it under its own name: "a/x" copied to "d"
        // becomes "d/x". A destination that does not exist takes the other branch and is used as
        // given.
        if (to_st.type() == ft_directory) {
            path inside = to;
            const std::string& f = from.native();
            const std::size_t n = path_algorithms::find_filename_v4_size(from);
            path_algorithms::append_v4(inside, f.data() + f.size() - n, f.data() + f.size());
            detail::copy_file(from, inside, options, ec);
        } else {
            detail::copy_file(from, to, options, ec);
        }
        return;
    }
    if (ft == ft_directory) {
        if (options & opt(copy_options::create_symlinks)) {
            emit_error(EISDIR, from, to, ec, message, system::generic_category());
            return;
        }
        system::error_code local;
        const file_status to_st = status_of_to(local);
        if (to_st.type() == ft_status_failed) {
            emit_error(local, from, ec, message);
            return;
        }
        if (!exists(to_st)) {
            // Passing the source as a pattern gives the new directory its permissions, subject to
            // the umask.
            detail::create_directory(to, &from, ec);
            if (ec && *ec)
                return;
        }
        // With options of 0, the directory's entries are copied one level deep. The added bit
        // makes the nested options differ from 0, so a subdirectory is created but not filled.
        // With recursive set, the bit for it is passed down and the whole tree follows.
        if ((options & opt(copy_options::recursive)) || options == 0) {
            const unsigned nested = options | opt(copy_options::_detail_recursing);
            directory_iterator it;
            detail::directory_iterator_construct(it, from, 0, nullptr, ec);
            if (ec && *ec)
                return;
            for (; it != directory_iterator();) {
                // This refers to the path held by the iterator, which the increment below
                // overwrites, so it must not be used after that.
                const path& entry = it->path();
                path target = to;
                const std::string& e = entry.native();
                const std::size_t n = path_algorithms::find_filename_v4_size(entry);
                path_algorithms::append_v4(target, e.data() + e.size() - n, e.data() + e.size());
                detail::copy(entry, target, nested, ec);
                // The first error ends the whole copy, and what has been copied so far stays in
                // place.
                if (ec && *ec)
                    return;
                detail::directory_iterator_increment(it, ec);
                if (ec && *ec)
                    return;
            }
        }
        return;
    }
    emit_error(ENOSYS, from, to, ec, message);
}

// Returns true only when this call made the directory. One that is already there gives false
// without an error. With existing, that directory's mode is used instead of 0777.
bool create_directory(const path& p, const path* existing, system::error_code* ec) {
    if (ec)
        ec->clear();
    const char* const message = "vantle::filesystem::create_directory";
    ::mode_t mode = 0777;
    if (existing) {
        struct ::stat st;
        if (const int r = posix::stat(existing->c_str(), &st); r < 0) {
            emit_error(-r, p, *existing, ec, message);
            return false;
        }
        if (!S_ISDIR(st.st_mode)) {
            emit_error(ENOTDIR, p, *existing, ec, message);
            return false;
        }
        mode = st.st_mode;
    }
    const int r = posix::mkdir(p.c_str(), mode);
    if (r == 0)
        return true;
    system::error_code local;
    // Asked only after mkdir has failed, so a directory made by another process in the meantime
    // also counts as already there. Otherwise mkdir's own error is reported, not that of this
    // query.
    if (detail::status(p, &local).type() == ft_directory)
        return false;
    emit_error(-r, p, ec, message);
    return false;
}

// Walks back from p to the deepest directory that exists, then forward again, making each missing
// one. For "a/b/c" where only "a" exists, k goes from 3 to 1, and "a/b" and "a/b/c" are created.
bool create_directories(const path& p, system::error_code* ec) {
    if (ec)
        ec->clear();
    const char* const message = "vantle::filesystem::create_directories";
    if (p.empty()) {
        emit_error(EINVAL, p, ec, message, system::generic_category());
        return false;
    }
    // The elements of p, then walk back to the deepest prefix that exists.
    std::vector<std::string> elements;
    for (path_detail::path_iterator it = p.begin(), last = p.end(); it != last; ++it)
        elements.push_back(it->native());
    std::size_t k = elements.size();
    path parent = p;
    while (k > 0 && parent.has_relative_path()) {
        const std::string& name = elements[k - 1];
        // Empty, "." and ".." elements create nothing, so the walk passes over them without asking
        // the file system.
        if (!name.empty() && name != "." && name != "..") {
            system::error_code local;
            const file_status st = detail::status(parent, &local);
            if (st.type() == ft_directory)
                break;
            // Only a failed query stops the walk. A file of another type in the way is passed over
            // here and makes create_directory fail later.
            if (st.type() == ft_status_failed) {
                emit_error(local.value(), p, parent, ec, message, local.category());
                return false;
            }
        }
        --k;
        parent.remove_filename_and_trailing_separators();
    }
    // No element was stepped back over, so there is nothing to create.
    if (k == elements.size())
        return false;
    bool created = false;
    for (; k < elements.size(); ++k) {
        const std::string& name = elements[k];
        path_algorithms::append_v4(parent, name.data(), name.data() + name.size());
        if (name.empty() || name == "." || name == "..")
            continue;
        system::error_code local;
        // Holds the result for the last directory handled, so the function returns false if
        // another process created that one first.
        created = detail::create_directory(parent, nullptr, &local);
        if (local) {
            emit_error(local.value(), p, parent, ec, message, local.category());
            return false;
        }
    }
    return created;
}

// The first path is the text stored in the link and the second is the link to be made. POSIX links
// do not record the type of their target, so the call is the same as in create_symlink.
void create_directory_symlink(const path& to, const path& from, system::error_code* ec) {
    if (ec)
        ec->clear();
    if (const int r = posix::symlink(to.c_str(), from.c_str()); r < 0)
        emit_error(-r, to, from, ec, "vantle::filesystem::create_directory_symlink");
}

void create_symlink(const path& to, const path& from, system::error_code* ec) {
    if (ec)
        ec->clear();
    if (const int r = posix::symlink(to.c_str(), from.c_str()); r < 0)
        emit_error(-r, to, from, ec, "vantle::filesystem::create_symlink");
}

void create_hard_link(const path& to, const path& from, system::error_code* ec) {
    if (ec)
        ec->clear();
    if (const int r = posix::link(to.c_str(), from.c_str()); r < 0)
        emit_error(-r, to, from, ec, "vantle::filesystem::create_hard_link");
}

void rename(const path& old_p, const path& new_p, system::error_code* ec) {
    if (ec)
        ec->clear();
    if (const int r = posix::rename(old_p.c_str(), new_p.c_str()); r < 0)
        emit_error(-r, old_p, new_p, ec, "vantle::filesystem::rename");
}

// A shorter size cuts the file off, and a larger one extends it with zero bytes.
void resize_file(const path& p, std::uintmax_t size, system::error_code* ec) {
    if (ec)
        ec->clear();
    // Sizes are 64-bit: only what off_t cannot hold is too big.
    if (size > static_cast<std::uintmax_t>(std::numeric_limits<::off_t>::max())) {
        emit_error(EFBIG, p, ec, "vantle::filesystem::resize_file");
        return;
    }
    if (const int r = posix::truncate(p.c_str(), static_cast<::off_t>(size)); r < 0)
        emit_error(-r, p, ec, "vantle::filesystem::resize_file");
}

// Removes a single file, link or empty directory. The status is taken without following links, so
// a link to a directory is itself unlinked and its target stays.
bool remove(const path& p, system::error_code* ec) {
    if (ec)
        ec->clear();
    const char* const message = "vantle::filesystem::remove";
    system::error_code local;
    const file_status st = detail::symlink_status(p, &local);
    if (st.type() == ft_not_found)
        return false;
    if (st.type() == ft_status_failed) {
        emit_error(local, p, ec, message);
        return false;
    }
    // A directory needs AT_REMOVEDIR, and other types must not have it. If the entry vanishes
    // between the query and this call, the result is false without an error.
    const int r = posix::unlinkat(AT_FDCWD, p.c_str(), st.type() == ft_directory ? AT_REMOVEDIR : 0);
    if (r == 0)
        return true;
    if (-r == ENOENT || -r == ENOTDIR)
        return false;
    emit_error(-r, p, ec, message);
    return false;
}

namespace {

// The largest value marks a failure, so callers must compare with it before adding a result to
// their count.
constexpr std::uintmax_t remove_all_failed = static_cast<std::uintmax_t>(-1);
constexpr int remove_all_attempts = 5;

// Removes p (named `name` relative to parent_fd) and everything below it.
std::uintmax_t remove_all_at(const path& p, int parent_fd, system::error_code* ec) {
    std::string name_storage;
    const char* name = p.c_str();
    // Below the top level only the last name is used, because it is looked up in the open parent
    // directory. The full path p serves there for error messages and for the paths of entries.
    if (parent_fd != AT_FDCWD) {
        const std::string& s = p.native();
        name_storage = s.substr(s.size() - path_algorithms::find_filename_v4_size(p));
        name = name_storage.c_str();
    }
    const path name_path(name);
    std::uintmax_t count = 0;
    int flags = 0;
    // Each turn asks for the type again, so an entry that changed since the last look is treated
    // as what it is now. A count of 5 allows five failed opens in all, the fifth of which is
    // reported.
    for (int attempts = remove_all_attempts;;) {
        system::error_code local;
        const file_status st = status_at(parent_fd, name_path, false, &local, "vantle::filesystem::remove_all");
        if (st.type() == ft_not_found)
            return 0;
        if (st.type() == ft_status_failed) {
            emit_error(local, p, ec, "vantle::filesystem::remove_all");
            return remove_all_failed;
        }
        // Anything but a directory, links included, leaves the loop with flags 0 and is unlinked
        // below.
        if (st.type() != ft_directory)
            break;
        // Opened without following links, relative to the parent: a
        // directory swapped for a link meanwhile fails here instead.
        int err = 0;
        directory_iterator it;
        const int fd = posix::openat(parent_fd, name, O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            err = -fd;
        } else {
            directory_iterator_params params;
            params.dir_fd = fd;
            // Duplicated before the iterator is built, because the iterator closes fd when it
            // fails or finds the directory empty.
            const int dup_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            system::error_code it_ec;
            detail::directory_iterator_construct(it, p, static_cast<unsigned>(directory_options::_detail_no_follow),
                                                 &params, &it_ec);
            if (it_ec) {
                if (dup_fd >= 0)
                    posix::close(dup_fd);
                // System errors go through the common handling below, where ENOTDIR and ELOOP lead
                // to another try. Errors of other categories, such as ENOMEM from the iterator,
                // are reported at once.
                if (it_ec.category() == system::system_category())
                    err = it_ec.value();
                else {
                    emit_error(it_ec, p, ec, "vantle::filesystem::remove_all");
                    return remove_all_failed;
                }
            } else {
                // The iterator owns fd; entries are removed relative to a
                // descriptor of the same directory that stays ours.
                fd_guard dir(dup_fd);
                if (dup_fd < 0) {
                    emit_error(errno, p, ec, "vantle::filesystem::remove_all");
                    return remove_all_failed;
                }
                while (it != directory_iterator()) {
                    // An entry already gone returns 0 from the nested call, so the walk continues
                    // without counting it.
                    const std::uintmax_t n = remove_all_at(it->path(), dir.get(), ec);
                    if (n == remove_all_failed || (ec && *ec))
                        return remove_all_failed;
                    count += n;
                    system::error_code inc;
                    detail::directory_iterator_increment(it, &inc);
                    if (inc) {
                        emit_error(inc, p, ec, "vantle::filesystem::remove_all");
                        return remove_all_failed;
                    }
                }
                // All entries have been handled, so the directory itself is now removed as one.
                // This fails if something was added to it meanwhile.
                flags = AT_REMOVEDIR;
                break;
            }
        }
        // Both errors mean that the name is no longer the directory just seen, but a link or
        // another kind of file.
        if (err == ENOTDIR || err == ELOOP) {
            if (--attempts > 0)
                continue;
            emit_error(err, p, ec, "vantle::filesystem::remove_all: path cannot be opened as a directory");
        } else {
            emit_error(err, p, ec, "vantle::filesystem::remove_all");
        }
        return remove_all_failed;
    }
    const int r = posix::unlinkat(parent_fd, name, flags);
    if (r == 0)
        return count + 1;
    // Somebody else removed the entry first. It is not counted, but what was removed below it is.
    if (-r == ENOENT || -r == ENOTDIR)
        return count;
    emit_error(-r, path(name), ec, "vantle::filesystem::remove");
    return remove_all_failed;
}

}  // namespace

// Returns 0 without an error when p does not exist. The top path is resolved from the current
// directory, and if p is a link, only the link is removed.
std::uintmax_t remove_all(const path& p, system::error_code* ec) {
    if (ec)
        ec->clear();
    return remove_all_at(p, AT_FDCWD, ec);
}

}  // namespace detail
}  // namespace filesystem
}  // namespace vantle
