// The wide XML output archive: an object graph written to a wide character
// stream as an XML document, stored as UTF-8 unless skip_codecvt is set.
#ifndef VANTLE_ARCHIVE_XML_WOARCHIVE_HPP
#define VANTLE_ARCHIVE_XML_WOARCHIVE_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/basic_text_oprimitive.hpp>
#include <vantle/archive/basic_xml_oarchive.hpp>
#include <vantle/archive/detail/archive_wserializer_map.hpp>
#include <vantle/archive/detail/register_archive.hpp>
#include <vantle/archive/detail/utf8_codecvt_facet.hpp>
#include <vantle/archive/detail/wide_utf8.hpp>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <exception>
#include <locale>
#include <ostream>
#include <streambuf>
#include <string>
#include <type_traits>

namespace vantle {
namespace archive {

// Writes arithmetic values, strings and binary data as the content of an XML document on a wide
// stream. The save overloads for numbers and text close the preamble and check the stream, then
// use the put family, which writes to the stream buffer and leaves a failure in badbit for a later
// check. Narrow text is taken as UTF-8 and widened, and escaping works on the wide characters. The
// constructor installs the UTF-8 facet, the derived class then calls init, and the destructor
// writes the closing root tag.
template <class Archive>
class xml_woarchive_impl : public basic_text_oprimitive<std::wostream>, public basic_xml_oarchive<Archive> {
public:
    using basic_xml_oarchive<Archive>::save_override;
    using basic_text_oprimitive<std::wostream>::check_stream;

    // Unchecked output straight to the stream buffer; a failure sets
    // badbit, as the stream's own writes do, and shows at the next checked
    // write.
    void put(wchar_t c) {
        std::wstreambuf* buffer = this->os.rdbuf();
        if (!this->os.good()) {
            return;
        }
        try {
            if (buffer == nullptr ||
                std::wostream::traits_type::eq_int_type(buffer->sputc(c), std::wostream::traits_type::eof())) {
                // If badbit is in the stream's exception mask, this throws; the handler below
                // catches that and buffer_failed passes it on.
                this->os.setstate(std::ios_base::badbit);
            }
        } catch (...) {
            buffer_failed();
        }
    }
    // Through unsigned char, because a signed char of 0xE9 would otherwise widen to a negative
    // value instead of 0xE9.
    void put(char c) { put(static_cast<wchar_t>(static_cast<unsigned char>(c))); }
    void put(const wchar_t* ws, std::size_t n) {
        std::wstreambuf* buffer = this->os.rdbuf();
        // The empty case matters to put_escaped, which hands over empty runs between adjacent
        // specials.
        if (!this->os.good() || n == 0) {
            return;
        }
        try {
            if (buffer == nullptr ||
                buffer->sputn(ws, static_cast<std::streamsize>(n)) != static_cast<std::streamsize>(n)) {
                this->os.setstate(std::ios_base::badbit);
            }
        } catch (...) {
            buffer_failed();
        }
    }
    // Narrow text is UTF-8: decoded, then written as wide characters.
    void put(const char* s) { put(s, std::strlen(s)); }
    void put(const char* s, std::size_t n) {
        // Tags and attribute names are ASCII: no conversion needed.
        std::size_t ascii = 0;
        // One byte of 0x80 or more sends the whole text, ASCII prefix included, through the
        // decoder.
        while (ascii < n && static_cast<unsigned char>(s[ascii]) < 0x80) {
            ++ascii;
        }
        if (ascii == n) {
            for (std::size_t i = 0; i < n; ++i) {
                put(s[i]);
            }
            return;
        }
        std::wstring wide;
        detail::utf8_to_wide(s, n, wide);
        put(wide.data(), wide.size());
    }

    // Narrow text with the XML specials replaced by their entities, then
    // decoded from UTF-8.
    void put_escaped(const char* s, std::size_t n) {
        std::wstring wide;
        detail::utf8_to_wide(s, n, wide);
        put_escaped(wide.data(), wide.size());
    }
    void put_escaped(const wchar_t* ws, std::size_t n) {
        // Start of the text not yet written. For a<b, the run a goes out, then the entity for <,
        // and b is left for the final put.
        const wchar_t* run = ws;
        const wchar_t* const end = ws + n;
        for (const wchar_t* p = ws; p != end; ++p) {
            // The step through 32 unsigned bits keeps a negative wchar_t from being sign-extended
            // into a 64-bit unsigned long.
            const char* entity = detail::xml_entity(static_cast<unsigned long>(static_cast<std::uint32_t>(*p)));
            if (entity != nullptr) {
                put(run, static_cast<std::size_t>(p - run));
                while (*entity != '\0') {
                    put(*entity++);
                }
                run = p + 1;
            }
        }
        put(run, static_cast<std::size_t>(end - run));
    }

    // Numbers as the narrow XML archive writes them, whatever the stream's
    // locale.
    template <class T>
    std::enable_if_t<std::is_arithmetic<T>::value> save(const T& t) {
        this->close_preamble();
        // After the preamble, so that a failure while closing it is reported before the value is
        // written.
        this->check_stream();
        if constexpr (std::is_same<T, bool>::value) {
            put(t ? L'1' : L'0');
        } else if constexpr (std::is_same<T, char>::value || std::is_same<T, signed char>::value) {
            // Written as a number, so the char 'A' goes out as 65, the form the input archive
            // parses.
            put_number(static_cast<short>(t));
        } else if constexpr (std::is_same<T, unsigned char>::value) {
            put_number(static_cast<unsigned short>(t));
        } else if constexpr (std::is_same<T, wchar_t>::value) {
            put_number(static_cast<std::int32_t>(t));
        } else {
            put_number(t);
        }
    }
    // Stops at the first NUL, whereas the std::string overload also passes on embedded ones.
    void save(const char* s) { save_text(s, std::strlen(s)); }
    void save(const std::string& s) { save_text(s.data(), s.size()); }
    void save(const wchar_t* ws) { save_wide(ws, std::wcslen(ws)); }
    void save(const std::wstring& ws) { save_wide(ws.data(), ws.size()); }

    void save_binary(const void* address, std::size_t count) {
        this->close_preamble();
        basic_text_oprimitive<std::wostream>::save_binary(address, count);
        this->set_indent_next();
    }

protected:
    xml_woarchive_impl(std::wostream& os, unsigned flags)
        : basic_text_oprimitive<std::wostream>(os, true),
          basic_xml_oarchive<Archive>(flags),
          m_exceptions(std::uncaught_exceptions()) {
        if ((flags & skip_codecvt) == 0) {
            // The locale owns the facet; the primitive gives the stream its
            // old locale back at destruction.
            std::locale utf8(os.getloc(), new detail::utf8_codecvt_facet);
            // Flushed first, so that characters already buffered leave under the old conversion.
            os.flush();
            os.imbue(utf8);
        }
    }

    ~xml_woarchive_impl() {
        // No newline here: the primitive's final newline ends the document.
        if ((this->get_flags() & skip_header) == 0 && std::uncaught_exceptions() <= m_exceptions) {
            // An exception leaving a destructor would end the program, so a failed closing tag is
            // dropped silently.
            try {
                // The array counts its terminating NUL, 24 elements in all; subtracting one writes
                // the 23 characters of the tag.
                put(root_end_tag, sizeof(root_end_tag) / sizeof(root_end_tag[0]) - 1);
            } catch (...) {
            }
        }
    }

    void init() { basic_xml_oarchive<Archive>::init(); }

private:
    static constexpr const wchar_t root_end_tag[] = L"</vantle_serialization>";

    template <class T>
    void put_number(T t) {
        // Ample room: a 64-bit integer needs at most 20 characters, and a double in shortest
        // round-trip form at most 24.
        char digits[64];
        const auto result = std::to_chars(digits, digits + sizeof(digits), t);
        for (const char* p = digits; p != result.ptr; ++p) {
            put(*p);
        }
    }

    void buffer_failed() {
        // Setting badbit may itself throw; that exception is dropped in favour of the one already
        // being handled.
        try {
            this->os.setstate(std::ios_base::badbit);
        } catch (...) {
        }
        if ((this->os.exceptions() & std::ios_base::badbit) != 0) {
            // Rethrows what put caught, since the inner handler has ended. This is valid only
            // while a catch block is active, so buffer_failed must be called from one.
            throw;
        }
    }

    void save_text(const char* s, std::size_t n) {
        this->close_preamble();
        this->check_stream();
        put_escaped(s, n);
    }

    void save_wide(const wchar_t* ws, std::size_t n) {
        this->close_preamble();
        this->check_stream();
        put_escaped(ws, n);
    }

    // The count of exceptions in flight at construction; a higher one at destruction means
    // unwinding, and the root tag is left out.
    int m_exceptions;
};

class VANTLE_SYMBOL_VISIBLE xml_woarchive : public xml_woarchive_impl<xml_woarchive> {
public:
    explicit xml_woarchive(std::wostream& os, unsigned flags = 0) : xml_woarchive_impl<xml_woarchive>(os, flags) {
        // The destructor tests the same flag, so the header and the closing root tag are requested
        // or skipped together.
        if ((flags & skip_header) == 0) {
            init();
        }
    }
    ~xml_woarchive() override = default;
};

}  // namespace archive
}  // namespace vantle

VANTLE_SERIALIZATION_REGISTER_ARCHIVE(vantle::archive::xml_woarchive)

#endif
