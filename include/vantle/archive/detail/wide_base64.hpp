// Reading a base64 block from a wide stream: the blanks around it are those
// the C library's wide classification counts as white space.
#ifndef VANTLE_ARCHIVE_DETAIL_WIDE_BASE64_HPP
#define VANTLE_ARCHIVE_DETAIL_WIDE_BASE64_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/iterators/dataflow_exception.hpp>

#include <cstddef>
#include <cwctype>
#include <ios>
#include <istream>

namespace vantle {
namespace archive {
namespace detail {

inline void load_wide_base64(std::wistream& is, void* address, std::size_t count) {
    using traits = std::wistream::traits_type;
    if (count == 0) {
        return;
    }
    auto* buffer = is.rdbuf();
    if (is.fail() || buffer == nullptr) {
        throw archive_exception(archive_exception::input_stream_error);
    }
    const auto blank = [](traits::int_type c) {
        return std::iswspace(static_cast<std::wint_t>(traits::to_char_type(c))) != 0;
    };
    auto* bytes = static_cast<unsigned char*>(address);
    std::size_t produced = 0;
    unsigned accumulator = 0;
    unsigned bits = 0;
    while (produced < count) {
        traits::int_type c = buffer->sbumpc();
        while (!traits::eq_int_type(c, traits::eof()) && blank(c)) {
            c = buffer->sbumpc();
        }
        if (traits::eq_int_type(c, traits::eof())) {
            // The block is cut short by the end of the input.
            is.setstate(std::ios_base::failbit | std::ios_base::eofbit);
            throw archive_exception(archive_exception::input_stream_error);
        }
        unsigned value = 0;
        if (c >= L'A' && c <= L'Z') {
            value = static_cast<unsigned>(c - L'A');
        } else if (c >= L'a' && c <= L'z') {
            value = static_cast<unsigned>(c - L'a' + 26);
        } else if (c >= L'0' && c <= L'9') {
            value = static_cast<unsigned>(c - L'0' + 52);
        } else if (c == L'+') {
            value = 62;
        } else if (c == L'/') {
            value = 63;
        } else if (c == L'=') {
            value = 0;
        } else {
            throw iterators::dataflow_exception(iterators::dataflow_exception::not_base64_character);
        }
        accumulator = ((accumulator << 6) | value) & 0xFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes[produced++] = static_cast<unsigned char>(accumulator >> bits);
        }
    }
    // The rest of the last group and the padding, up to and including the
    // next blank.
    for (;;) {
        const traits::int_type c = buffer->sbumpc();
        if (traits::eq_int_type(c, traits::eof()) || blank(c)) {
            break;
        }
    }
}

}  // namespace detail
}  // namespace archive
}  // namespace vantle

#endif
