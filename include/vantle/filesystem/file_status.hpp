// File types, permission bits, file_status and space_info, with the
// predicates over a status.
#ifndef VANTLE_FILESYSTEM_FILE_STATUS_HPP
#define VANTLE_FILESYSTEM_FILE_STATUS_HPP

#include <vantle/filesystem/config.hpp>

#include <cstdint>

namespace vantle {
namespace filesystem {

// Describes what one query learned about a file as a plain value: a type code paired with a set of
// permission bits. Everything here is inline and touches no disk; the path overloads in
// operations.hpp obtain a status, and the free predicates below only read it. Each half has its
// own sentinel, ft_status_failed for the type and perms_unknown for the bits, so one can be known
// without the other. A missing file is a real answer, not a failed query.
enum file_type {
    ft_status_failed = 0,  // the status is not available (the query failed)
    ft_not_found = 1,      // the path does not resolve to a file
    ft_regular = 2,
    ft_directory = 3,
    ft_symlink = 4,  // only from symlink_status
    ft_block = 5,
    ft_character = 6,
    ft_fifo = 7,
    ft_socket = 8,
    ft_unknown = 10  // any other type (9 is not used)
};

// The mode bits are written in octal and fill 07777, which is 0x0FFF, so the hexadecimal flags
// from 0x1000 up can be or-ed into the same value without touching a permission.
enum perms {
    no_perms = 0,

    owner_read = 0400,
    owner_write = 0200,
    owner_exe = 0100,
    owner_all = 0700,

    group_read = 040,
    group_write = 020,
    group_exe = 010,
    group_all = 070,

    others_read = 04,
    others_write = 02,
    others_exe = 01,
    others_all = 07,

    all_all = 0777,

    set_uid_on_exe = 04000,
    set_gid_on_exe = 02000,
    sticky_bit = 01000,

    perms_mask = 07777,

    // Flags read by permissions().
    perms_add = 0x1000,
    perms_remove = 0x2000,
    perms_no_follow = 0x4000,

    // All 16 bits are set, so masking this value with any permission or flag tests true. Compare
    // for equality before reading single bits.
    perms_unknown = 0xFFFF
};

// The enumeration is unscoped, so the built-in operator would yield an integer, which does not
// convert back to perms implicitly.
constexpr perms operator|(perms a, perms b) noexcept {
    return static_cast<perms>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr perms operator&(perms a, perms b) noexcept {
    return static_cast<perms>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
constexpr perms operator^(perms a, perms b) noexcept {
    return static_cast<perms>(static_cast<unsigned>(a) ^ static_cast<unsigned>(b));
}
// Complement within the 16 bits the enumeration uses.
constexpr perms operator~(perms a) noexcept {
    // ~owner_write gives 0xFF7F, so and-ing with it clears just 0x80. ~no_perms gives 0xFFFF, the
    // same value as perms_unknown.
    return static_cast<perms>(~static_cast<unsigned>(a) & 0xFFFFu);
}
inline perms& operator|=(perms& a, perms b) noexcept {
    return a = a | b;
}
inline perms& operator&=(perms& a, perms b) noexcept {
    return a = a & b;
}
inline perms& operator^=(perms& a, perms b) noexcept {
    return a = a ^ b;
}

class file_status {
public:
    constexpr file_status() noexcept : m_value(ft_status_failed), m_perms(perms_unknown) {}
    constexpr explicit file_status(file_type ft) noexcept : m_value(ft), m_perms(perms_unknown) {}
    constexpr file_status(file_type ft, perms prms) noexcept : m_value(ft), m_perms(prms) {}

    constexpr file_type type() const noexcept { return m_value; }
    constexpr perms permissions() const noexcept { return m_perms; }
    void type(file_type v) noexcept { m_value = v; }
    void permissions(perms v) noexcept { m_perms = v; }

    friend constexpr bool operator==(const file_status& a, const file_status& b) noexcept {
        return a.m_value == b.m_value && a.m_perms == b.m_perms;
    }
    friend constexpr bool operator!=(const file_status& a, const file_status& b) noexcept { return !(a == b); }

private:
    file_type m_value;
    perms m_perms;
};

// ft_not_found counts as present: the query ran and gave an answer.
constexpr bool type_present(file_status f) noexcept {
    return f.type() != ft_status_failed;
}
constexpr bool permissions_present(file_status f) noexcept {
    return f.permissions() != perms_unknown;
}
constexpr bool status_known(file_status f) noexcept {
    return type_present(f) && permissions_present(f);
}

// Also true for ft_unknown: something is there, though its kind has no code of its own.
constexpr bool exists(file_status f) noexcept {
    return f.type() != ft_status_failed && f.type() != ft_not_found;
}
constexpr bool is_regular_file(file_status f) noexcept {
    return f.type() == ft_regular;
}
constexpr bool is_directory(file_status f) noexcept {
    return f.type() == ft_directory;
}
constexpr bool is_symlink(file_status f) noexcept {
    return f.type() == ft_symlink;
}
constexpr bool is_block_file(file_status f) noexcept {
    return f.type() == ft_block;
}
constexpr bool is_character_file(file_status f) noexcept {
    return f.type() == ft_character;
}
constexpr bool is_fifo(file_status f) noexcept {
    return f.type() == ft_fifo;
}
constexpr bool is_socket(file_status f) noexcept {
    return f.type() == ft_socket;
}
// Exists, and is neither a regular file, a directory nor a symbolic link.
constexpr bool is_other(file_status f) noexcept {
    // ft_unknown lands here too, while exists() screens out a failed query and a missing file.
    return exists(f) && !is_regular_file(f) && !is_directory(f) && !is_symlink(f);
}

struct space_info {
    // All in bytes; all-ones when unknown.
    std::uintmax_t capacity;
    std::uintmax_t free;
    std::uintmax_t available;
};

}  // namespace filesystem
}  // namespace vantle

#endif
