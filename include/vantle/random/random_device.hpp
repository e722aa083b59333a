// random_device: non-deterministic 32-bit numbers read from an operating-system
// random-number device file; a uniform random bit generator for the standard
// distributions.
#ifndef VANTLE_RANDOM_RANDOM_DEVICE_HPP
#define VANTLE_RANDOM_RANDOM_DEVICE_HPP

#include <vantle/random/config.hpp>

#include <cstdint>
#include <string>

namespace vantle {
namespace random {

class VANTLE_RANDOM_DECL random_device {
public:
    using result_type = std::uint32_t;

    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return UINT32_MAX; }

    // Opens "/dev/urandom", or the named file; throws system_error when the
    // file cannot be opened.
    random_device();
    explicit random_device(const std::string& token);
    // One open device per object: not copied, not moved (a moved-from device
    // would have nothing to read).
    random_device(const random_device&) = delete;
    random_device& operator=(const random_device&) = delete;
    ~random_device();

    // Four bytes of the device in machine byte order; throws system_error on a
    // read error or end of file. A read interrupted by a signal is not
    // retried: it fails with EINTR, and calling again continues afresh.
    result_type operator()();

    double entropy() const noexcept;

private:
    struct impl;
    impl* pimpl_;
};

}  // namespace random
}  // namespace vantle

#endif
