// stream<Device>: a std::iostream over a device held in a stream_buffer, so
// a file_descriptor_source reads like a std::istream.
#ifndef VANTLE_IOSTREAMS_STREAM_HPP
#define VANTLE_IOSTREAMS_STREAM_HPP

#include <vantle/iostreams/stream_buffer.hpp>

#include <istream>
#include <type_traits>
#include <utility>

namespace vantle {
namespace iostreams {

// Couples a std::iostream with a buffer that holds its own copy of the device. open hands the
// device to the buffer and then attaches the buffer, after which the inherited read and write
// operations go through it. Before open and after close the iostream has a null buffer, which sets
// badbit, so I/O fails without reaching a device. A second open needs a close first, because the
// buffer refuses one while it holds a device.
template <class Device>
class stream : public std::iostream {
    template <class A0>
    using not_self = typename std::enable_if<!std::is_same<typename std::decay<A0>::type, stream>::value &&
                                                 !std::is_same<typename std::decay<A0>::type, Device>::value,
                                             int>::type;

public:
    using device_type = Device;

    stream() : std::iostream(nullptr) {}
    explicit stream(const Device& d, std::size_t buffer_size = stream_buffer<Device>::default_buffer_size)
        : std::iostream(nullptr) {
        open(d, buffer_size);
    }
    template <class A0, class... A, not_self<A0> = 0>
    explicit stream(A0&& a0, A&&... a) : std::iostream(nullptr) {
        open(std::forward<A0>(a0), std::forward<A>(a)...);
    }
    stream(const stream&) = delete;
    stream& operator=(const stream&) = delete;
    ~stream() override = default;

    void open(const Device& d, std::size_t buffer_size = stream_buffer<Device>::default_buffer_size) {
        buf_.open(d, buffer_size);
        this->rdbuf(&buf_);  // also clears the state
    }
    template <class A0, class... A, not_self<A0> = 0>
    void open(A0&& a0, A&&... a) {
        open(Device(std::forward<A0>(a0), std::forward<A>(a)...));
    }

    bool is_open() const { return buf_.is_open(); }
    // Writes what is buffered and closes the device.
    void close() {
        // Detached first, so even when the buffer's close throws after a failed write, the stream
        // no longer points at it.
        this->rdbuf(nullptr);
        buf_.close();
    }

    Device& operator*() { return *buf_; }
    const Device& operator*() const { return *buf_; }
    Device* operator->() { return buf_.operator->(); }
    const Device* operator->() const { return buf_.operator->(); }
    stream_buffer<Device>* rdbuf() const { return const_cast<stream_buffer<Device>*>(&buf_); }

private:
    using std::iostream::rdbuf;

    // Built after the std::iostream base, which is why the constructors start with a null buffer
    // and attach this one in open.
    stream_buffer<Device> buf_;
};

}  // namespace iostreams
}  // namespace vantle

#endif
