// stream_buffer<Device>: a std::streambuf over a device, so a device can back
// a std::istream or std::ostream.
#ifndef VANTLE_IOSTREAMS_STREAM_BUFFER_HPP
#define VANTLE_IOSTREAMS_STREAM_BUFFER_HPP

#include <vantle/exception/wrapexcept.hpp>
#include <vantle/iostreams/detail/failure.hpp>
#include <vantle/iostreams/detail/traits.hpp>
#include <vantle/iostreams/positioning.hpp>

#include <algorithm>
#include <cstring>
#include <exception>
#include <ios>
#include <memory>
#include <optional>
#include <stdexcept>
#include <streambuf>
#include <type_traits>
#include <utility>

namespace vantle {
namespace iostreams {

// Moves bytes between a device and two arrays that are allocated on first use, one for reading and
// one for writing. Each direction settles the other first: pending output is written before the
// device is read, and before a write a seekable device is stepped back over unread input. Null put
// pointers mean that no writing is under way, which sends the next buffered write through
// overflow. Reads, writes and seeks that the device lacks are compiled out and report end of file
// or failure. A buffer that holds a device must be closed before it is opened again.
template <class Device>
class stream_buffer : public std::streambuf {
    // Keeps the forwarding overloads from taking a Device or another stream_buffer; a non-const
    // Device lvalue would otherwise match them better than const Device&.
    template <class A0>
    using not_self = typename std::enable_if<!std::is_same<typename std::decay<A0>::type, stream_buffer>::value &&
                                                 !std::is_same<typename std::decay<A0>::type, Device>::value,
                                             int>::type;

public:
    using device_type = Device;
    static constexpr std::size_t default_buffer_size = 64 * 1024;

    stream_buffer() = default;
    explicit stream_buffer(const Device& d, std::size_t buffer_size = default_buffer_size) { open(d, buffer_size); }
    template <class A0, class... A, not_self<A0> = 0>
    explicit stream_buffer(A0&& a0, A&&... a) {
        open(Device(std::forward<A0>(a0), std::forward<A>(a)...));
    }
    stream_buffer(const stream_buffer&) = delete;
    stream_buffer& operator=(const stream_buffer&) = delete;
    ~stream_buffer() override {
        // A destructor must not throw, so an error from the last write is lost here; calling close
        // beforehand reports it.
        try {
            close();
        } catch (...) {
        }
    }

    void open(const Device& d, std::size_t buffer_size = default_buffer_size) {
        if (dev_)
            VANTLE_THROW_EXCEPTION(std::logic_error("already open"));
        dev_.emplace(d);
        // At least one byte, because overflow stores a character straight after setting up the put
        // area.
        buffer_size_ = std::max<std::size_t>(buffer_size, 1);
        setg(nullptr, nullptr, nullptr);
        setp(nullptr, nullptr);
    }
    template <class A0, class... A, not_self<A0> = 0>
    void open(A0&& a0, A&&... a) {
        open(Device(std::forward<A0>(a0), std::forward<A>(a)...));
    }

    bool is_open() const {
        // A device that can tell is asked, so this may be false while the buffer still holds the
        // device and open still throws.
        if constexpr (detail::has_is_open<Device>::value)
            return dev_ && dev_->is_open();
        else
            return dev_.has_value();
    }

    // Writes what is buffered, closes the device and forgets it.
    void close() {
        if (!dev_)
            return;
        // Runs on the rethrow below as well, so the buffer can be opened again after a failed
        // close.
        struct forget {
            stream_buffer* self;
            ~forget() {
                self->dev_.reset();
                self->setg(nullptr, nullptr, nullptr);
                self->setp(nullptr, nullptr);
            }
        } f{this};
        // The device is closed even when the last write fails.
        std::exception_ptr error;
        try {
            flush_output();
        } catch (...) {
            error = std::current_exception();
        }
        if constexpr (detail::has_close<Device>::value) {
            try {
                dev_->close();
            } catch (...) {
                // The first error wins: a failed write is reported even if closing fails too.
                if (!error)
                    error = std::current_exception();
            }
        }
        if (error)
            std::rethrow_exception(error);
    }

    // Needs a device: before open and after close the optional is empty.
    Device& operator*() { return *dev_; }
    const Device& operator*() const { return *dev_; }
    Device* operator->() { return &*dev_; }
    const Device* operator->() const { return &*dev_; }

protected:
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if constexpr (detail::has_read<Device>::value) {
            if (!dev_)
                return traits_type::eof();
            // Output goes out before the read, and the put pointers become null so that the next
            // write deals with the read-ahead.
            end_writing();
            char* b = get_buffer();
            std::streamsize n = dev_->read(b, static_cast<std::streamsize>(buffer_size_));
            // A count of zero or less leaves an empty get area. The end is not remembered, so a
            // later call asks the device again.
            setg(b, b, b + (n > 0 ? n : 0));
            return n > 0 ? traits_type::to_int_type(*b) : traits_type::eof();
        } else {
            return traits_type::eof();
        }
    }

    std::streamsize xsgetn(char* s, std::streamsize n) override {
        std::streamsize done = 0;
        while (done < n) {
            std::streamsize avail = egptr() - gptr();
            if (avail > 0) {
                std::streamsize k = std::min(avail, n - done);
                std::memcpy(s + done, gptr(), static_cast<std::size_t>(k));
                gbump(static_cast<int>(k));
                done += k;
                continue;
            }
            if constexpr (detail::has_read<Device>::value) {
                // Large requests skip the buffer.
                if (dev_ && n - done >= static_cast<std::streamsize>(buffer_size_)) {
                    // Reached only with the get area used up, so the byte order is kept. With a
                    // 65536-byte buffer and 1000 bytes in it, a request for 100000 copies the 1000
                    // and asks the device for 99000 directly.
                    end_writing();
                    std::streamsize r = dev_->read(s + done, n - done);
                    if (r <= 0)
                        break;
                    done += r;
                    continue;
                }
            }
            // underflow refills without consuming, so the next turn copies from the get area; at
            // end of file the count so far is returned.
            if (traits_type::eq_int_type(underflow(), traits_type::eof()))
                break;
        }
        return done;
    }

    int_type overflow(int_type c) override {
        if constexpr (detail::has_write<Device>::value) {
            if (!dev_)
                return traits_type::eof();
            // No put area means nothing was written since open or since the device was last read,
            // so unread input may have to be stepped back over.
            if (!pbase()) {
                drop_read_ahead();
                char* b = put_buffer();
                setp(b, b + buffer_size_);
            } else if (pptr() == epptr()) {
                flush_output();
            }
            // An end-of-file argument only makes room; not_eof then turns it into a value that
            // means success.
            if (!traits_type::eq_int_type(c, traits_type::eof())) {
                *pptr() = traits_type::to_char_type(c);
                pbump(1);
            }
            return traits_type::not_eof(c);
        } else {
            (void)c;
            return traits_type::eof();
        }
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if constexpr (detail::has_write<Device>::value) {
            if (!dev_)
                return 0;
            if (n < static_cast<std::streamsize>(buffer_size_))
                return std::streambuf::xsputn(s, n);
            // A large block skips the buffer, so bytes already waiting go out ahead of it. Without
            // a put area there may be unread input instead.
            if (pbase())
                flush_output();
            else
                drop_read_ahead();
            write_all(s, n);
            return n;
        } else {
            (void)s;
            (void)n;
            return 0;
        }
    }

    int sync() override {
        // A failed write leaves as an exception, so the result is zero whenever this returns.
        flush_output();
        return 0;
    }

    pos_type seekoff(off_type off, std::ios_base::seekdir way, std::ios_base::openmode) override {
        if constexpr (detail::has_seek<Device>::value) {
            if (!dev_)
                return pos_type(off_type(-1));
            // Pending bytes belong at the old position and are written before the device moves.
            flush_output();
            stream_offset o = off;
            // With 100 bytes read and 40 of them consumed, the device stands 60 past the caller,
            // so a move of +10 becomes -50.
            if (way == std::ios_base::cur)
                o -= egptr() - gptr();  // the device is ahead by what is buffered
            // The read-ahead is dropped only once the device has moved: after a
            // failed seek (a pipe) it is still the next data to read.
            const pos_type pos(off_type(dev_->seek(o, way)));
            setg(nullptr, nullptr, nullptr);
            return pos;
        } else {
            (void)off;
            (void)way;
            return pos_type(off_type(-1));
        }
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

private:
    char* get_buffer() {
        if (!in_)
            in_.reset(new char[buffer_size_]);
        return in_.get();
    }
    char* put_buffer() {
        if (!out_)
            out_.reset(new char[buffer_size_]);
        return out_.get();
    }

    void write_all(const char* s, std::streamsize n) {
        if constexpr (detail::has_write<Device>::value) {
            while (n > 0) {
                // The device may take only part of the data, and the loop goes on with the rest.
                // Zero or less counts as failure, which keeps it from spinning.
                std::streamsize w = dev_->write(s, n);
                if (w <= 0)
                    VANTLE_THROW_EXCEPTION(detail::failure("failed writing"));
                s += w;
                n -= w;
            }
        }
    }

    void flush_output() {
        if (!pbase() || pptr() == pbase())
            return;
        // Counted before setp moves pptr back; the bytes stay in the array, where write_all still
        // finds them at pbase().
        std::streamsize n = pptr() - pbase();
        setp(pbase(), epptr());  // emptied even if the write fails, so close does not retry forever
        write_all(pbase(), n);
    }

    // Reading after writing: what was written goes out first, and the next
    // write starts over through overflow.
    void end_writing() {
        flush_output();
        setp(nullptr, nullptr);
    }

    // Before writing into a seekable device, step back over what was read
    // ahead so the bytes land where the caller's position is. A device that
    // cannot seek (a socket, pipe or terminal) reads and writes two separate
    // streams: what was read ahead stays to be read.
    void drop_read_ahead() {
        if (gptr() == egptr())
            return;
        if constexpr (detail::has_seek<Device>::value) {
            try {
                dev_->seek(-(egptr() - gptr()), std::ios_base::cur);
            } catch (const std::ios_base::failure&) {
                return;
            }
            setg(nullptr, nullptr, nullptr);
        }
    }

    // Empty while closed, when the get and put pointers are null too.
    std::optional<Device> dev_;
    std::size_t buffer_size_ = default_buffer_size;
    std::unique_ptr<char[]> in_;
    std::unique_ptr<char[]> out_;
};

}  // namespace iostreams
}  // namespace vantle

#endif
