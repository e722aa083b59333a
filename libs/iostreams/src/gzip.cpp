// gzip building blocks: gzip_error and the member header and footer parsers.
#include <vantle/iostreams/gzip.hpp>

#include <vantle/exception/wrapexcept.hpp>

namespace vantle {
namespace iostreams {

// The parsers take one byte per call and keep their place in a state and an offset, so a header or
// footer may arrive split across buffers at any point. Header flags decide which optional parts
// follow the fixed fields, and multi-byte numbers are added up low byte first. A wrong magic
// number or method is thrown as a gzip_error, which also carries a zlib code. Both parsers need a
// reset before they are used for another member.
gzip_error::gzip_error(int error) : detail::failure("gzip error"), error_(error), zlib_error_code_(zlib::okay) {}

// Keeps the zlib code next to the general gzip::zlib_error code, so a handler can still see the
// underlying cause.
gzip_error::gzip_error(const zlib_error& e)
    : detail::failure("gzip error"), error_(gzip::zlib_error), zlib_error_code_(e.error()) {}

namespace detail {

void gzip_header::reset() {
    file_name_.clear();
    comment_.clear();
    // The numeric fields must return to zero because process adds bytes into them rather than
    // assigning.
    os_ = 0;
    mtime_ = 0;
    flags_ = 0;
    state_ = s_id1;
    offset_ = 0;
    xlen_ = 0;
}

namespace {

// The header's states, as numbered in gzip_header.
enum : int { at_os = 7, at_xlen = 8, at_extra = 9, at_name = 10, at_comment = 11, at_hcrc = 12, at_done = 13 };

// The first optional part the flags ask for after `state`, else done.
int next_after(int state, int flags) noexcept {
    // Comparing with the current state keeps the parts in their fixed order and skips those
    // already read. With the name and comment flags set, the state after the OS byte is at_name,
    // then at_comment, then at_done.
    if (state < at_xlen && (flags & gzip::flags::extra))
        return at_xlen;
    if (state < at_name && (flags & gzip::flags::name))
        return at_name;
    if (state < at_comment && (flags & gzip::flags::comment))
        return at_comment;
    if (state < at_hcrc && (flags & gzip::flags::header_crc))
        return at_hcrc;
    return at_done;
}

}  // namespace

void gzip_header::process(unsigned char c) {
    switch (state_) {
        case s_id1:
            if (c != 0x1f)
                VANTLE_THROW_EXCEPTION(gzip_error(gzip::wrong_magic));
            state_ = s_id2;
            break;
        case s_id2:
            if (c != 0x8b)
                VANTLE_THROW_EXCEPTION(gzip_error(gzip::wrong_magic));
            state_ = s_cm;
            break;
        case s_cm:
            if (c != 8)
                VANTLE_THROW_EXCEPTION(gzip_error(gzip::unsupported_method));
            state_ = s_flg;
            break;
        case s_flg:
            flags_ = c;
            state_ = s_mtime;
            break;
        case s_mtime:
            // The low byte comes first: 10 20 00 00 in hex gives 0x2010. The cast comes before the
            // shift because a top byte of 0x80 or more would overflow a signed int.
            mtime_ += static_cast<std::uint32_t>(c) << (8 * offset_);
            if (++offset_ == 4) {
                offset_ = 0;
                state_ = s_xfl;
            }
            break;
        case s_xfl:
            state_ = s_os;
            break;
        case s_os:
            os_ = c;
            state_ = next_after(s_os, flags_);
            break;
        case s_xlen:
            xlen_ += c << (8 * offset_);
            if (++offset_ == 2) {
                offset_ = 0;
                // An empty extra field is skipped at once, because s_extra decrements before it
                // tests and would miss zero.
                state_ = xlen_ == 0 ? next_after(s_extra, flags_) : s_extra;
            }
            break;
        case s_extra:
            // The extra field's bytes are counted off but not stored.
            if (--xlen_ == 0)
                state_ = next_after(s_extra, flags_);
            break;
        case s_name:
            // A zero byte ends the name and is not stored.
            if (c != 0)
                file_name_ += static_cast<char>(c);
            else
                state_ = next_after(s_name, flags_);
            break;
        case s_comment:
            if (c != 0)
                comment_ += static_cast<char>(c);
            else
                state_ = next_after(s_comment, flags_);
            break;
        case s_hcrc:
            // The two header CRC bytes are passed over without being stored.
            if (++offset_ == 2) {
                offset_ = 0;
                state_ = s_done;
            }
            break;
        default:
            break;
    }
}

void gzip_footer::reset() {
    crc_ = 0;
    isize_ = 0;
    state_ = s_crc;
    offset_ = 0;
}

// Reads the CRC and then the size, four bytes each with the low byte first: 01 02 00 00 in hex
// gives 513. Bytes after the done state change nothing.
void gzip_footer::process(unsigned char c) {
    if (state_ == s_crc) {
        crc_ += static_cast<std::uint32_t>(c) << (8 * offset_);
        if (++offset_ == 4) {
            offset_ = 0;
            state_ = s_isize;
        }
    } else if (state_ == s_isize) {
        isize_ += static_cast<std::uint32_t>(c) << (8 * offset_);
        if (++offset_ == 4) {
            offset_ = 0;
            state_ = s_done;
        }
    }
}

}  // namespace detail
}  // namespace iostreams
}  // namespace vantle
