// Name portability checks, unique names from a model, and the temporary
// directory.
#include <vantle/filesystem/operations.hpp>
#include <vantle/filesystem/portability.hpp>

#include "error_handling.hpp"
#include "posix.hpp"
#include "posix_io.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vantle {
namespace filesystem {

namespace {

// Judges names by their characters alone, fills in random names and finds the temporary directory.
// The name checks build on each other: the POSIX and Windows rules combine into portable_name,
// which the directory and file checks narrow further. unique_path draws its digits from the random
// device and does not look whether the name exists, while temp_directory_path does check its
// result on disk.
const char posix_chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-";
// The bytes 0x00 to 0x1F and < > : " / \ |
const char windows_invalid[] =
    "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F"
    "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F"
    "<>:\"/\\|";

bool is_dot_or_dot_dot(const std::string& name) {
    return name == "." || name == "..";
}

}  // namespace

bool native(const std::string& name) {
    return !name.empty() && name[0] != ' ' && name.find('/') == std::string::npos;
}

// An embedded NUL is refused too, since the terminator of posix_chars is not part of the searched
// set.
bool portable_posix_name(const std::string& name) {
    return !name.empty() && name.find_first_not_of(posix_chars) == std::string::npos;
}

bool windows_name(const std::string& name) {
    // The set above lacks NUL (it ends the literal), so it is checked alone.
    return !name.empty() && name[0] != ' ' && name.find('\0') == std::string::npos &&
           name.find_first_of(windows_invalid) == std::string::npos && name.back() != ' ' &&
           (name.back() != '.' || is_dot_or_dot_dot(name));
}

// The dot names are accepted first because the ban on a leading dot would refuse them; a name such
// as ".profile" is refused by it.
bool portable_name(const std::string& name) {
    return is_dot_or_dot_dot(name) ||
           (!name.empty() && windows_name(name) && portable_posix_name(name) && name[0] != '.' && name[0] != '-');
}

bool portable_directory_name(const std::string& name) {
    return is_dot_or_dot_dot(name) || (portable_name(name) && name.find('.') == std::string::npos);
}

bool portable_file_name(const std::string& name) {
    if (!portable_name(name) || is_dot_or_dot_dot(name))
        return false;
    const std::string::size_type dot = name.find('.');
    // At most one dot, with up to three characters after it: "a.txt" gives 5 - 1 - 1 = 3 and
    // passes, "a.html" gives 4 and fails.
    return dot == std::string::npos || (name.find('.', dot + 1) == std::string::npos && name.size() - dot - 1 <= 3);
}

namespace detail {

namespace {

// 16 random bytes from the random device; 0 or an errno value.
int fill_random(unsigned char* buf, std::size_t n) {
    int fd = posix::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fd = posix::open("/dev/random", O_RDONLY | O_CLOEXEC);
    // posix::open returns the negated errno, so this turns it back into the positive value callers
    // expect.
    if (fd < 0)
        return -fd;
    int err = 0;
    for (std::size_t got = 0; got < n;) {
        // A read may deliver fewer bytes than asked for, so the loop goes on from what it has got.
        const ::ssize_t r = posix::read(fd, buf + got, n - got);
        if (r < 0) {
            err = static_cast<int>(-r);
            break;
        }
        // A device that ends cannot fill the pool: an error, not a spin.
        if (r == 0) {
            err = EIO;
            break;
        }
        got += static_cast<std::size_t>(r);
    }
    posix::close(fd);
    return err;
}

}  // namespace

path unique_path(const path& model, system::error_code* ec) {
    std::string s = model.native();
    static const char hex[] = "0123456789abcdef";
    unsigned char pool[16];
    // Counts the hex digits taken from the pool, two per byte. Starting at the end delays the
    // first fill until a '%' is met, so a model without one never opens the device; a 33rd '%'
    // fills the pool again.
    std::size_t nibble = 32;  // used up
    for (char& c : s) {
        if (c != '%')
            continue;
        if (nibble == 32) {
            if (const int err = fill_random(pool, sizeof pool)) {
                emit_error(err, ec, "vantle::filesystem::unique_path");
                return path();
            }
            nibble = 0;
        }
        const unsigned char byte = pool[nibble / 2];
        // The low half of a byte goes first: 0x3A yields 'a', then '3'.
        c = hex[(nibble % 2 == 0) ? (byte & 0xF) : (byte >> 4)];
        ++nibble;
    }
    if (ec)
        ec->clear();
    return path(std::move(s));
}

path temp_directory_path(system::error_code* ec) {
    if (ec)
        ec->clear();
    const char* const message = "vantle::filesystem::temp_directory_path";
    const char* value = nullptr;
    // The first variable that is set wins, even when its value is empty; the later ones are then
    // not tried, and the empty path is reported as ENOTDIR below.
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
        if ((value = std::getenv(name)) != nullptr)
            break;
    // The directory every Linux system provides.
    const path p(value ? value : "/tmp");
    if (p.empty()) {
        emit_error(ENOTDIR, p, ec, message);
        return path();
    }
    const file_status st = detail::status(p, ec);
    if (ec && *ec)
        return path();
    if (!is_directory(st)) {
        emit_error(ENOTDIR, p, ec, message);
        // The path that is not a directory is returned along with the error, unlike the empty path
        // of the failures above.
        return p;
    }
    return p;
}

}  // namespace detail
}  // namespace filesystem
}  // namespace vantle
