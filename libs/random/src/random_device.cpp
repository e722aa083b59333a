// random_device over a device file: opened once, read four bytes at a time.
#include <vantle/random/random_device.hpp>

#include <vantle/exception/wrapexcept.hpp>
#include <vantle/system/error_code.hpp>
#include <vantle/system/system_error.hpp>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace vantle {
namespace random {

// Owns the descriptor for its whole life: opened in the constructor, closed in the destructor.
struct random_device::impl {
    std::string path;
    int fd;

    explicit impl(const std::string& p) : path(p), fd(-1) {
        // Close-on-exec: a program that spawns children must not leak the
        // device descriptor into them.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // If this throws, the destructor does not run, which is right because there is no
        // descriptor to close.
        if (fd < 0)
            fail("cannot open");
    }
    ~impl() { ::close(fd); }

    [[noreturn]] void fail(const char* word) const {
        // errno is saved first, since building the text may allocate and change it.
        int err = errno;
        std::string text = "vantle::random_device: ";
        text += word;
        text += " random-number pseudo-device ";
        text += path;
        VANTLE_THROW_EXCEPTION(system::system_error(system::error_code(err, system::system_category()), text));
    }
};

random_device::random_device() : pimpl_(new impl("/dev/urandom")) {}

random_device::random_device(const std::string& token) : pimpl_(new impl(token)) {}

random_device::~random_device() {
    delete pimpl_;
}

// A read may return fewer bytes than asked for. After 3 bytes, for instance, the loop asks for the
// last 1 at offset 3.
random_device::result_type random_device::operator()() {
    unsigned char buffer[4];
    std::size_t offset = 0;
    while (offset < sizeof buffer) {
        ::ssize_t n = ::read(pimpl_->fd, buffer + offset, sizeof buffer - offset);
        if (n == -1)
            pimpl_->fail("error while reading");
        if (n == 0) {
            // End of file does not set errno, so a stale value from an earlier call would
            // otherwise be reported as the cause.
            errno = 0;
            pimpl_->fail("EOF while reading");
        }
        offset += static_cast<std::size_t>(n);
    }
    result_type value;
    // Copying the bytes avoids alignment and aliasing trouble; their order does not matter for
    // random bits.
    std::memcpy(&value, buffer, sizeof value);
    return value;
}

double random_device::entropy() const noexcept {
    return 10.0;
}

}  // namespace random
}  // namespace vantle
