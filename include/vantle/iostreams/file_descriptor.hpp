// Stream devices over a POSIX file descriptor: opened by path (the device owns
// the descriptor) or adopted from the caller with flags saying who closes it.
#ifndef VANTLE_IOSTREAMS_FILE_DESCRIPTOR_HPP
#define VANTLE_IOSTREAMS_FILE_DESCRIPTOR_HPP

#include <vantle/iostreams/config.hpp>
#include <vantle/iostreams/detail/path.hpp>
#include <vantle/iostreams/positioning.hpp>

#include <ios>
#include <string>

namespace vantle {
namespace iostreams {

// Stored unchanged as the device's flags: bit 0 closes the descriptor when the
// state is destroyed or replaced, bit 1 when close() is called.
enum file_descriptor_flags { caller_closes = 0, device_closes = 3 };

namespace detail {
struct file_descriptor_impl;
}

class VANTLE_IOSTREAMS_DECL file_descriptor {
public:
    using handle_type = int;
    using char_type = char;

    file_descriptor();
    file_descriptor(handle_type fd, file_descriptor_flags flags);
    explicit file_descriptor(const std::string& path,
                             std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out);
    explicit file_descriptor(const char* path, std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out);
    explicit file_descriptor(const detail::path& path,
                             std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out);
    file_descriptor(const file_descriptor& other);
    file_descriptor& operator=(const file_descriptor& other);
    ~file_descriptor();

    void open(handle_type fd, file_descriptor_flags flags);
    void open(const std::string& path, std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out);
    void open(const char* path, std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out);
    // Opens with mode | base_mode; the source and sink pass their direction.
    void open(const detail::path& path, std::ios_base::openmode mode,
              std::ios_base::openmode base_mode = std::ios_base::openmode());

    bool is_open() const;
    handle_type handle() const;
    void close();
    // Replaces this device's state by a fresh closed one; copies keep the old.
    void init();

    // Count read, or -1 at end of file.
    std::streamsize read(char_type* s, std::streamsize n);
    std::streamsize write(const char_type* s, std::streamsize n);
    std::streampos seek(stream_offset off, std::ios_base::seekdir way);

private:
    detail::file_descriptor_impl* pimpl_;  // shared by copies, counted atomically
};

// A file_descriptor that only opens for reading.
class VANTLE_IOSTREAMS_DECL file_descriptor_source : public file_descriptor {
public:
    file_descriptor_source() = default;
    file_descriptor_source(handle_type fd, file_descriptor_flags flags);
    explicit file_descriptor_source(const std::string& path, std::ios_base::openmode mode = std::ios_base::in);
    explicit file_descriptor_source(const char* path, std::ios_base::openmode mode = std::ios_base::in);
    explicit file_descriptor_source(const detail::path& path, std::ios_base::openmode mode = std::ios_base::in);
    file_descriptor_source(const file_descriptor_source& other);
    file_descriptor_source& operator=(const file_descriptor_source& other) = default;

    void open(handle_type fd, file_descriptor_flags flags);
    void open(const std::string& path, std::ios_base::openmode mode = std::ios_base::in);
    void open(const char* path, std::ios_base::openmode mode = std::ios_base::in);
    void open(const detail::path& path, std::ios_base::openmode mode = std::ios_base::in);
};

// A file_descriptor that only opens for writing.
class VANTLE_IOSTREAMS_DECL file_descriptor_sink : public file_descriptor {
public:
    file_descriptor_sink() = default;
    file_descriptor_sink(handle_type fd, file_descriptor_flags flags);
    explicit file_descriptor_sink(const std::string& path, std::ios_base::openmode mode = std::ios_base::out);
    explicit file_descriptor_sink(const char* path, std::ios_base::openmode mode = std::ios_base::out);
    explicit file_descriptor_sink(const detail::path& path, std::ios_base::openmode mode = std::ios_base::out);
    file_descriptor_sink(const file_descriptor_sink& other);
    file_descriptor_sink& operator=(const file_descriptor_sink& other) = default;

    void open(handle_type fd, file_descriptor_flags flags);
    void open(const std::string& path, std::ios_base::openmode mode = std::ios_base::out);
    void open(const char* path, std::ios_base::openmode mode = std::ios_base::out);
    void open(const detail::path& path, std::ios_base::openmode mode = std::ios_base::out);
};

}  // namespace iostreams
}  // namespace vantle

#endif
