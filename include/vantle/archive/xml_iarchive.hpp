// The XML input archive: reads back a document written by xml_oarchive
// from a narrow character stream, one piece at a time.
#ifndef VANTLE_ARCHIVE_XML_IARCHIVE_HPP
#define VANTLE_ARCHIVE_XML_IARCHIVE_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/basic_text_iprimitive.hpp>
#include <vantle/archive/basic_xml_grammar.hpp>
#include <vantle/archive/basic_xml_iarchive.hpp>
#include <vantle/archive/detail/number_text.hpp>
#include <vantle/archive/detail/register_archive.hpp>
#include <vantle/archive/detail/utf8_codecvt_facet.hpp>
#include <vantle/archive/iterators/dataflow_exception.hpp>
#include <vantle/archive/xml_archive_exception.hpp>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <exception>
#include <ios>
#include <istream>
#include <string>
#include <type_traits>

namespace vantle {
namespace archive {

// Reads element content from a narrow stream, between the tags that the XML layer has parsed
// through the grammar object held here. Numbers are taken directly from the stream buffer and stop
// before the next "<", while strings go through the grammar. Wide strings are read as narrow ones
// and then decoded from UTF-8. Construction reads the header and destruction the closing part,
// both left out under skip_header.
template <class Archive>
class xml_iarchive_impl : public basic_text_iprimitive<std::istream>, public basic_xml_iarchive<Archive> {
public:
    using basic_xml_iarchive<Archive>::load_override;
    using grammar_type = basic_xml_grammar<char>;

    void load(bool& t) {
        unsigned short v = 0;
        load_number(v);
        // Only 0 and 1 are accepted; a 2 fails like malformed text.
        if (v > 1) {
            fail();
        }
        t = v != 0;
    }
    void load(char& t) {
        // Characters are stored as numbers, so the text 65 gives 'A' in ASCII. Reading goes
        // through a wider type to match the writer.
        short v = 0;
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
        // The writer casts wchar_t to the same 32-bit type, so the text has one form whatever the
        // signedness of wchar_t.
        std::int32_t v = 0;
        load_number(v);
        t = static_cast<wchar_t>(v);
    }
    // Takes the remaining arithmetic types; for the character kinds and bool the plain overloads
    // above win.
    template <class T>
    std::enable_if_t<std::is_arithmetic<T>::value> load(T& t) {
        load_number(t);
    }

    void load(std::string& s) {
        if (!m_grammar.parse_string(this->is, s)) {
            throw xml_archive_exception(xml_archive_exception::unrecognized_syntax);
        }
    }
    // Into a buffer of capacity characters (the NUL included); longer
    // content is an error, never an overrun.
    void load(char* s, std::size_t capacity) {
        std::string text;
        load(text);
        // Equality is refused too, as the NUL needs a place: a capacity of 4 holds 3 characters. A
        // capacity of 0 always throws, so nothing is written.
        if (text.size() >= capacity) {
            throw archive_exception(archive_exception::array_size_too_short);
        }
        std::copy(text.begin(), text.end(), s);
        s[text.size()] = '\0';
    }
    // Wide text is stored as UTF-8, as the writer stores it.
    void load(std::wstring& ws) {
        std::string text;
        load(text);
        decode(text, ws);
    }
    void load(wchar_t* ws, std::size_t capacity) {
        std::wstring text;
        load(text);
        // Compared after decoding, so the limit counts wide characters, not UTF-8 bytes.
        if (text.size() >= capacity) {
            throw archive_exception(archive_exception::array_size_too_short);
        }
        std::copy(text.begin(), text.end(), ws);
        ws[text.size()] = L'\0';
    }

    void load_binary(void* address, std::size_t count) {
        basic_text_iprimitive<std::istream>::load_binary(address, count);
    }

    // For the XML layer.
    bool parse_start_tag() { return m_grammar.parse_start_tag(this->is); }
    bool parse_end_tag() { return m_grammar.parse_end_tag(this->is); }
    // A reference to the grammar's own values, not a copy, so it shows what the latest parse left
    // there.
    const grammar_type::return_values& grammar_values() const noexcept { return m_grammar.rv; }

protected:
    xml_iarchive_impl(std::istream& is, unsigned flags)
        : basic_text_iprimitive<std::istream>(is, (flags & skip_codecvt) != 0),
          basic_xml_iarchive<Archive>(flags),
          m_exceptions(std::uncaught_exceptions()) {}

    ~xml_iarchive_impl() {
        // The root end tag may be missing (a document cut short after its
        // last value); nothing may escape from here.
        if ((this->get_flags() & skip_header) == 0 && std::uncaught_exceptions() <= m_exceptions) {
            try {
                m_grammar.windup(this->is);
            } catch (...) {
            }
        }
    }

    // Reads the header; the root element's version becomes the archive's
    // library version, with no upper bound.
    void init() {
        // Must come first: it fills the version that the next line reads.
        m_grammar.init(this->is);
        this->set_library_version(library_version_type(static_cast<std::uint16_t>(m_grammar.rv.version)));
    }

private:
    [[noreturn]] void fail() {
        // The failbit makes later number reads fail at once. If the caller enabled stream
        // exceptions for it, setstate itself throws, so control never returns either way.
        this->is.setstate(std::ios_base::failbit);
        throw archive_exception(archive_exception::input_stream_error);
    }

    // A number is the element's text: it ends at the "<" of the end tag (or
    // a blank), which stays in the stream.
    template <class T>
    void load_number(T& t) {
        using traits = std::istream::traits_type;
        auto* buffer = this->is.rdbuf();
        // Going straight to the buffer bypasses the stream's own state checks, so they are made
        // here.
        if (this->is.fail() || buffer == nullptr) {
            fail();
        }
        char text[64];
        std::size_t n = 0;
        // sgetc looks without consuming and snextc steps before looking, so the character that
        // ends the number is left for the tag parser.
        traits::int_type c = buffer->sgetc();
        while (!traits::eq_int_type(c, traits::eof()) && c != '<' && !this->is_space(c) && n < sizeof(text)) {
            text[n++] = traits::to_char_type(c);
            c = buffer->snextc();
        }
        // Reaching the end is only recorded; digits already collected can still form a valid
        // number.
        if (traits::eq_int_type(c, traits::eof())) {
            this->is.setstate(std::ios_base::eofbit);
        }
        const auto result = detail::number_from_chars(text, text + n, t);
        // Refuses empty text, a full buffer (the number might go on, so 63 characters is the
        // longest accepted), a conversion error, and text not used up to its end.
        if (n == 0 || n == sizeof(text) || result.ec != std::errc() || result.ptr != text + n) {
            fail();
        }
    }

    static void decode(const std::string& text, std::wstring& ws) {
        // Sized by the byte count, which is enough because UTF-8 spends at least one byte on each
        // wide character produced.
        ws.assign(text.size(), L'\0');
        if (text.empty()) {
            return;
        }
        const detail::utf8_codecvt_facet facet(1);
        std::mbstate_t state{};
        const char* from_next = text.data();
        wchar_t* to_next = &ws[0];
        const auto result =
            facet.in(state, text.data(), text.data() + text.size(), from_next, &ws[0], &ws[0] + ws.size(), to_next);
        // A sequence cut off at the end of the text is refused as well, since its result isn't ok.
        if (result != std::codecvt_base::ok || from_next != text.data() + text.size()) {
            throw iterators::dataflow_exception(iterators::dataflow_exception::bad_character_conversion);
        }
        // Trims the unused tail: a two-byte character followed by "a" is 3 bytes but leaves 2 wide
        // characters.
        ws.resize(static_cast<std::size_t>(to_next - &ws[0]));
    }

    grammar_type m_grammar;
    // Number of exceptions in flight at construction, for the destructor to compare with.
    int m_exceptions;
};

class VANTLE_SYMBOL_VISIBLE xml_iarchive : public xml_iarchive_impl<xml_iarchive> {
public:
    explicit xml_iarchive(std::istream& is, unsigned flags = 0) : xml_iarchive_impl<xml_iarchive>(is, flags) {
        // The destructor tests the same flag, so header and closing part are read or skipped
        // together.
        if ((flags & skip_header) == 0) {
            init();
        }
    }
    ~xml_iarchive() override = default;
};

}  // namespace archive
}  // namespace vantle

VANTLE_SERIALIZATION_REGISTER_ARCHIVE(vantle::archive::xml_iarchive)

#endif
