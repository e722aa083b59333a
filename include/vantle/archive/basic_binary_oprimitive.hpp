// Moves the raw in-memory bytes of values into a stream buffer for the
// binary output archive; owns the buffer's locale for the archive's lifetime.
#ifndef VANTLE_ARCHIVE_BASIC_BINARY_OPRIMITIVE_HPP
#define VANTLE_ARCHIVE_BASIC_BINARY_OPRIMITIVE_HPP

#include <vantle/archive/codecvt_null.hpp>
#include <vantle/serialization/config.hpp>

#include <cstddef>
#include <cstring>
#include <cwchar>
#include <limits>
#include <locale>
#include <streambuf>
#include <string>
#include <type_traits>

namespace vantle {
namespace archive {
namespace detail {

// Cold path kept out of line so the inline writers stay small.
[[noreturn]] VANTLE_SERIALIZATION_DECL void throw_output_stream_error();

// Bytes of a long double that hold its value; the rest of its storage is
// padding (x87 extended precision keeps 10 bytes in 16).
constexpr std::size_t long_double_value_bytes =
    std::numeric_limits<long double>::digits == 64 && sizeof(long double) > 10 ? 10 : sizeof(long double);

// Copies characters straight into a stream buffer's put area when they fit:
// the same as putting them one by one with sputc, without a virtual call
// per value. The member pointers are formed through this derived class,
// which is what lets them reach the protected members of any buffer.
template <class Elem, class Tr>
class streambuf_put_area : public std::basic_streambuf<Elem, Tr> {
public:
    using buffer_type = std::basic_streambuf<Elem, Tr>;

    static bool put(buffer_type& sb, const void* address, std::size_t count) {
        constexpr auto next_of = &streambuf_put_area::pptr;
        constexpr auto end_of = &streambuf_put_area::epptr;
        constexpr auto bump = &streambuf_put_area::pbump;
        Elem* const next = (sb.*next_of)();
        if (count > static_cast<std::size_t>((sb.*end_of)() - next) || count > max_step) {
            return false;
        }
        std::memcpy(next, address, count);
        (sb.*bump)(static_cast<int>(count));
        return true;
    }

private:
    static constexpr std::size_t max_step = static_cast<std::size_t>(std::numeric_limits<int>::max());
};

}  // namespace detail

template <class Archive, class Elem, class Tr>
class basic_binary_oprimitive {
    static_assert(sizeof(Elem) == 1, "the binary archive is written through a narrow stream buffer");

public:
    using streambuf_type = std::basic_streambuf<Elem, Tr>;

    void save(bool t) {
        const unsigned char byte = t ? 1 : 0;
        save_binary(&byte, 1);
    }
    void save(long double t) {
        // The padding bytes are uninitialised in memory; zeros keep equal
        // values byte-identical in the archive.
        unsigned char bytes[sizeof(long double)] = {};
        std::memcpy(bytes, &t, detail::long_double_value_bytes);
        save_binary(bytes, sizeof bytes);
    }
    template <class T>
    std::enable_if_t<std::is_arithmetic<T>::value && !std::is_same<T, bool>::value &&
                     !std::is_same<T, long double>::value>
    save(const T& t) {
        save_binary(&t, sizeof(T));
    }
    void save(const std::string& s) { save_text(s.data(), s.size()); }
    void save(const char* s) { save_text(s, std::strlen(s)); }
    void save(const std::wstring& ws) { save_wide(ws.data(), ws.size()); }
    void save(const wchar_t* ws) { save_wide(ws, std::wcslen(ws)); }

    // Exactly count bytes, no length; one request to the buffer, which must
    // take them all.
    void save_binary(const void* address, std::size_t count) {
        if (count == 0) {
            return;
        }
        if (detail::streambuf_put_area<Elem, Tr>::put(m_sb, address, count)) {
            return;
        }
        const auto n = static_cast<std::streamsize>(count);
        if (m_sb.sputn(static_cast<const Elem*>(address), n) != n) {
            detail::throw_output_stream_error();
        }
    }

    // n arithmetic values as one block, the same bytes as n single saves.
    template <class T>
    void save_array(const T* p, std::size_t n) {
        static_assert(std::is_arithmetic<T>::value, "only arrays of arithmetic values are saved as a block");
        if constexpr (std::is_same<T, long double>::value && detail::long_double_value_bytes != sizeof(long double)) {
            for (std::size_t i = 0; i < n; ++i) {
                save(p[i]);
            }
        } else {
            save_binary(p, n * sizeof(T));
        }
    }

protected:
    basic_binary_oprimitive(streambuf_type& sb, bool no_codecvt)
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

    ~basic_binary_oprimitive() {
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

    basic_binary_oprimitive(const basic_binary_oprimitive&) = delete;
    basic_binary_oprimitive& operator=(const basic_binary_oprimitive&) = delete;

    // The native sizes of int, long, float and double, then the int 1,
    // which shows the byte order.
    void init() {
        const unsigned char sizes[4] = {sizeof(int), sizeof(long), sizeof(float), sizeof(double)};
        save_binary(sizes, sizeof sizes);
        const int one = 1;
        save(one);
    }

    streambuf_type& m_sb;

private:
    void save_text(const char* s, std::size_t size) {
        save(size);
        save_binary(s, size);
    }
    void save_wide(const wchar_t* ws, std::size_t size) {
        save(size);
        save_binary(ws, size * sizeof(wchar_t));
    }

    std::locale m_locale;
    codecvt_null<Elem> m_codecvt;
    std::locale m_archive_locale;
    bool m_imbued;
};

}  // namespace archive
}  // namespace vantle

#endif
