// Operations that change the file system: copying files, links and trees,
// creating directories and links, renaming, resizing and removing. Each
// exported operation takes an error-code pointer (null: throw
// filesystem_error); the front end offers a throwing form and an error_code&
// form of each, which also takes a std::error_code&.
#ifndef VANTLE_FILESYSTEM_MODIFY_HPP
#define VANTLE_FILESYSTEM_MODIFY_HPP

#include <vantle/filesystem/config.hpp>
#include <vantle/filesystem/detail/std_error_code.hpp>
#include <vantle/filesystem/path.hpp>
#include <vantle/system/error_code.hpp>

#include <cstdint>
#include <system_error>

namespace vantle {
namespace filesystem {

enum class copy_options : unsigned int {
    none = 0u,
    // copy_file: what to do when the destination exists.
    skip_existing = 0x1u,
    overwrite_existing = 0x2u,
    update_existing = 0x4u,  // only when the source is newer
    flush_data = 0x8u,       // fdatasync the destination
    flush_all = 0x10u,       // fsync the destination
    tolerate_attribute_errors = 0x20u,
    // copy: how to treat directories and links.
    recursive = 0x100u,
    copy_symlinks = 0x200u,
    skip_symlinks = 0x400u,
    directories_only = 0x800u,
    create_symlinks = 0x1000u,
    create_hard_links = 0x2000u,
    // Internal: set by copy on its nested calls.
    _detail_recursing = 0x4000u
};

constexpr copy_options operator|(copy_options a, copy_options b) noexcept {
    return static_cast<copy_options>(static_cast<unsigned int>(a) | static_cast<unsigned int>(b));
}
constexpr copy_options operator&(copy_options a, copy_options b) noexcept {
    return static_cast<copy_options>(static_cast<unsigned int>(a) & static_cast<unsigned int>(b));
}
constexpr copy_options operator^(copy_options a, copy_options b) noexcept {
    return static_cast<copy_options>(static_cast<unsigned int>(a) ^ static_cast<unsigned int>(b));
}
constexpr copy_options operator~(copy_options a) noexcept {
    return static_cast<copy_options>(~static_cast<unsigned int>(a));
}
inline copy_options& operator|=(copy_options& a, copy_options b) noexcept {
    return a = a | b;
}
inline copy_options& operator&=(copy_options& a, copy_options b) noexcept {
    return a = a & b;
}
inline copy_options& operator^=(copy_options& a, copy_options b) noexcept {
    return a = a ^ b;
}

namespace detail {

VANTLE_FILESYSTEM_DECL void copy(const path& from, const path& to, unsigned int options,
                                 system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL bool copy_file(const path& from, const path& to, unsigned int options,
                                      system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL void copy_symlink(const path& existing_symlink, const path& new_symlink,
                                         system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL bool create_directory(const path& p, const path* existing, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL bool create_directories(const path& p, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL void create_directory_symlink(const path& to, const path& from,
                                                     system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL void create_hard_link(const path& to, const path& from, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL void create_symlink(const path& to, const path& from, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL void rename(const path& old_p, const path& new_p, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL void resize_file(const path& p, std::uintmax_t size, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL bool remove(const path& p, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL std::uintmax_t remove_all(const path& p, system::error_code* ec = nullptr);

// Which routine copy_file moves data with, chosen at load from the kernel
// release and downgraded when the kernel refuses one (exposed for tests).
enum class copy_routine { read_write, sendfile, copy_file_range };
VANTLE_FILESYSTEM_DECL copy_routine current_copy_routine() noexcept;
// The read/write routine's buffer size for a source of this size copied to a
// destination with this block size.
VANTLE_FILESYSTEM_DECL std::size_t copy_buffer_size(std::uintmax_t source_size, std::size_t block_size) noexcept;

}  // namespace detail

// Each operation in three forms: throwing, and reporting through a
// vantle::system::error_code& or a std::error_code&.
#define VANTLE_FILESYSTEM_FRONT(ret, name, params, args)                        \
    inline ret name params {                                                    \
        return detail::name args;                                               \
    }                                                                           \
    inline ret name(VANTLE_FILESYSTEM_UNPAREN params, system::error_code& ec) { \
        return detail::name(VANTLE_FILESYSTEM_UNPAREN args, &ec);               \
    }                                                                           \
    inline ret name(VANTLE_FILESYSTEM_UNPAREN params, std::error_code& ec) {    \
        detail::std_code_bridge b(ec);                                          \
        return detail::name(VANTLE_FILESYSTEM_UNPAREN args, b.get());           \
    }
#define VANTLE_FILESYSTEM_UNPAREN(...) __VA_ARGS__

VANTLE_FILESYSTEM_FRONT(void, copy, (const path& from, const path& to), (from, to, 0u))
inline void copy(const path& from, const path& to, copy_options options) {
    detail::copy(from, to, static_cast<unsigned int>(options));
}
inline void copy(const path& from, const path& to, copy_options options, system::error_code& ec) {
    detail::copy(from, to, static_cast<unsigned int>(options), &ec);
}
inline void copy(const path& from, const path& to, copy_options options, std::error_code& ec) {
    detail::std_code_bridge b(ec);
    detail::copy(from, to, static_cast<unsigned int>(options), b.get());
}

VANTLE_FILESYSTEM_FRONT(bool, copy_file, (const path& from, const path& to), (from, to, 0u))
inline bool copy_file(const path& from, const path& to, copy_options options) {
    return detail::copy_file(from, to, static_cast<unsigned int>(options));
}
inline bool copy_file(const path& from, const path& to, copy_options options, system::error_code& ec) {
    return detail::copy_file(from, to, static_cast<unsigned int>(options), &ec);
}
inline bool copy_file(const path& from, const path& to, copy_options options, std::error_code& ec) {
    detail::std_code_bridge b(ec);
    return detail::copy_file(from, to, static_cast<unsigned int>(options), b.get());
}

VANTLE_FILESYSTEM_FRONT(void, copy_symlink, (const path& existing, const path& new_symlink), (existing, new_symlink))
VANTLE_FILESYSTEM_FRONT(bool, create_directory, (const path& p), (p, nullptr))
VANTLE_FILESYSTEM_FRONT(bool, create_directories, (const path& p), (p))
VANTLE_FILESYSTEM_FRONT(void, create_directory_symlink, (const path& to, const path& new_symlink), (to, new_symlink))
VANTLE_FILESYSTEM_FRONT(void, create_hard_link, (const path& to, const path& new_link), (to, new_link))
VANTLE_FILESYSTEM_FRONT(void, create_symlink, (const path& to, const path& new_symlink), (to, new_symlink))
VANTLE_FILESYSTEM_FRONT(void, rename, (const path& old_p, const path& new_p), (old_p, new_p))
VANTLE_FILESYSTEM_FRONT(void, resize_file, (const path& p, std::uintmax_t size), (p, size))
VANTLE_FILESYSTEM_FRONT(bool, remove, (const path& p), (p))
VANTLE_FILESYSTEM_FRONT(std::uintmax_t, remove_all, (const path& p), (p))

// With the attributes (mode) of an existing directory.
inline bool create_directory(const path& p, const path& existing) {
    return detail::create_directory(p, &existing);
}
inline bool create_directory(const path& p, const path& existing, system::error_code& ec) {
    return detail::create_directory(p, &existing, &ec);
}
inline bool create_directory(const path& p, const path& existing, std::error_code& ec) {
    detail::std_code_bridge b(ec);
    return detail::create_directory(p, &existing, b.get());
}

#undef VANTLE_FILESYSTEM_FRONT
#undef VANTLE_FILESYSTEM_UNPAREN

}  // namespace filesystem
}  // namespace vantle

#endif
