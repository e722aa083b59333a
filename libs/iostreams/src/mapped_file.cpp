// Memory-mapped files: parameter checks, opening and mapping with the hint
// retry, closing, and resizing a read-write mapping.
#include <vantle/iostreams/mapped_file.hpp>

#include "failure.hpp"
#include "posix.hpp"

#include <atomic>

namespace vantle {
namespace iostreams {
namespace detail {

// A mapping lives in one reference-counted state that copies share, so a close or resize through
// one copy changes what the others see. Opening settles the parameters, opens the file, works out
// the length and maps it; each step relies on fields set by the one before. The descriptor stays
// open beside the mapping because a resize needs it to change the file's length and map again.
// Failures after the parameter checks release what was acquired and set an error flag.
struct mapped_file_impl {
    std::atomic<long> refs{1};
    mapped_file_params params;
    char* data = nullptr;
    std::uint64_t size = 0;
    int handle = -1;  // 0 is a valid descriptor
    // Separate from being open: set when opening, mapping, resizing or closing fails in a system
    // call, and cleared by the next successful open.
    bool error = false;

    mapped_file_impl() = default;
    mapped_file_impl(const mapped_file_impl&) = delete;
    mapped_file_impl& operator=(const mapped_file_impl&) = delete;
    ~mapped_file_impl() {
        // close can throw, and an exception leaving a destructor would end the program.
        try {
            close();
        } catch (...) {
        }
    }

    static void acquire(mapped_file_impl* p) noexcept { p->refs.fetch_add(1, std::memory_order_relaxed); }
    static void release(mapped_file_impl* p) noexcept {
        if (p->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete p;
    }

    // Only resets the fields. Callers must have unmapped and closed first, or the mapping and the
    // descriptor would be lost.
    void clear(bool failed) {
        params = mapped_file_params();
        data = nullptr;
        size = 0;
        handle = -1;
        error = failed;
    }

    // Releases everything after a failure and raises msg with errno err.
    [[noreturn]] void cleanup_and_throw(const char* msg, int err) {
        // The unmapping needs size, so it comes before clear. err was passed in by value, so these
        // calls cannot overwrite the error being reported.
        if (data)
            posix::munmap(data, static_cast<std::size_t>(size));
        if (handle != -1)
            posix::close(handle);
        clear(true);
        VANTLE_IOSTREAMS_SYSTEM_FAIL(msg, err);
    }

    void open(mapped_file_params p) {
        if (data)
            VANTLE_IOSTREAMS_FAIL("file already open");
        normalize(p);
        open_file(p);
        map_file(p);
        // The parameters are stored only after the mapping succeeds, with the flags as normalized
        // and the hint as it turned out.
        params = p;
        error = false;
    }

    static void normalize(mapped_file_params& p) {
        if (p.mode != std::ios_base::openmode() && p.flags != 0)
            VANTLE_IOSTREAMS_FAIL("at most one of 'mode' and 'flags' may be specified");
        // A mode is translated to flags and then emptied, so later steps look at flags alone.
        // in|out gives map_readwrite; in, or nothing at all, gives map_readonly.
        if (p.flags == 0) {
            p.flags = (p.mode & std::ios_base::out) ? map_readwrite : map_readonly;
            p.mode = std::ios_base::openmode();
        } else if (p.flags != map_readonly && p.flags != map_readwrite && p.flags != map_private) {
            VANTLE_IOSTREAMS_FAIL("invalid flags");
        }
        if (p.offset < 0)
            VANTLE_IOSTREAMS_FAIL("invalid offset");
        if (p.new_file_size < 0)
            VANTLE_IOSTREAMS_FAIL("invalid new file size");
    }

    void open_file(mapped_file_params& p) {
        if (p.path.is_wide()) {
            clear(true);
            VANTLE_IOSTREAMS_SYSTEM_FAIL("wide path not supported here", EINVAL);
        }
        const bool readwrite = p.flags == map_readwrite;
        // A new file size counts only for a read-write mapping. It discards any existing content,
        // and the ftruncate below then sets the length, filling it with zeros.
        const bool create = readwrite && p.new_file_size != 0;
        int oflags = readwrite ? O_RDWR : O_RDONLY;
        if (create)
            oflags |= O_CREAT | O_TRUNC;
        auto fd = posix::open(p.path.c_str(), oflags, 0700);
        if (fd.failed())
            cleanup_and_throw("failed opening file", fd.error);
        handle = fd.value;
        if (create) {
            if (int e = posix::ftruncate(handle, static_cast<off_t>(p.new_file_size)))
                cleanup_and_throw("failed setting file size", e);
        }
        // An explicit length becomes the mapping's size directly; only the default needs the
        // file's size.
        if (p.length != mapped_file_params::max_length) {
            size = p.length;
            return;
        }
        auto fs = posix::file_size(handle);
        if (fs.failed())
            cleanup_and_throw("failed querying file size", fs.error);
        // Map from the offset to the end of the file, never past it.
        if (p.offset != 0 && p.offset >= fs.value)
            cleanup_and_throw("invalid offset", EINVAL);
        // A 10000-byte file mapped from offset 4096 gives a size of 5904.
        size = static_cast<std::uint64_t>(fs.value - p.offset);
    }

    void map_file(mapped_file_params& p) {
        // A private mapping may be written although open_file opened the file read-only, because
        // its changes go to private copies of the pages and not to the file.
        const int prot = p.flags == map_readonly ? PROT_READ : PROT_READ | PROT_WRITE;
        const int share = p.flags == map_private ? MAP_PRIVATE : MAP_SHARED;
        const std::size_t len = static_cast<std::size_t>(size);
        void* hint = const_cast<char*>(p.hint);
        // A hint is honoured exactly or not at all: if the kernel cannot
        // place the mapping there, it is placed wherever it fits.
        auto m = posix::mmap(hint, len, prot, share | (hint ? MAP_FIXED_NOREPLACE : 0), handle,
                             static_cast<off_t>(p.offset));
        if (!m.failed() && hint && m.value != hint) {  // kernels without the flag treat it as a hint
            posix::munmap(m.value, len);
            // Turns a mapping placed elsewhere into the error that newer kernels return, so both
            // cases reach the same retry.
            m = {nullptr, EEXIST};
        }
        if (m.failed() && hint) {
            // The hint is dropped from the parameters as well, so a later resize does not ask for
            // the refused address again.
            p.hint = nullptr;
            m = posix::mmap(nullptr, len, prot, share, handle, static_cast<off_t>(p.offset));
        }
        if (m.failed())
            cleanup_and_throw("failed mapping file", m.error);
        data = static_cast<char*>(m.value);
    }

    void close() {
        if (!data)
            return;
        // The descriptor is closed even if the unmapping fails, and the first error is the one
        // reported.
        int e = posix::munmap(data, static_cast<std::size_t>(size));
        int e2 = handle != -1 ? posix::close(handle) : 0;
        if (e == 0)
            e = e2;
        // Cleared before the throw, so the destructor does not release the same resources twice.
        clear(e != 0);
        if (e != 0)
            VANTLE_IOSTREAMS_SYSTEM_FAIL("failed closing mapped file", e);
    }

    // Unmaps, changes the file's length and maps again, so pointers taken from data, begin or end
    // earlier are no longer valid. The argument checks throw with the mapping intact; a failure
    // after them leaves the file closed.
    void resize(stream_offset new_size) {
        if (!data)
            VANTLE_IOSTREAMS_FAIL("file is closed");
        if (params.flags & map_private)
            VANTLE_IOSTREAMS_FAIL("can't resize private mapped file");
        if (!(params.flags & map_readwrite))
            VANTLE_IOSTREAMS_FAIL("can't resize readonly mapped file");
        // At least one byte must remain after the offset: with an offset of 4096, a new size of
        // 4096 is refused and 4097 is accepted.
        if (params.offset >= new_size)
            VANTLE_IOSTREAMS_FAIL("can't resize below mapped offset");
        if (int e = posix::munmap(data, static_cast<std::size_t>(size))) {
            data = nullptr;  // the mapping's state is unknown; do not unmap it twice
            cleanup_and_throw("failed unmapping file", e);
        }
        // The old mapping is gone, so a failure below must not make the cleanup unmap it again.
        data = nullptr;
        if (int e = posix::ftruncate(handle, static_cast<off_t>(new_size)))
            cleanup_and_throw("failed resizing mapped file", e);
        // The mapping covers the file from its offset to the new end.
        size = static_cast<std::uint64_t>(new_size - params.offset);
        // A hint that was honoured at opening is still in the parameters and is tried again, so
        // the mapping may keep its address. If it moves, the copy brings the cleared hint back.
        mapped_file_params p = params;
        map_file(p);
        params = p;
    }
};

}  // namespace detail

using detail::mapped_file_impl;

mapped_file_source::mapped_file_source() : pimpl_(new mapped_file_impl) {}
mapped_file_source::mapped_file_source(const mapped_file_source& other) : pimpl_(other.pimpl_) {
    mapped_file_impl::acquire(pimpl_);
}
mapped_file_source& mapped_file_source::operator=(const mapped_file_source& other) {
    // Acquiring first keeps the state alive when both sides already share it.
    mapped_file_impl::acquire(other.pimpl_);
    mapped_file_impl::release(pimpl_);
    pimpl_ = other.pimpl_;
    return *this;
}
mapped_file_source::~mapped_file_source() {
    mapped_file_impl::release(pimpl_);
}

void mapped_file_source::open_impl(const param_type& p) {
    pimpl_->open(p);
}
void mapped_file_source::init() {
    // Allocated before the release, so a failed allocation leaves the current mapping in place.
    mapped_file_impl* fresh = new mapped_file_impl;
    mapped_file_impl::release(pimpl_);
    pimpl_ = fresh;
}
bool mapped_file_source::is_open() const {
    return pimpl_->data != nullptr;
}
void mapped_file_source::close() {
    pimpl_->close();
}
// Tells whether an error is recorded, not whether a file is open: an object that was never opened
// gives true.
mapped_file_source::operator bool() const {
    return !pimpl_->error;
}
bool mapped_file_source::operator!() const {
    return pimpl_->error;
}
mapmode mapped_file_source::flags() const {
    return pimpl_->params.flags;
}
mapped_file_source::size_type mapped_file_source::size() const {
    return static_cast<size_type>(pimpl_->size);
}
const char* mapped_file_source::data() const {
    return pimpl_->data;
}
mapped_file_source::const_iterator mapped_file_source::begin() const {
    return pimpl_->data;
}
mapped_file_source::const_iterator mapped_file_source::end() const {
    // Null when closed, to match begin, so a loop over the range runs zero times.
    return pimpl_->data ? pimpl_->data + pimpl_->size : nullptr;
}
// A mapping's offset must be a multiple of this value.
int mapped_file_source::alignment() {
    return static_cast<int>(detail::posix::page_size());
}

mapped_file::mapped_file(const mapped_file& other) = default;
void mapped_file::resize(stream_offset new_size) {
    // The state belongs to the delegate and is shared with its copies, so they see the new size
    // and address too.
    delegate_.pimpl_->resize(new_size);
}

mapped_file_sink::mapped_file_sink(const mapped_file_sink& other) = default;

// Supplies the read-write default and refuses read-only requests. A mode containing out passes
// unchanged and is translated to flags during the open; map_private passes as well.
void mapped_file_sink::check_writable(param_type& p) {
    if (p.flags != 0 && p.mode != std::ios_base::openmode())
        return;  // the open reports giving both
    if (p.flags == 0 && p.mode == std::ios_base::openmode())
        p.flags = map_readwrite;
    else if (p.flags == map_readonly)
        VANTLE_IOSTREAMS_FAIL("invalid flags");
    else if (p.flags == 0 && !(p.mode & std::ios_base::out))
        VANTLE_IOSTREAMS_FAIL("invalid mode");
}

}  // namespace iostreams
}  // namespace vantle
