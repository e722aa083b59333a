// File-descriptor devices: opening by path or adopting a descriptor, and
// reading, writing and seeking through the shared descriptor state.
#include <vantle/iostreams/file_descriptor.hpp>

#include "failure.hpp"
#include "posix.hpp"

#include <atomic>
#include <cwchar>
#include <locale>
#include <vector>

namespace vantle {
namespace iostreams {
namespace detail {

// Copies of a device point at one reference-counted state holding a descriptor number and two
// ownership bits, so closing, reopening or seeking through one copy shows in the others. Bit 1
// closes the descriptor on destruction or replacement, bit 2 on an explicit close. Opening by path
// maps the stream mode to system flags and stores the descriptor only once it is ready; reads,
// writes and seeks then pass it to the posix wrappers and turn a returned errno into an exception.
// The source and sink variants check the requested mode first and add their own direction.
struct file_descriptor_impl {
    enum : int { close_on_exit = 1, close_on_close = 2 };

    // Starts at 1 for the device that allocates the state, so constructors that create one do not
    // call acquire.
    std::atomic<long> refs{1};
    // -1 means closed, since 0 is a valid descriptor.
    int handle = -1;
    int flags = 0;

    file_descriptor_impl() = default;
    file_descriptor_impl(const file_descriptor_impl&) = delete;
    file_descriptor_impl& operator=(const file_descriptor_impl&) = delete;
    ~file_descriptor_impl() {
        // A close error is dropped here, because a destructor has no way to report it.
        if (handle != -1 && (flags & close_on_exit))
            posix::close(handle);
    }

    // Drops the current descriptor before a replacement, closing it when the
    // destruction bit asks for it.
    void release_for_replacement() {
        if (handle == -1)
            return;
        int fd = handle;
        bool close_it = (flags & close_on_exit) != 0;
        // The state is emptied before the close, so if the close fails and throws, the destructor
        // does not close the same number again.
        handle = -1;
        flags = 0;
        if (close_it) {
            if (int e = posix::close(fd))
                VANTLE_IOSTREAMS_SYSTEM_FAIL("failed closing file", e);
        }
    }
};

namespace {

void acquire(file_descriptor_impl* p) noexcept {
    // Relaxed order is enough: the caller already holds a reference, so the count cannot reach
    // zero meanwhile.
    p->refs.fetch_add(1, std::memory_order_relaxed);
}

void release(file_descriptor_impl* p) noexcept {
    // fetch_sub returns the count before the drop, so 1 means this was the last owner. The
    // acquire-release order makes the other owners' earlier writes visible before the delete.
    if (p->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete p;
}

// The OS takes narrow names; a wide path goes through the global locale's
// wide/narrow conversion.
std::string narrow_name(const path& p) {
    if (!p.is_wide())
        return p.narrow();
    using facet_type = std::codecvt<wchar_t, char, std::mbstate_t>;
    const facet_type& f = std::use_facet<facet_type>(std::locale());
    const std::wstring& w = p.wide();
    // Room for the longest encoding of each character: 10 wide characters at a max_length of 6
    // give 61 bytes. The extra byte keeps the buffer non-empty for an empty path, and 4 stands in
    // when the facet gives no positive length.
    std::vector<char> out(w.size() * static_cast<std::size_t>(f.max_length() > 0 ? f.max_length() : 4) + 1);
    std::mbstate_t st{};
    const wchar_t* from_next = nullptr;
    char* to_next = nullptr;
    auto r = f.out(st, w.data(), w.data() + w.size(), from_next, out.data(), out.data() + out.size(), to_next);
    // With noconv the facet has written nothing to the buffer, so the characters are narrowed one
    // by one instead.
    if (r == facet_type::noconv)
        return std::string(w.begin(), w.end());
    // A conversion that stops early counts as a failure too, so a shortened name never reaches the
    // system.
    if (r != facet_type::ok || from_next != w.data() + w.size())
        VANTLE_IOSTREAMS_SYSTEM_FAIL("failed opening file", EILSEQ);
    return std::string(out.data(), to_next);
}

}  // namespace
}  // namespace detail

using detail::file_descriptor_impl;

file_descriptor::file_descriptor() : pimpl_(new file_descriptor_impl) {}

// Delegating to the default constructor completes the object first, so if open throws, the
// destructor still runs and frees the state.
file_descriptor::file_descriptor(handle_type fd, file_descriptor_flags flags) : file_descriptor() {
    open(fd, flags);
}

file_descriptor::file_descriptor(const std::string& path, std::ios_base::openmode mode) : file_descriptor() {
    open(detail::path(path), mode);
}

file_descriptor::file_descriptor(const char* path, std::ios_base::openmode mode) : file_descriptor() {
    open(detail::path(path), mode);
}

file_descriptor::file_descriptor(const detail::path& path, std::ios_base::openmode mode) : file_descriptor() {
    open(path, mode);
}

file_descriptor::file_descriptor(const file_descriptor& other) : pimpl_(other.pimpl_) {
    detail::acquire(pimpl_);
}

file_descriptor& file_descriptor::operator=(const file_descriptor& other) {
    // The new state is acquired before the old one is released. In a self-assignment with a count
    // of 1, the reverse order would delete the state and then keep using it.
    detail::acquire(other.pimpl_);
    detail::release(pimpl_);
    pimpl_ = other.pimpl_;
    return *this;
}

file_descriptor::~file_descriptor() {
    detail::release(pimpl_);
}

// Detaches this device from its copies and leaves it closed. The allocation comes first, so if it
// throws, the device keeps its old state.
void file_descriptor::init() {
    file_descriptor_impl* fresh = new file_descriptor_impl;
    detail::release(pimpl_);
    pimpl_ = fresh;
}

void file_descriptor::open(handle_type fd, file_descriptor_flags flags) {
    file_descriptor_impl& impl = *pimpl_;
    // Adopting the descriptor already held only changes who closes it.
    if (impl.handle != -1 && impl.handle == fd) {
        impl.flags = static_cast<int>(flags);
        return;
    }
    int old = impl.handle;
    bool close_old = old != -1 && (impl.flags & file_descriptor_impl::close_on_exit);
    // The new descriptor is stored before the old one is closed, so a failed close is reported
    // while the device already holds the new one.
    impl.handle = fd;
    impl.flags = static_cast<int>(flags);
    if (close_old) {
        if (int e = detail::posix::close(old))
            VANTLE_IOSTREAMS_SYSTEM_FAIL("failed closing file", e);
    }
}

void file_descriptor::open(const std::string& path, std::ios_base::openmode mode) {
    open(detail::path(path), mode);
}

void file_descriptor::open(const char* path, std::ios_base::openmode mode) {
    open(detail::path(path), mode);
}

void file_descriptor::open(const detail::path& path, std::ios_base::openmode mode, std::ios_base::openmode base_mode) {
    using std::ios_base;
    const ios_base::openmode m = mode | base_mode;
    file_descriptor_impl& impl = *pimpl_;
    // The old descriptor goes first, so a later failure, even a rejected mode, leaves the device
    // closed. If closing the old one fails, the new file is not opened.
    impl.release_for_replacement();

    const bool in = (m & ios_base::in) != 0, out = (m & ios_base::out) != 0, app = (m & ios_base::app) != 0,
               trunc = (m & ios_base::trunc) != 0;
    // At least one of in, out and app is required, and trunc needs out without app. So in|trunc is
    // refused, as is binary on its own.
    if (!(in || out || app) || (trunc && (!out || app)))
        VANTLE_IOSTREAMS_FAIL("bad open mode");

    // The order of the tests matters: in|out|app must match the append case and in|out|trunc the
    // truncating case before plain in|out, which does not create a missing file. Plain out falls
    // to the last branch and truncates.
    int oflags;
    if (in && app)
        oflags = O_RDWR | O_CREAT | O_APPEND;
    else if (in && trunc)
        oflags = O_RDWR | O_CREAT | O_TRUNC;
    else if (in && out)
        oflags = O_RDWR;
    else if (in)
        oflags = O_RDONLY;
    else if (app)
        oflags = O_WRONLY | O_CREAT | O_APPEND;
    else
        oflags = O_WRONLY | O_CREAT | O_TRUNC;

    const std::string name = detail::narrow_name(path);
    auto fd = detail::posix::open(name.c_str(), oflags, 0666);
    if (fd.failed())
        VANTLE_IOSTREAMS_SYSTEM_FAIL("failed opening file", fd.error);
    // ate moves the position once, whereas O_APPEND moves it before every write. The descriptor is
    // not in the shared state yet, so a failed seek must close it here; the seek's errno is
    // already saved in pos.
    if (m & ios_base::ate) {
        auto pos = detail::posix::lseek(fd.value, 0, SEEK_END);
        if (pos.failed()) {
            detail::posix::close(fd.value);
            VANTLE_IOSTREAMS_SYSTEM_FAIL("failed opening file", pos.error);
        }
    }
    impl.handle = fd.value;
    impl.flags = file_descriptor_impl::close_on_exit | file_descriptor_impl::close_on_close;
}

bool file_descriptor::is_open() const {
    return pimpl_->handle != -1;
}

file_descriptor::handle_type file_descriptor::handle() const {
    return pimpl_->handle;
}

void file_descriptor::close() {
    file_descriptor_impl& impl = *pimpl_;
    // Closing a closed device does nothing, so repeated calls are harmless.
    if (impl.handle == -1)
        return;
    int fd = impl.handle;
    // Only the close bit counts here. With flags of 1 the descriptor is let go but stays open, and
    // the destructor no longer sees it.
    bool close_it = (impl.flags & file_descriptor_impl::close_on_close) != 0;
    impl.handle = -1;
    impl.flags = 0;
    if (close_it) {
        if (int e = detail::posix::close(fd))
            VANTLE_IOSTREAMS_SYSTEM_FAIL("failed closing file", e);
    }
}

std::streamsize file_descriptor::read(char_type* s, std::streamsize n) {
    // Answered before the system call, so an empty request gives 0 and is not confused with the
    // end of the file.
    if (n <= 0)
        return 0;
    auto r = detail::posix::read(pimpl_->handle, s, static_cast<std::size_t>(n));
    if (r.failed())
        VANTLE_IOSTREAMS_SYSTEM_FAIL("failed reading", r.error);
    // The system reports the end of the file as 0, which becomes -1 here. With a 5-byte file and a
    // 16-byte buffer, the first call returns 5 and the next -1.
    return r.value == 0 ? -1 : static_cast<std::streamsize>(r.value);
}

std::streamsize file_descriptor::write(const char_type* s, std::streamsize n) {
    if (n <= 0)
        return 0;
    // write_all loops until everything is out, so the result is n or an exception. After a failure
    // some bytes may already be written, and that count is not passed on.
    auto r = detail::posix::write_all(pimpl_->handle, s, static_cast<std::size_t>(n));
    if (r.failed())
        VANTLE_IOSTREAMS_SYSTEM_FAIL("failed writing", r.error);
    return n;
}

std::streampos file_descriptor::seek(stream_offset off, std::ios_base::seekdir way) {
    static_assert(sizeof(off_t) >= sizeof(stream_offset), "file offsets are 64-bit on this platform");
    int whence = way == std::ios_base::beg ? SEEK_SET : way == std::ios_base::cur ? SEEK_CUR : SEEK_END;
    auto r = detail::posix::lseek(pimpl_->handle, static_cast<off_t>(off), whence);
    if (r.failed())
        VANTLE_IOSTREAMS_SYSTEM_FAIL("failed seeking", r.error);
    // Returns the new absolute position, so seek(0, cur) reads the position without moving it.
    return std::streampos(static_cast<std::streamoff>(r.value));
}

// Source and sink: check the direction, then open through the shared code.

file_descriptor_source::file_descriptor_source(handle_type fd, file_descriptor_flags flags) {
    open(fd, flags);
}
file_descriptor_source::file_descriptor_source(const std::string& path, std::ios_base::openmode mode) {
    open(detail::path(path), mode);
}
file_descriptor_source::file_descriptor_source(const char* path, std::ios_base::openmode mode) {
    open(detail::path(path), mode);
}
file_descriptor_source::file_descriptor_source(const detail::path& path, std::ios_base::openmode mode) {
    open(path, mode);
}
file_descriptor_source::file_descriptor_source(const file_descriptor_source& other) = default;

// The descriptor's own access mode is not examined; a write-only one is accepted and fails at the
// first read.
void file_descriptor_source::open(handle_type fd, file_descriptor_flags flags) {
    file_descriptor::open(fd, flags);
}
void file_descriptor_source::open(const std::string& path, std::ios_base::openmode mode) {
    open(detail::path(path), mode);
}
void file_descriptor_source::open(const char* path, std::ios_base::openmode mode) {
    open(detail::path(path), mode);
}
void file_descriptor_source::open(const detail::path& path, std::ios_base::openmode mode) {
    // Checked before the base open, so a refused mode leaves the currently held descriptor
    // untouched.
    if (mode & (std::ios_base::out | std::ios_base::trunc))
        VANTLE_IOSTREAMS_FAIL("invalid mode");
    file_descriptor::open(path, mode, std::ios_base::in);
}

file_descriptor_sink::file_descriptor_sink(handle_type fd, file_descriptor_flags flags) {
    open(fd, flags);
}
file_descriptor_sink::file_descriptor_sink(const std::string& path, std::ios_base::openmode mode) {
    open(detail::path(path), mode);
}
file_descriptor_sink::file_descriptor_sink(const char* path, std::ios_base::openmode mode) {
    open(detail::path(path), mode);
}
file_descriptor_sink::file_descriptor_sink(const detail::path& path, std::ios_base::openmode mode) {
    open(path, mode);
}
file_descriptor_sink::file_descriptor_sink(const file_descriptor_sink& other) = default;

void file_descriptor_sink::open(handle_type fd, file_descriptor_flags flags) {
    file_descriptor::open(fd, flags);
}
void file_descriptor_sink::open(const std::string& path, std::ios_base::openmode mode) {
    open(detail::path(path), mode);
}
void file_descriptor_sink::open(const char* path, std::ios_base::openmode mode) {
    open(detail::path(path), mode);
}
void file_descriptor_sink::open(const detail::path& path, std::ios_base::openmode mode) {
    if (mode & std::ios_base::in)
        VANTLE_IOSTREAMS_FAIL("invalid mode");
    // Adding out settles the rest of the mode: app alone becomes out|app and appends, while an
    // empty mode becomes out and truncates.
    file_descriptor::open(path, mode, std::ios_base::out);
}

}  // namespace iostreams
}  // namespace vantle
