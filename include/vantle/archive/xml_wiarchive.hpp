// The wide XML input archive: reads back a document written by
// xml_woarchive from a wide character stream, one piece at a time.
#ifndef VANTLE_ARCHIVE_XML_WIARCHIVE_HPP
#define VANTLE_ARCHIVE_XML_WIARCHIVE_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/basic_text_iprimitive.hpp>
#include <vantle/archive/basic_xml_grammar.hpp>
#include <vantle/archive/basic_xml_iarchive.hpp>
#include <vantle/archive/detail/archive_wserializer_map.hpp>
#include <vantle/archive/detail/number_text.hpp>
#include <vantle/archive/detail/register_archive.hpp>
#include <vantle/archive/detail/utf8_codecvt_facet.hpp>
#include <vantle/archive/detail/wide_base64.hpp>
#include <vantle/archive/detail/wide_utf8.hpp>
#include <vantle/archive/xml_archive_exception.hpp>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <ios>
#include <istream>
#include <locale>
#include <string>
#include <type_traits>

namespace vantle {
namespace archive {

// Loads numbers, text, class names and binary data from an XML document held in a wide stream.
// Arithmetic values go through load_number, which takes digits straight from the stream buffer;
// strings go through the grammar, and narrow forms are converted from its wide result. Tag parsing
// leaves what it found in m_grammar.rv, which load_override and grammar_values then use.
// Construction installs the UTF-8 facet before the derived class calls init to read the header,
// and the destructor matches that with windup.
extern template class basic_xml_grammar<wchar_t>;

template <class Archive>
class xml_wiarchive_impl : public basic_text_iprimitive<std::wistream>, public basic_xml_iarchive<Archive> {
public:
    using basic_xml_iarchive<Archive>::load_override;
    using grammar_type = basic_xml_grammar<wchar_t>;

    void load(bool& t) {
        unsigned short v = 0;
        load_number(v);
        // The text 2 parses as a number but is no bool, so it raises input_stream_error instead of
        // loading as true.
        if (v > 1) {
            fail();
        }
        t = v != 0;
    }
    void load(char& t) {
        short v = 0;
        // The element holds the character's code in decimal: the text 65 loads as the char of
        // value 65.
        load_number(v);
        t = static_cast<char>(v);
    }
    void load(signed char& t) {
        short v = 0;
        load_number(v);
        t = static_cast<signed char>(v);
    }
    void load(unsigned char& t) {
        unsigned short v = 0;
        load_number(v);
        t = static_cast<unsigned char>(v);
    }
    void load(wchar_t& t) {
        std::int32_t v = 0;
        load_number(v);
        t = static_cast<wchar_t>(v);
    }
    template <class T>
    std::enable_if_t<std::is_arithmetic<T>::value> load(T& t) {
        load_number(t);
    }

    // Narrow text is the UTF-8 form of the wide content.
    void load(std::string& s) {
        std::wstring text;
        load(text);
        detail::wide_to_utf8(text.data(), text.size(), s);
    }
    // Into a buffer of capacity characters (the NUL included); longer
    // content is an error, never an overrun.
    void load(char* s, std::size_t capacity) {
        std::string text;
        load(text);
        // Counted in UTF-8 bytes after conversion: a capacity of 8 takes seven ASCII letters but
        // only three two-byte ones. Nothing has been written to s when this throws.
        if (text.size() >= capacity) {
            throw archive_exception(archive_exception::array_size_too_short);
        }
        std::copy(text.begin(), text.end(), s);
        s[text.size()] = '\0';
    }
    void load(std::wstring& ws) {
        if (!m_grammar.parse_string(this->is, ws)) {
            throw xml_archive_exception(xml_archive_exception::unrecognized_syntax);
        }
    }
    void load(wchar_t* ws, std::size_t capacity) {
        std::wstring text;
        load(text);
        if (text.size() >= capacity) {
            throw archive_exception(archive_exception::array_size_too_short);
        }
        std::copy(text.begin(), text.end(), ws);
        ws[text.size()] = L'\0';
    }

    // The class name is stored wide; the key is its UTF-8 form.
    void load_override(class_name_type& t) {
        // Nothing is read from the stream here, so the tag carrying the class name must already
        // have been parsed.
        const auto& name = m_grammar.rv.class_name;
        if (name.size() > class_name_type::max_length) {
            throw archive_exception(archive_exception::class_name_too_long);
        }
        std::string key;
        detail::wide_to_utf8(name.data(), name.size(), key);
        // A non-ASCII character becomes two or more bytes, so a name that passed the first test
        // can still be too long here.
        if (key.size() > class_name_type::max_length) {
            throw archive_exception(archive_exception::class_name_too_long);
        }
        char* buffer = t;
        std::memcpy(buffer, key.data(), key.size());
        buffer[key.size()] = '\0';
    }

    void load_binary(void* address, std::size_t count) { detail::load_wide_base64(this->is, address, count); }

    // For the XML layer.
    bool parse_start_tag() { return m_grammar.parse_start_tag(this->is); }
    bool parse_end_tag() { return m_grammar.parse_end_tag(this->is); }
    const grammar_type::return_values& grammar_values() const noexcept { return m_grammar.rv; }

protected:
    xml_wiarchive_impl(std::wistream& is, unsigned flags)
        : basic_text_iprimitive<std::wistream>(is, true),
          basic_xml_iarchive<Archive>(flags),
          m_exceptions(std::uncaught_exceptions()) {
        if ((flags & skip_codecvt) == 0) {
            // The locale owns the facet; the primitive gives the stream its
            // old locale back at destruction.
            std::locale utf8(is.getloc(), new detail::utf8_codecvt_facet);
            // Synchronised first, so that the buffer does not change conversion while its read
            // position is out of step with the source.
            is.sync();
            is.imbue(utf8);
        }
    }

    ~xml_wiarchive_impl() {
        // Winds up only if a header was expected and no exception began since construction.
        // Comparing counts, not testing for zero, lets an archive created during another
        // exception's unwinding still finish normally.
        if ((this->get_flags() & skip_header) == 0 && std::uncaught_exceptions() <= m_exceptions) {
            try {
                m_grammar.windup(this->is);
            } catch (...) {
            }
        }
    }

    void init() {
        m_grammar.init(this->is);
        this->set_library_version(library_version_type(static_cast<std::uint16_t>(m_grammar.rv.version)));
    }

private:
    // The failbit makes later load_number calls fail at once. If the stream's exception mask
    // includes failbit, setstate throws std::ios_base::failure and the archive exception is not
    // reached.
    [[noreturn]] void fail() {
        this->is.setstate(std::ios_base::failbit);
        throw archive_exception(archive_exception::input_stream_error);
    }

    // A number is the element's text: it ends at the "<" of the end tag (or
    // a blank), which stays in the stream. Only ASCII may pass for a digit.
    template <class T>
    void load_number(T& t) {
        using traits = std::wistream::traits_type;
        // Going through the buffer avoids the locale's number rules and skips no leading blanks: a
        // blank in front leaves n at 0, which fails.
        auto* buffer = this->is.rdbuf();
        if (this->is.fail() || buffer == nullptr) {
            fail();
        }
        char text[64];
        std::size_t n = 0;
        bool ascii = true;
        traits::int_type c = buffer->sgetc();
        while (!traits::eq_int_type(c, traits::eof()) && c != L'<' && !this->is_space(c) && n < sizeof(text)) {
            const auto code = static_cast<std::uint32_t>(traits::to_char_type(c));
            if (code > 127) {
                ascii = false;
            }
            // Narrowing keeps the low byte, so U+0131 would turn into the digit 1; the ascii flag
            // is what rejects it.
            text[n++] = static_cast<char>(code);
            c = buffer->snextc();
        }
        if (traits::eq_int_type(c, traits::eof())) {
            this->is.setstate(std::ios_base::eofbit);
        }
        const auto result = detail::number_from_chars(text, text + n, t);
        // A full buffer may hold a cut-off number, so 63 characters is the longest accepted.
        // Comparing result.ptr refuses text with a tail, such as 12x.
        if (!ascii || n == 0 || n == sizeof(text) || result.ec != std::errc() || result.ptr != text + n) {
            fail();
        }
    }

    grammar_type m_grammar;
    int m_exceptions;
};

class VANTLE_SYMBOL_VISIBLE xml_wiarchive : public xml_wiarchive_impl<xml_wiarchive> {
public:
    explicit xml_wiarchive(std::wistream& is, unsigned flags = 0) : xml_wiarchive_impl<xml_wiarchive>(is, flags) {
        // Runs after the base constructor, so the header is already read through the new locale.
        if ((flags & skip_header) == 0) {
            init();
        }
    }
    ~xml_wiarchive() override = default;
};

}  // namespace archive
}  // namespace vantle

VANTLE_SERIALIZATION_REGISTER_ARCHIVE(vantle::archive::xml_wiarchive)

#endif
