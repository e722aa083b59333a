// Writes single values on a character stream for the text and XML archives;
// owns the stream's locale and format state for the archive's lifetime.
#ifndef VANTLE_ARCHIVE_BASIC_TEXT_OPRIMITIVE_HPP
#define VANTLE_ARCHIVE_BASIC_TEXT_OPRIMITIVE_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/codecvt_null.hpp>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <ios>
#include <limits>
#include <locale>
#include <streambuf>
#include <type_traits>

namespace vantle {
namespace archive {

template <class OStream>
class basic_text_oprimitive {
public:
    using elem_type = typename OStream::char_type;

    void put(elem_type c) {
        if constexpr (std::is_same<elem_type, char>::value) {
            if (write_direct(&c, 1)) {
                return;
            }
        }
        os.put(c);
    }
    void put(const char* s) {
        while (*s != '\0') {
            os.put(os.widen(*s++));
        }
    }

    void save(bool t) {
        check_stream();
        os.put(os.widen(t ? '1' : '0'));
    }
    void save(char t) { save(static_cast<short>(t)); }
    void save(signed char t) { save(static_cast<short>(t)); }
    void save(unsigned char t) { save(static_cast<unsigned short>(t)); }
    void save(wchar_t t) { save(static_cast<std::int32_t>(t)); }
    void save(float t) { save_float(t); }
    void save(double t) { save_float(t); }
    void save(long double t) { save_float(t); }
    template <class T>
    std::enable_if_t<std::is_integral<T>::value> save(T t) {
        check_stream();
        if constexpr (std::is_same<elem_type, char>::value) {
            // Plain decimal, as the stream would write it under the archive's
            // classic numbers, without the formatting machinery.
            if (direct()) {
                char* next = put_area::next(os.rdbuf());
                char* end = put_area::end(os.rdbuf());
                if (end - next >= max_integer_chars) {
                    const auto result = std::to_chars(next, end, t);
                    put_area::advance(os.rdbuf(), static_cast<int>(result.ptr - next));
                    return;
                }
            }
            char buffer[max_integer_chars];
            const auto result = std::to_chars(buffer, buffer + sizeof(buffer), t);
            os.write(buffer, result.ptr - buffer);
        } else {
            os << t;
        }
    }

    void save_binary(const void* address, std::size_t count);

protected:
    basic_text_oprimitive(OStream& stream, bool no_codecvt)
        : os(stream),
          m_flags(stream.flags()),
          m_precision(stream.precision()),
          m_locale(stream.getloc()),
          m_codecvt(1),
          m_archive_locale(archive_locale(stream.getloc(), &m_codecvt)),
          m_exceptions(std::uncaught_exceptions()) {
        if (!no_codecvt) {
            os.flush();
            os.imbue(m_archive_locale);
        }
        // Decimal numbers and numeric booleans whatever the caller had set;
        // the caller's flags come back at destruction.
        os.flags(std::ios_base::dec);
    }

    ~basic_text_oprimitive() {
        // While an exception unwinds the archive is incomplete anyway; do
        // not add to it. A stream that throws on failure must not escape
        // the destructor.
        try {
            if (std::uncaught_exceptions() <= m_exceptions && !os.fail()) {
                os.put(os.widen('\n'));
                os.flush();
            }
        } catch (...) {
        }
        try {
            os.imbue(m_locale);
        } catch (...) {
        }
        os.precision(m_precision);
        os.flags(m_flags);
    }

    void check_stream() {
        if (os.fail()) {
            throw archive_exception(archive_exception::output_stream_error);
        }
    }

    // Characters written unformatted, as the stream's write would.
    void write_chars(const elem_type* s, std::size_t count) {
        if constexpr (std::is_same<elem_type, char>::value) {
            if (write_direct(s, count)) {
                return;
            }
        }
        os.write(s, static_cast<std::streamsize>(count));
    }

    OStream& os;

private:
    // The buffer's put area, reached through its protected members.
    struct put_area : std::basic_streambuf<elem_type, typename OStream::traits_type> {
        using buffer_type = std::basic_streambuf<elem_type, typename OStream::traits_type>;
        static elem_type* next(buffer_type* b) { return (b->*(&put_area::pptr))(); }
        static elem_type* end(buffer_type* b) { return (b->*(&put_area::epptr))(); }
        static void advance(buffer_type* b, int n) { (b->*(&put_area::pbump))(n); }
    };

    // Enough for any integer type's decimal text and its sign.
    static constexpr std::ptrdiff_t max_integer_chars = 24;

    // The stream's sentry would do nothing but let the characters through:
    // no error or end-of-file state, no tied stream to flush, no flush after
    // each write.
    bool direct() const {
        return os.rdstate() == std::ios_base::goodbit && os.tie() == nullptr &&
               (os.flags() & std::ios_base::unitbuf) == 0;
    }

    // Copies into the put area when it has room; otherwise the stream does
    // the work (and meets a full buffer or a failing device its own way).
    bool write_direct(const elem_type* s, std::size_t count) {
        if (!direct()) {
            return false;
        }
        auto* buffer = os.rdbuf();
        elem_type* next = put_area::next(buffer);
        if (static_cast<std::size_t>(put_area::end(buffer) - next) < count ||
            count > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
            return false;
        }
        std::memcpy(next, s, count * sizeof(elem_type));
        put_area::advance(buffer, static_cast<int>(count));
        return true;
    }

    template <class T>
    void save_float(T t) {
        check_stream();
        // The shortest text that reads back to the same value; infinities
        // and NaN come out as inf, -inf and nan, which the reader accepts.
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), t);
        if constexpr (std::is_same<elem_type, char>::value) {
            if (write_direct(buffer, static_cast<std::size_t>(result.ptr - buffer))) {
                return;
            }
        }
        for (const char* p = buffer; p != result.ptr; ++p) {
            os.put(os.widen(*p));
        }
    }

    std::ios_base::fmtflags m_flags;
    std::streamsize m_precision;
    std::locale m_locale;
    codecvt_null<elem_type> m_codecvt;
    std::locale m_archive_locale;

    // The stream's locale with the archive's facet, and the classic numeric
    // category: numbers stay plain decimal whatever grouping the caller's
    // locale uses, so archives read back under any locale.
    static std::locale archive_locale(const std::locale& base, codecvt_null<elem_type>* facet) {
        return std::locale(std::locale(base, facet), std::locale::classic(), std::locale::numeric);
    }
    int m_exceptions;
};

template <class OStream>
void basic_text_oprimitive<OStream>::save_binary(const void* address, std::size_t count) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    check_stream();
    if (count == 0) {
        return;
    }
    os.put(os.widen('\n'));
    const auto* bytes = static_cast<const unsigned char*>(address);
    const std::size_t bits = count * 8;
    const std::size_t chars = (bits + 5) / 6;
    std::size_t line = 0;
    for (std::size_t i = 0; i < chars; ++i) {
        if (line == 76) {
            os.put(os.widen('\n'));
            line = 0;
        }
        // Six bits starting at bit 6*i, most significant first; bits past
        // the end are zero.
        const std::size_t bit = i * 6;
        const std::size_t byte = bit / 8;
        unsigned value = static_cast<unsigned>(bytes[byte]) << 8;
        if (byte + 1 < count) {
            value |= bytes[byte + 1];
        }
        value = (value >> (10 - bit % 8)) & 0x3F;
        os.put(os.widen(alphabet[value]));
        ++line;
    }
    const std::size_t remainder = count % 3;
    if (remainder == 2) {
        os.put(os.widen('='));
    } else if (remainder == 1) {
        os.put(os.widen('='));
        os.put(os.widen('='));
    }
}

}  // namespace archive
}  // namespace vantle

#endif
