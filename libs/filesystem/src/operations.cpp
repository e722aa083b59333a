// Status queries and the simple queries and updates of single files, each
// reporting through the caller's error code or by filesystem_error.
#include <vantle/filesystem/operations.hpp>

#include "error_handling.hpp"
#include "posix.hpp"
#include "status.hpp"

#include <cstring>
#include <limits>
#include <memory>

namespace vantle {
namespace filesystem {
namespace detail {

namespace {

// The value returned for a size or count that could not be read; callers passing an error code
// should test the code as well.
constexpr std::uintmax_t all_ones = static_cast<std::uintmax_t>(-1);
// The smallest time_t marks failure, because -1 is a valid time one second before the epoch.
constexpr std::time_t failed_time = std::numeric_limits<std::time_t>::min();

// Buffer sizes tried after the first 1024-byte local buffer.
constexpr std::size_t heap_buffer_sizes[] = {2048, 4096, 8192, 16384, 32768};

}  // namespace

// The type bits select the file type and the masked low bits give the permissions. An unrecognised
// type yields perms_unknown instead of the bits read.
file_status status_from_mode(::mode_t mode) noexcept {
    const perms p = static_cast<perms>(mode & perms_mask);
    switch (mode & S_IFMT) {
        case S_IFIFO:
            return file_status(ft_fifo, p);
        case S_IFCHR:
            return file_status(ft_character, p);
        case S_IFDIR:
            return file_status(ft_directory, p);
        case S_IFBLK:
            return file_status(ft_block, p);
        case S_IFREG:
            return file_status(ft_regular, p);
        case S_IFLNK:
            return file_status(ft_symlink, p);
        case S_IFSOCK:
            return file_status(ft_socket, p);
        default:
            return file_status(ft_unknown, perms_unknown);
    }
}

// A missing file is an answer here, not a failure: ENOENT or ENOTDIR gives ft_not_found without
// throwing even when ec is null. A caller that passes ec still finds the errno value in it.
file_status status_at(int dirfd, const path& p, bool follow, system::error_code* ec, const char* message) {
    if (ec)
        ec->clear();
    struct ::stat st;
    // AT_NO_AUTOMOUNT keeps a mere query from mounting something at the final path component.
    const int flags = AT_NO_AUTOMOUNT | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
    const int r = posix::fstatat(dirfd, p.c_str(), &st, flags);
    if (r < 0) {
        // The posix wrappers return a negated errno value, so the sign is flipped before the value
        // goes into an error code.
        const int err = -r;
        const bool not_found = err == ENOENT || err == ENOTDIR;
        if (ec)
            ec->assign(err, system::system_category());
        else if (!not_found)
            throw filesystem_error(message, p, system::error_code(err, system::system_category()));
        return not_found ? file_status(ft_not_found, no_perms) : file_status(ft_status_failed, perms_unknown);
    }
    return status_from_mode(st.st_mode);
}

file_status status(const path& p, system::error_code* ec) {
    return status_at(AT_FDCWD, p, true, ec, "vantle::filesystem::status");
}

file_status symlink_status(const path& p, system::error_code* ec) {
    return status_at(AT_FDCWD, p, false, ec, "vantle::filesystem::symlink_status");
}

std::uintmax_t file_size(const path& p, system::error_code* ec) {
    if (ec)
        ec->clear();
    struct ::stat st;
    const int r = posix::stat(p.c_str(), &st);
    if (r < 0) {
        emit_error(-r, p, ec, "vantle::filesystem::file_size");
        return all_ones;
    }
    // A size is given for regular files alone; a directory, for example, reports ENOSYS. Links
    // were already followed by stat.
    if (!S_ISREG(st.st_mode)) {
        emit_error(ENOSYS, p, ec, "vantle::filesystem::file_size");
        return all_ones;
    }
    return static_cast<std::uintmax_t>(st.st_size);
}

std::uintmax_t hard_link_count(const path& p, system::error_code* ec) {
    if (ec)
        ec->clear();
    struct ::stat st;
    const int r = posix::stat(p.c_str(), &st);
    if (r < 0) {
        emit_error(-r, p, ec, "vantle::filesystem::hard_link_count");
        return all_ones;
    }
    return static_cast<std::uintmax_t>(st.st_nlink);
}

std::time_t last_write_time(const path& p, system::error_code* ec) {
    if (ec)
        ec->clear();
    struct ::stat st;
    const int r = posix::stat(p.c_str(), &st);
    if (r < 0) {
        emit_error(-r, p, ec, "vantle::filesystem::last_write_time");
        return failed_time;
    }
    return st.st_mtim.tv_sec;
}

// Entry 0 is the access time, left as it is by UTIME_OMIT; entry 1 is the write time, set to a
// whole second.
void last_write_time(const path& p, std::time_t new_time, system::error_code* ec) {
    if (ec)
        ec->clear();
    struct ::timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = new_time;
    times[1].tv_nsec = 0;
    const int r = posix::utimensat(AT_FDCWD, p.c_str(), times, 0);
    if (r < 0)
        emit_error(-r, p, ec, "vantle::filesystem::last_write_time");
}

std::time_t creation_time(const path& p, system::error_code* ec) {
    if (ec)
        ec->clear();
    // Reports ENOSYS for every path; with a null ec this throws, so the return below is reached
    // only when the caller gave a code.
    emit_error(ENOSYS, p, ec, "vantle::filesystem::creation_time");
    return failed_time;
}

// A single failed lookup means "not the same file" and returns false without an error. An error is
// reported only when both lookups fail, which is where this differs from equivalent_v4.
bool equivalent_v3(const path& p1, const path& p2, system::error_code* ec) {
    if (ec)
        ec->clear();
    struct ::stat s2;
    const int r2 = posix::stat(p2.c_str(), &s2);
    struct ::stat s1;
    const int r1 = posix::stat(p1.c_str(), &s1);
    if (r1 < 0 && r2 < 0) {
        // errno as the second call left it: the one for p1.
        emit_error(-r1, p1, p2, ec, "vantle::filesystem::equivalent");
        return false;
    }
    if (r1 < 0 || r2 < 0)
        return false;
    // Inode numbers repeat across devices, so both fields must match.
    return s1.st_dev == s2.st_dev && s1.st_ino == s2.st_ino;
}

// Here either lookup failing is an error. p1 is tried first, so its error is the one reported when
// both are missing.
bool equivalent_v4(const path& p1, const path& p2, system::error_code* ec) {
    if (ec)
        ec->clear();
    struct ::stat s1;
    int r = posix::stat(p1.c_str(), &s1);
    if (r < 0) {
        emit_error(-r, p1, p2, ec, "vantle::filesystem::equivalent");
        return false;
    }
    struct ::stat s2;
    r = posix::stat(p2.c_str(), &s2);
    if (r < 0) {
        emit_error(-r, p1, p2, ec, "vantle::filesystem::equivalent");
        return false;
    }
    return s1.st_dev == s2.st_dev && s1.st_ino == s2.st_ino;
}

// The path is opened once and everything after that goes through the descriptor, so the type check
// and the directory scan look at the same file even if the path is renamed meanwhile.
bool is_empty(const path& p, system::error_code* ec) {
    if (ec)
        ec->clear();
    // Non-blocking and without a controlling terminal: opening a FIFO must
    // not wait for a writer, nor a terminal become the process's own.
    const int fd = posix::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        emit_error(-fd, p, ec, "vantle::filesystem::is_empty");
        return false;
    }
    struct ::stat st;
    const int r = posix::fstat(fd, &st);
    if (r < 0) {
        posix::close(fd);
        emit_error(-r, p, ec, "vantle::filesystem::is_empty");
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        int err = 0;
        ::DIR* d = posix::fdopendir(fd, err);
        // Until fdopendir succeeds the descriptor still belongs to this function and has to be
        // closed here; afterwards closedir closes it.
        if (!d) {
            posix::close(fd);
            emit_error(err, p, ec, "vantle::filesystem::is_empty");
            return false;
        }
        bool empty = true;
        for (;;) {
            ::dirent* e = posix::readdir(d, err);
            if (!e)
                break;
            const char* n = e->d_name;
            // A directory lists "." and ".." even when empty, so those two are skipped and the
            // first other name settles the answer.
            if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
                continue;
            empty = false;
            break;
        }
        posix::closedir(d);
        // A null entry ends the loop both at the end of the directory and on a read error, and err
        // tells them apart. Without this test an unreadable directory would pass for an empty one.
        if (err != 0) {
            emit_error(err, p, ec, "vantle::filesystem::is_empty");
            return false;
        }
        return empty;
    }
    posix::close(fd);
    if (S_ISREG(st.st_mode))
        return st.st_size == 0;
    // Neither a directory nor a regular file, such as a FIFO or a device: emptiness has no meaning
    // for it.
    emit_error(ENOSYS, p, ec, "vantle::filesystem::is_empty");
    return false;
}

space_info space(const path& p, system::error_code* ec) {
    if (ec)
        ec->clear();
    space_info info;
    // Filled in beforehand so that a failure returns all three fields as all ones.
    info.capacity = info.free = info.available = all_ones;
    struct ::statfs st;
    const int r = posix::statfs(p.c_str(), &st);
    if (r < 0) {
        emit_error(-r, p, ec, "vantle::filesystem::space");
        return info;
    }
    // statfs counts blocks, so each count is scaled to bytes: 1000 blocks of 4096 give 4096000.
    // Widening first keeps the product in uintmax_t. f_bfree includes blocks reserved for
    // privileged users, f_bavail does not.
    const std::uintmax_t block = static_cast<std::uintmax_t>(st.f_bsize);
    info.capacity = block * static_cast<std::uintmax_t>(st.f_blocks);
    info.free = block * static_cast<std::uintmax_t>(st.f_bfree);
    info.available = block * static_cast<std::uintmax_t>(st.f_bavail);
    return info;
}

void permissions(const path& p, perms prms, system::error_code* ec) {
    // Cleared at entry, so a code the caller reuses never shows an earlier
    // failure after a call that succeeded (or did nothing).
    if (ec)
        ec->clear();
    // Adding and removing at once contradict each other, so the call changes nothing and reports
    // no error.
    if ((prms & perms_add) && (prms & perms_remove))
        return;

    const bool no_follow = (prms & perms_no_follow) != 0;
    // A local code is used even when ec is null, because the status functions do not throw for a
    // missing file. Testing it here makes a missing file a reported failure.
    system::error_code local;
    const file_status current = no_follow ? symlink_status(p, &local) : status(p, &local);
    if (local) {
        emit_error(local, p, ec, "vantle::filesystem::permissions");
        return;
    }

    // With current mode 0644, adding 0111 gives 0755 and removing 0044 gives 0600. With neither
    // flag, the given bits replace the mode.
    perms bits = prms;
    if (prms & perms_add)
        bits = prms | current.permissions();
    else if (prms & perms_remove)
        bits = current.permissions() & ~prms;
    // The mask strips option flags such as perms_add, which must not reach the system call as mode
    // bits.
    const ::mode_t mode = static_cast<::mode_t>(bits & perms_mask);

    // Without following, a symbolic link is never resolved to its target: the
    // platform reports that a link's own mode cannot be changed.
    const int r =
        no_follow ? posix::fchmodat(AT_FDCWD, p.c_str(), mode, AT_SYMLINK_NOFOLLOW) : posix::chmod(p.c_str(), mode);
    // A failed change is reported in the generic category, while a failed query above keeps the
    // category its status call stored.
    if (r < 0)
        emit_error(-r, p, ec, "vantle::filesystem::permissions", system::generic_category());
}

// Tries a stack buffer first and larger heap buffers only on ERANGE; any other error is final at
// once.
path current_path(system::error_code* ec) {
    if (ec)
        ec->clear();
    char local[1024];
    int r = posix::getcwd(local, sizeof local);
    if (r == 0)
        return path(local);
    if (r != -ERANGE) {
        emit_error(-r, ec, "vantle::filesystem::current_path");
        return path();
    }
    for (std::size_t size : heap_buffer_sizes) {
        std::unique_ptr<char[]> buf(new char[size]);
        r = posix::getcwd(buf.get(), size);
        if (r == 0)
            return path(buf.get());
        if (r != -ERANGE) {
            emit_error(-r, ec, "vantle::filesystem::current_path");
            return path();
        }
    }
    // Even 32768 bytes were too few, so the search for a large enough buffer ends with an error.
    emit_error(ENAMETOOLONG, ec, "vantle::filesystem::current_path");
    return path();
}

void current_path(const path& p, system::error_code* ec) {
    if (ec)
        ec->clear();
    // The working directory belongs to the whole process, so this changes how relative paths
    // resolve in every thread.
    const int r = posix::chdir(p.c_str());
    if (r < 0)
        emit_error(-r, p, ec, "vantle::filesystem::current_path");
}

// Remembers the directory found by the first successful call, so call it before anything changes
// directory. A failure leaves stored empty and the next call tries again.
path initial_path(system::error_code* ec) {
    static path stored;
    if (stored.empty())
        stored = current_path(ec);
    else if (ec)
        ec->clear();
    return stored;
}

// readlink neither terminates the text nor says when it was cut short. A result that fills the
// buffer is therefore treated as possibly truncated and read again: a target of exactly 1024 bytes
// needs the 2048-byte buffer.
path read_symlink(const path& p, system::error_code* ec) {
    if (ec)
        ec->clear();
    char local[1024];
    ::ssize_t n = posix::readlink(p.c_str(), local, sizeof local);
    if (n < 0) {
        emit_error(static_cast<int>(-n), p, ec, "vantle::filesystem::read_symlink");
        return path();
    }
    if (static_cast<std::size_t>(n) < sizeof local)
        return path(std::string(local, static_cast<std::size_t>(n)));
    // The link is read afresh in each round, so a target that changes in between is still returned
    // from a single read.
    for (std::size_t size : heap_buffer_sizes) {
        std::unique_ptr<char[]> buf(new char[size]);
        n = posix::readlink(p.c_str(), buf.get(), size);
        if (n < 0) {
            emit_error(static_cast<int>(-n), p, ec, "vantle::filesystem::read_symlink");
            return path();
        }
        if (static_cast<std::size_t>(n) < size)
            return path(std::string(buf.get(), static_cast<std::size_t>(n)));
    }
    emit_error(ENAMETOOLONG, p, ec, "vantle::filesystem::read_symlink");
    return path();
}

bool possible_large_file_size_support() {
    return true;
}

}  // namespace detail
}  // namespace filesystem
}  // namespace vantle
