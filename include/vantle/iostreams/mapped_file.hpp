// Memory-mapped files: a file, or a window of it, mapped read-only,
// read-write or privately (copy-on-write) and shown as a byte range.
#ifndef VANTLE_IOSTREAMS_MAPPED_FILE_HPP
#define VANTLE_IOSTREAMS_MAPPED_FILE_HPP

#include <vantle/iostreams/config.hpp>
#include <vantle/iostreams/detail/path.hpp>
#include <vantle/iostreams/positioning.hpp>

#include <cstddef>
#include <cstdint>
#include <ios>
#include <string>
#include <type_traits>

namespace vantle {
namespace iostreams {

// Held in an int so that invalid values can be given and rejected.
enum mapmode : int { map_readonly = 1, map_readwrite = 2, map_private = 4 };

namespace detail {

// The settings that do not depend on the path type, kept apart so that parameters with different
// path types can copy them in one step.
struct mapped_file_params_base {
    // The largest std::size_t value, used as the default to show that no length was given.
    static constexpr std::size_t max_length = static_cast<std::size_t>(-1);

    // Zero is none of the named modes and marks the flags as unset. The enum's fixed underlying
    // type makes such a value valid to hold.
    mapmode flags = mapmode(0);
    std::ios_base::openmode mode = std::ios_base::openmode();
    stream_offset offset = 0;
    std::size_t length = max_length;
    stream_offset new_file_size = 0;
    // Not owned: copying the parameters copies just the pointer.
    const char* hint = nullptr;
};

}  // namespace detail

// What to map and how: fill it, then open a mapped file with it.
template <class Path>
struct basic_mapped_file_params : detail::mapped_file_params_base {
    using path_type = Path;

    basic_mapped_file_params() = default;
    explicit basic_mapped_file_params(const Path& p) : path(p) {}
    // Converts between path types, for example from std::string parameters to mapped_file_params,
    // provided that Path can be built from the other path. The open functions below use it to
    // bring their argument to param_type.
    template <class PathT>
    basic_mapped_file_params(const basic_mapped_file_params<PathT>& other)
        : detail::mapped_file_params_base(other), path(other.path) {}

    Path path;
};

using mapped_file_params = basic_mapped_file_params<detail::path>;

namespace detail {
struct mapped_file_impl;

// Limits the path overloads to types that convert implicitly to path. A parameter object does not,
// so open(p) picks the overload for parameters.
template <class Path>
using enable_if_path = typename std::enable_if<std::is_convertible<const Path&, path>::value, int>::type;
}  // namespace detail

// The reading side of a mapping, which hands out const pointers only. The templates here merely
// gather arguments into a param_type; the work goes through open_impl(), which needs no knowledge
// of the caller's path type.
class VANTLE_IOSTREAMS_DECL mapped_file_source {
public:
    using char_type = char;
    using size_type = std::size_t;
    using iterator = const char*;
    using const_iterator = const char*;
    using param_type = mapped_file_params;
    static constexpr size_type max_length = detail::mapped_file_params_base::max_length;

    mapped_file_source();
    mapped_file_source(const mapped_file_source& other);
    mapped_file_source& operator=(const mapped_file_source& other);
    ~mapped_file_source();

    // Delegates to the default constructor first, so the object counts as constructed before
    // open() runs. If open() throws, the destructor therefore still runs and can release pimpl_.
    template <class Path>
    explicit mapped_file_source(const basic_mapped_file_params<Path>& p) : mapped_file_source() {
        open(p);
    }
    template <class Path, detail::enable_if_path<Path> = 0>
    explicit mapped_file_source(const Path& path, size_type length = max_length, stream_offset offset = 0)
        : mapped_file_source() {
        open(path, length, offset);
    }

    template <class Path>
    void open(const basic_mapped_file_params<Path>& p) {
        open_impl(param_type(p));
    }
    // Leaves flags and mode unset; to choose them, fill a parameter object and use the other
    // overload.
    template <class Path, detail::enable_if_path<Path> = 0>
    void open(const Path& path, size_type length = max_length, stream_offset offset = 0) {
        param_type p{detail::path(path)};
        p.length = length;
        p.offset = offset;
        open(p);
    }

    // Public and free of templates: mapped_file passes its own parameters straight to it,
    // including flags that ask for writing.
    void open_impl(const param_type& p);
    void init();
    bool is_open() const;
    void close();
    explicit operator bool() const;
    bool operator!() const;
    mapmode flags() const;
    size_type size() const;
    const char* data() const;
    const_iterator begin() const;
    const_iterator end() const;
    // Static, so it can be asked before anything is open, for instance while choosing an offset.
    static int alignment();

private:
    detail::mapped_file_impl* pimpl_;  // shared by copies, counted atomically
    friend class mapped_file;
};

// A mapping opened read-write by default; data() is writable unless the
// mapping is read-only.
class VANTLE_IOSTREAMS_DECL mapped_file {
public:
    using char_type = char;
    using size_type = std::size_t;
    using iterator = char*;
    using const_iterator = const char*;
    using param_type = mapped_file_params;
    static constexpr size_type max_length = mapped_file_source::max_length;
    static constexpr mapmode readonly = map_readonly;
    static constexpr mapmode readwrite = map_readwrite;
    static constexpr mapmode priv = map_private;

    mapped_file() = default;
    mapped_file(const mapped_file& other);
    // Copies delegate_, so both objects then share one mapping, and bytes written through one are
    // seen through the other.
    mapped_file& operator=(const mapped_file& other) = default;

    template <class Path>
    explicit mapped_file(const basic_mapped_file_params<Path>& p) {
        open(p);
    }
    template <class Path, detail::enable_if_path<Path> = 0>
    explicit mapped_file(const Path& path, mapmode flags = readwrite, size_type length = max_length,
                         stream_offset offset = 0) {
        open(path, flags, length, offset);
    }

    // Passes the flags on as given, even when unset. The read-write default belongs to the path
    // overload below, which fills it in.
    template <class Path>
    void open(const basic_mapped_file_params<Path>& p) {
        delegate_.open_impl(param_type(p));
    }
    template <class Path, detail::enable_if_path<Path> = 0>
    void open(const Path& path, mapmode flags = readwrite, size_type length = max_length, stream_offset offset = 0) {
        param_type p{detail::path(path)};
        p.flags = flags;
        p.length = length;
        p.offset = offset;
        open(p);
    }

    bool is_open() const { return delegate_.is_open(); }
    void close() { delegate_.close(); }
    explicit operator bool() const { return static_cast<bool>(delegate_); }
    bool operator!() const { return !delegate_; }
    mapmode flags() const { return delegate_.flags(); }
    size_type size() const { return delegate_.size(); }
    // Null on a read-only mapping: its pages cannot be written.
    char* data() const { return flags() != readonly ? const_cast<char*>(delegate_.data()) : nullptr; }
    // Works for a read-only mapping too, where data() gives null.
    const char* const_data() const { return delegate_.data(); }
    iterator begin() const { return data(); }
    // Null together with begin() on a read-only mapping, so the pair forms an empty range; adding
    // size() to a null pointer would not. To walk such a mapping, use const_begin() and
    // const_end().
    iterator end() const { return data() ? data() + size() : nullptr; }
    const_iterator const_begin() const { return const_data(); }
    const_iterator const_end() const { return const_data() + size(); }
    static int alignment() { return mapped_file_source::alignment(); }

    // Grows or shrinks the file and maps it again; read-write mappings only.
    void resize(stream_offset new_size);

    // Lends the inner object, valid while this one lives. A copy of it shares the mapping and can
    // outlast this object.
    const mapped_file_source& source() const noexcept { return delegate_; }

private:
    // Holds the only state of this class; the other members forward to it.
    mapped_file_source delegate_;
};

// A mapped_file that must be writable (read-write or private).
class VANTLE_IOSTREAMS_DECL mapped_file_sink : public mapped_file {
public:
    mapped_file_sink() = default;
    mapped_file_sink(const mapped_file_sink& other);
    mapped_file_sink& operator=(const mapped_file_sink& other) = default;

    // The call in the body finds this class's open(), so the parameters are checked on
    // construction as well.
    template <class Path>
    explicit mapped_file_sink(const basic_mapped_file_params<Path>& p) {
        open(p);
    }
    template <class Path, detail::enable_if_path<Path> = 0>
    explicit mapped_file_sink(const Path& path, size_type length = max_length, stream_offset offset = 0,
                              mapmode flags = readwrite) {
        open(path, length, offset, flags);
    }

    template <class Path>
    void open(const basic_mapped_file_params<Path>& p) {
        // A copy, because check_writable() may fill in unset values and the caller's object must
        // stay unchanged.
        param_type params(p);
        // Comes before the base class is called, so a refused request never reaches the file or a
        // mapping already open.
        check_writable(params);
        mapped_file::open(params);
    }
    // The flags come last here but second in mapped_file::open(). A mapmode converts silently to
    // an integer, so map_private given as the second argument would be taken as a length of 4.
    template <class Path, detail::enable_if_path<Path> = 0>
    void open(const Path& path, size_type length = max_length, stream_offset offset = 0, mapmode flags = readwrite) {
        param_type p{detail::path(path)};
        p.flags = flags;
        p.length = length;
        p.offset = offset;
        // Goes through the overload above rather than the base class, so flags passed here are
        // checked too.
        open(p);
    }

private:
    // Unset mode and flags mean read-write; anything read-only is refused.
    static void check_writable(param_type& p);
};

}  // namespace iostreams
}  // namespace vantle

#endif
