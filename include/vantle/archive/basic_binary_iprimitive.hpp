// Reads the raw in-memory bytes of values from a stream buffer for the
// binary input archive; owns the buffer's locale for the archive's lifetime.
#ifndef VANTLE_ARCHIVE_BASIC_BINARY_IPRIMITIVE_HPP
#define VANTLE_ARCHIVE_BASIC_BINARY_IPRIMITIVE_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/codecvt_null.hpp>
#include <vantle/serialization/config.hpp>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <locale>
#include <streambuf>
#include <string>
#include <type_traits>

namespace vantle {
namespace archive {
namespace detail {

// Cold paths kept out of line so the inline readers stay small.
[[noreturn]] VANTLE_SERIALIZATION_DECL void throw_input_stream_error();

// Compare the sizes of int, long, float and double, and the byte-order int,
// read from a header with this program's; a difference raises
// incompatible_native_format naming the first item that differs.
VANTLE_SERIALIZATION_DECL void check_binary_native_sizes(const unsigned char (&sizes)[4]);
VANTLE_SERIALIZATION_DECL void check_binary_byte_order(int one);

// Copies characters straight out of a stream buffer's get area when enough
// are there: the same as taking them one by one with sbumpc, without a
// virtual call per value. The member pointers are formed through this
// derived class, which is what lets them reach the protected members of
// any buffer.
template <class Elem, class Tr>
class streambuf_get_area : public std::basic_streambuf<Elem, Tr> {
public:
    using buffer_type = std::basic_streambuf<Elem, Tr>;

    static bool get(buffer_type& sb, void* address, std::size_t count) {
        constexpr auto next_of = &streambuf_get_area::gptr;
        constexpr auto end_of = &streambuf_get_area::egptr;
        constexpr auto bump = &streambuf_get_area::gbump;
        const Elem* const next = (sb.*next_of)();
        if (count > static_cast<std::size_t>((sb.*end_of)() - next) || count > max_step) {
            return false;
        }
        std::memcpy(address, next, count);
        (sb.*bump)(static_cast<int>(count));
        return true;
    }

private:
    static constexpr std::size_t max_step = static_cast<std::size_t>(std::numeric_limits<int>::max());
};

}  // namespace detail

template <class Archive, class Elem, class Tr>
class basic_binary_iprimitive {
    static_assert(sizeof(Elem) == 1, "the binary archive is read through a narrow stream buffer");

public:
    using streambuf_type = std::basic_streambuf<Elem, Tr>;

    void load(bool& t) {
        // Any byte is a defined bool: what is not 0 reads as true.
        unsigned char byte = 0;
        load_binary(&byte, 1);
        t = byte != 0;
    }
    template <class T>
    std::enable_if_t<std::is_arithmetic<T>::value && !std::is_same<T, bool>::value> load(T& t) {
        load_binary(&t, sizeof(T));
    }
    void load(std::string& s) { load_bounded(s, std::numeric_limits<std::size_t>::max()); }
    // A length whose bytes would not fit in memory cannot be in the input.
    void load(std::wstring& ws) {
        load_wide_bounded(ws, std::numeric_limits<std::size_t>::max() / sizeof(wchar_t),
                          archive_exception::input_stream_error);
    }

    // A NUL-terminated text into a buffer of capacity characters (the NUL
    // included); a longer stored text is an error, never an overrun.
    void load(char* s, std::size_t capacity) {
        if (capacity == 0) {
            throw archive_exception(archive_exception::array_size_too_short);
        }
        std::string text;
        load_bounded(text, capacity - 1, archive_exception::array_size_too_short);
        std::memcpy(s, text.data(), text.size());
        s[text.size()] = '\0';
    }
    void load(wchar_t* ws, std::size_t capacity) {
        if (capacity == 0) {
            throw archive_exception(archive_exception::array_size_too_short);
        }
        std::wstring text;
        load_wide_bounded(text, capacity - 1, archive_exception::array_size_too_short);
        std::copy(text.begin(), text.end(), ws);
        ws[text.size()] = L'\0';
    }

    // Reads a length and that many characters; a length above max_size
    // raises too_long before anything is allocated, and the text grows in
    // bounded steps as the input proves to hold it.
    void load_bounded(std::string& s, std::size_t max_size,
                      archive_exception::exception_code too_long = archive_exception::class_name_too_long) {
        std::size_t size = 0;
        load(size);
        if (size > max_size) {
            throw archive_exception(too_long);
        }
        s.clear();
        std::size_t done = 0;
        while (done < size) {
            const std::size_t step = std::min(size - done, chunk);
            s.resize(done + step);
            load_binary(&s[done], step);
            done += step;
        }
    }
    void load_wide_bounded(std::wstring& ws, std::size_t max_size,
                           archive_exception::exception_code too_long = archive_exception::class_name_too_long) {
        std::size_t size = 0;
        load(size);
        if (size > max_size) {
            throw archive_exception(too_long);
        }
        ws.clear();
        std::size_t done = 0;
        while (done < size) {
            const std::size_t step = std::min(size - done, chunk / sizeof(wchar_t));
            ws.resize(done + step);
            load_binary(&ws[done], step * sizeof(wchar_t));
            done += step;
        }
    }

    // Exactly count bytes; fewer is input_stream_error.
    void load_binary(void* address, std::size_t count) {
        if (count == 0) {
            return;
        }
        if (detail::streambuf_get_area<Elem, Tr>::get(m_sb, address, count)) {
            return;
        }
        const auto n = static_cast<std::streamsize>(count);
        if (m_sb.sgetn(static_cast<Elem*>(address), n) != n) {
            detail::throw_input_stream_error();
        }
    }

    // n arithmetic values as one block, the same bytes as n single loads.
    template <class T>
    void load_array(T* p, std::size_t n) {
        static_assert(std::is_arithmetic<T>::value, "only arrays of arithmetic values are loaded as a block");
        if constexpr (std::is_same<T, bool>::value) {
            // Through bytes, so that no stored byte becomes an invalid bool.
            unsigned char bytes[256];
            while (n != 0) {
                const std::size_t step = std::min(n, sizeof bytes);
                load_binary(bytes, step);
                for (std::size_t i = 0; i < step; ++i) {
                    p[i] = bytes[i] != 0;
                }
                p += step;
                n -= step;
            }
        } else {
            load_binary(p, n * sizeof(T));
        }
    }

    // The next byte without taking it, or -1 at the end of the input.
    int peek_byte() {
        const auto c = m_sb.sgetc();
        return Tr::eq_int_type(c, Tr::eof()) ? -1 : static_cast<unsigned char>(Tr::to_char_type(c));
    }

protected:
    basic_binary_iprimitive(streambuf_type& sb, bool no_codecvt)
        : m_sb(sb),
          m_locale(sb.getloc()),
          m_codecvt(1),
          m_archive_locale(m_locale, &m_codecvt),
          m_imbued(!no_codecvt) {
        if (m_imbued) {
            m_sb.pubsync();
            m_sb.pubimbue(m_archive_locale);
        }
    }

    ~basic_binary_iprimitive() {
        // A buffer that throws must not escape the destructor.
        try {
            m_sb.pubsync();
        } catch (...) {
        }
        if (m_imbued) {
            try {
                m_sb.pubimbue(m_locale);
            } catch (...) {
            }
        }
    }

    basic_binary_iprimitive(const basic_binary_iprimitive&) = delete;
    basic_binary_iprimitive& operator=(const basic_binary_iprimitive&) = delete;

    // The native sizes and the byte order, as the writer's primitive put
    // them after the signature and version.
    void init() {
        unsigned char sizes[4];
        load_binary(sizes, sizeof sizes);
        detail::check_binary_native_sizes(sizes);
        int one = 0;
        load(one);
        detail::check_binary_byte_order(one);
    }

    streambuf_type& m_sb;

private:
    static constexpr std::size_t chunk = std::size_t(1) << 16;

    std::locale m_locale;
    codecvt_null<Elem> m_codecvt;
    std::locale m_archive_locale;
    bool m_imbued;
};

}  // namespace archive
}  // namespace vantle

#endif
