// filtering_istream / filtering_ostream: standard streams over a chain of
// filters ending in a device, a standard stream or a stream buffer.
//
//   filtering_istream in;
//   in.push(gzip_decompressor());
//   in.push(file_descriptor_source("data.gz"));
#ifndef VANTLE_IOSTREAMS_FILTERING_STREAM_HPP
#define VANTLE_IOSTREAMS_FILTERING_STREAM_HPP

#include <vantle/exception/wrapexcept.hpp>
#include <vantle/iostreams/detail/failure.hpp>
#include <vantle/iostreams/detail/traits.hpp>
#include <vantle/iostreams/stream_buffer.hpp>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <ios>
#include <istream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace vantle {
namespace iostreams {

constexpr std::size_t default_filter_buffer_size = 64 * 1024;

namespace detail {

[[noreturn]] inline void throw_no_progress() {
    VANTLE_THROW_EXCEPTION(failure("filter made no progress"));
}

// One element of a chain: a stream buffer, plus how to finish it.
class chain_link {
public:
    virtual ~chain_link() = default;
    virtual std::streambuf* buf() = 0;
    virtual void set_next(std::streambuf*) {}
    // Output: pushes out everything still held. Devices are closed.
    virtual void close() = 0;
    virtual void* component(const std::type_info& type) = 0;
};

// Reads from the next buffer and hands the filter's output to the reader.
template <class Filter>
class input_filter_link final : public chain_link, private std::streambuf {
public:
    // A zero size would leave the filter no room to make progress.
    input_filter_link(const Filter& f, std::size_t size)
        : filter_(f), in_(std::max<std::size_t>(size, 1)), out_(std::max<std::size_t>(size, 1)) {}

    std::streambuf* buf() override { return this; }
    void set_next(std::streambuf* next) override { next_ = next; }
    void close() override {
        if constexpr (has_close<Filter>::value)
            filter_.close();
        src_ = src_end_ = nullptr;
        eof_ = done_ = false;
        setg(nullptr, nullptr, nullptr);
    }
    void* component(const std::type_info& t) override { return t == typeid(Filter) ? &filter_ : nullptr; }

private:
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        char* const begin = out_.data();
        char* const dest = fill(begin, begin + out_.size());
        setg(begin, begin, dest);
        return dest == begin ? traits_type::eof() : traits_type::to_int_type(*begin);
    }

    // Large reads are filtered straight into the reader's buffer, saving a
    // copy of everything through this one.
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        std::streamsize done = 0;
        while (done < n) {
            std::streamsize avail = egptr() - gptr();
            if (avail == 0 && n - done >= static_cast<std::streamsize>(out_.size())) {
                char* const end = fill(s + done, s + n);
                if (end == s + done)
                    break;
                done = end - s;
                continue;
            }
            if (avail == 0) {
                if (traits_type::eq_int_type(underflow(), traits_type::eof()))
                    break;
                avail = egptr() - gptr();
            }
            const std::streamsize take = std::min(avail, n - done);
            traits_type::copy(s + done, gptr(), static_cast<std::size_t>(take));
            gbump(static_cast<int>(take));
            done += take;
        }
        return done;
    }

    // Runs the filter until it gives some output into [begin, end) or ends;
    // returns the end of what it gave.
    char* fill(char* const begin, char* const end) {
        char* dest = begin;
        while (!done_ && dest == begin) {
            if (src_ == src_end_ && !eof_)
                refill();
            const char* s = src_;
            char* d = dest;
            bool more = filter_.filter(s, src_end_, d, end, eof_);
            const bool progress = s != src_ || d != dest;
            src_ = s;
            dest = d;
            if (!more)
                done_ = true;
            else if (!progress && (eof_ || src_ != src_end_))
                throw_no_progress();
        }
        return dest;
    }

    // One read of the next buffer: whatever it holds, or one refill of it.
    void refill() {
        std::streamsize n = 0;
        if (next_) {
            std::streamsize avail = next_->in_avail();
            if (avail == 0 && !traits_type::eq_int_type(next_->sgetc(), traits_type::eof()))
                avail = next_->in_avail();
            if (avail <= 0)
                avail = static_cast<std::streamsize>(in_.size());
            n = next_->sgetn(in_.data(), std::min<std::streamsize>(avail, static_cast<std::streamsize>(in_.size())));
        }
        src_ = in_.data();
        src_end_ = src_ + (n > 0 ? n : 0);
        if (n <= 0)
            eof_ = true;
    }

    Filter filter_;
    std::streambuf* next_ = nullptr;
    std::vector<char> in_;
    std::vector<char> out_;
    const char* src_ = nullptr;
    const char* src_end_ = nullptr;
    bool eof_ = false;
    bool done_ = false;
};

// Takes the writer's bytes, filters them and writes the output to the next
// buffer.
template <class Filter>
class output_filter_link final : public chain_link, private std::streambuf {
public:
    output_filter_link(const Filter& f, std::size_t size)
        : filter_(f), in_(std::max<std::size_t>(size, 1)), out_(std::max<std::size_t>(size, 1)) {
        setp(in_.data(), in_.data() + in_.size());
    }

    std::streambuf* buf() override { return this; }
    void set_next(std::streambuf* next) override { next_ = next; }
    void close() override {
        struct restart {
            output_filter_link* self;
            ~restart() {
                if constexpr (has_close<Filter>::value)
                    self->filter_.close();
                self->done_ = false;
                self->setp(self->in_.data(), self->in_.data() + self->in_.size());
            }
        } r{this};
        run(true);
        if (next_)
            next_->pubsync();
    }
    void* component(const std::type_info& t) override { return t == typeid(Filter) ? &filter_ : nullptr; }

private:
    int_type overflow(int_type c) override {
        run(false);
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override {
        run(false);
        return next_ ? next_->pubsync() : 0;
    }

    // Large writes go to the filter straight from the writer's buffer, after
    // what is buffered, saving a copy of everything into this one.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (n < static_cast<std::streamsize>(in_.size()))
            return std::streambuf::xsputn(s, n);
        run(false);
        run(s, s + n, false);
        return n;
    }

    // Feeds the buffered bytes to the filter; with flush, until it is done.
    void run(bool flush) { run(pbase(), pptr(), flush); }

    void run(const char* s, const char* const s_end, bool flush) {
        char* const begin = out_.data();
        char* const end = begin + out_.size();
        while (!done_) {
            char* d = begin;
            const char* s0 = s;
            bool more = filter_.filter(s, s_end, d, end, flush);
            write(begin, d - begin);
            if (!more) {
                done_ = true;
                break;
            }
            if (s == s0 && d == begin && (flush || s != s_end))
                throw_no_progress();
            if (!flush && s == s_end && d != end)
                break;  // all taken, nothing more to give yet
        }
        setp(in_.data(), in_.data() + in_.size());
    }

    void write(const char* p, std::streamsize n) {
        if (n > 0 && (!next_ || next_->sputn(p, n) != n))
            VANTLE_THROW_EXCEPTION(failure("failed writing"));
    }

    Filter filter_;
    std::streambuf* next_ = nullptr;
    std::vector<char> in_;
    std::vector<char> out_;
    bool done_ = false;
};

template <class Device>
class device_link final : public chain_link {
public:
    device_link(const Device& d, std::size_t size) : buf_(d, size) {}
    std::streambuf* buf() override { return &buf_; }
    void close() override { buf_.close(); }
    void* component(const std::type_info& t) override { return t == typeid(Device) ? &*buf_ : nullptr; }

private:
    stream_buffer<Device> buf_;
};

// A caller's stream buffer: flushed at the end, never closed.
class external_link final : public chain_link {
public:
    explicit external_link(std::streambuf* sb) : sb_(sb) {}
    std::streambuf* buf() override { return sb_; }
    void close() override {
        if (sb_)
            sb_->pubsync();
    }
    void* component(const std::type_info&) override { return nullptr; }

private:
    std::streambuf* sb_;
};

// The links of a filtering stream, first to last.
class chain {
public:
    chain() = default;
    chain(const chain&) = delete;
    chain& operator=(const chain&) = delete;

    bool is_complete() const noexcept { return complete_; }
    bool empty() const noexcept { return links_.empty(); }
    std::size_t size() const noexcept { return links_.size(); }

    // Returns the first buffer once the chain ends in a device.
    std::streambuf* push(std::unique_ptr<chain_link> link, bool last) {
        if (complete_)
            VANTLE_THROW_EXCEPTION(std::logic_error("chain complete"));
        links_.push_back(std::move(link));
        if (!last)
            return nullptr;
        for (std::size_t i = 0; i + 1 < links_.size(); ++i)
            links_[i]->set_next(links_[i + 1]->buf());
        complete_ = true;
        return links_.front()->buf();
    }

    void close() {
        if (!complete_)
            return;
        // Every link is finished even if an earlier one fails; the first
        // failure is reported.
        std::exception_ptr first;
        for (auto& l : links_) {
            try {
                l->close();
            } catch (...) {
                if (!first)
                    first = std::current_exception();
            }
        }
        if (first)
            std::rethrow_exception(first);
    }

    void reset() {
        struct clear_links {
            chain* self;
            ~clear_links() {
                self->links_.clear();
                self->complete_ = false;
            }
        } c{this};
        close();
    }

    void* component(std::size_t n, const std::type_info& t) const {
        return n < links_.size() ? links_[n]->component(t) : nullptr;
    }

private:
    std::vector<std::unique_ptr<chain_link>> links_;
    bool complete_ = false;
};

template <class T>
using enable_if_input_component =
    typename std::enable_if<!is_std_io<T>::value && (is_filter<T>::value || has_read<T>::value), int>::type;
template <class T>
using enable_if_output_component =
    typename std::enable_if<!is_std_io<T>::value && (is_filter<T>::value || has_write<T>::value), int>::type;

// The two filtering streams differ only in their standard stream, the link
// that wraps a filter and which components they accept.
template <class Std, template <class> class FilterLink, template <class> class EnableIfComponent>
class filtering_stream : public Std {
public:
    filtering_stream() : Std(nullptr) {}
    template <class T, EnableIfComponent<T> = 0>
    explicit filtering_stream(const T& t, std::size_t buffer_size = default_filter_buffer_size) : Std(nullptr) {
        push(t, buffer_size);
    }
    explicit filtering_stream(Std& s) : Std(nullptr) { push(s); }
    filtering_stream(const filtering_stream&) = delete;
    filtering_stream& operator=(const filtering_stream&) = delete;
    // An output chain's filters write their trailers here and the device closes.
    ~filtering_stream() override {
        try {
            chain_.reset();
        } catch (...) {
        }
    }

    // A filter, or a device that ends the chain.
    template <class T, EnableIfComponent<T> = 0>
    void push(const T& t, std::size_t buffer_size = default_filter_buffer_size) {
        if constexpr (is_filter<T>::value)
            add(std::make_unique<FilterLink<T>>(t, buffer_size), false);
        else
            add(std::make_unique<device_link<T>>(t, buffer_size), true);
    }
    // Ends the chain at a caller's stream, which must outlive the chain.
    void push(Std& s) { push(s.rdbuf()); }
    void push(std::streambuf* sb) { add(std::make_unique<external_link>(sb), true); }

    bool is_complete() const noexcept { return chain_.is_complete(); }
    bool empty() const noexcept { return chain_.empty(); }
    std::size_t size() const noexcept { return chain_.size(); }
    // Finishes the filters, closes the device and empties the chain; a
    // failure is raised here, where the destructor would have to hide it.
    // The stream is detached afterwards either way, as a new one is.
    void reset() {
        struct detach {
            filtering_stream* self;
            ~detach() { self->detach(); }
        } d{this};
        chain_.reset();
    }
    // The n-th filter or device when it is a T, else null.
    template <class T>
    T* component(std::size_t n) const {
        return static_cast<T*>(chain_.component(n, typeid(T)));
    }

private:
    // Without a buffer the stream is bad. With badbit among its exceptions
    // that raises "basic_ios::clear", which tells of the detachment asked
    // for, not of a failure: the state is set all the same.
    void detach() noexcept {
        try {
            this->rdbuf(nullptr);
        } catch (const std::ios_base::failure&) {
        }
    }

    void add(std::unique_ptr<chain_link> link, bool last) {
        if (std::streambuf* first = chain_.push(std::move(link), last))
            this->rdbuf(first);
    }

    chain chain_;
};

}  // namespace detail

class filtering_istream
    : public detail::filtering_stream<std::istream, detail::input_filter_link, detail::enable_if_input_component> {
public:
    using filtering_stream::filtering_stream;
};

class filtering_ostream
    : public detail::filtering_stream<std::ostream, detail::output_filter_link, detail::enable_if_output_component> {
public:
    using filtering_stream::filtering_stream;
};

}  // namespace iostreams
}  // namespace vantle

#endif
