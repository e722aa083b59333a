// The small grammar the XML input archive reads its document with: each
// call takes characters from the stream up to a delimiter and matches them
// against one rule, keeping what the rule extracted in its return values.
#ifndef VANTLE_ARCHIVE_BASIC_XML_GRAMMAR_HPP
#define VANTLE_ARCHIVE_BASIC_XML_GRAMMAR_HPP

#include <vantle/config/export.hpp>

#include <cstdint>
#include <istream>
#include <string>

namespace vantle {
namespace archive {

namespace detail {

// The character classes of the grammar, per character type.
template <class CharType>
struct xml_char_set;

template <>
struct xml_char_set<char> {
    static unsigned long code(char c) noexcept { return static_cast<unsigned char>(c); }
    static bool is_white(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool is_letter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
    static bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
    static bool is_extender(char c) noexcept { return code(c) == 183; }
    static bool is_name_start(char c) noexcept { return is_letter(c) || c == '_' || c == ':'; }
    static bool is_name_char(char c) noexcept {
        return is_letter(c) || is_digit(c) || c == '.' || c == '_' || c == ':' || c == '-' || is_extender(c);
    }
};

}  // namespace detail

template <class CharType>
class basic_xml_grammar {
public:
    using string_type = std::basic_string<CharType>;
    using istream_type = std::basic_istream<CharType>;

    // What the rules extracted. Only the class name is cleared before each
    // start tag; the others keep the value of the last tag that set them.
    struct return_values {
        string_type object_name;
        string_type contents;
        std::int16_t class_id = 0;
        std::uint32_t object_id = 0;
        std::uint32_t version = 0;
        bool tracking_level = false;
        string_type class_name;
    };
    return_values rv;

    // Reads the prologue and the root element's start tag, and checks the
    // signature.
    VANTLE_SYMBOL_VISIBLE void init(istream_type& is);
    VANTLE_SYMBOL_VISIBLE bool parse_start_tag(istream_type& is);
    VANTLE_SYMBOL_VISIBLE bool parse_end_tag(istream_type& is);
    // The text content of an element, up to (not including) the "<" that
    // starts the next tag, with entities and character references decoded.
    VANTLE_SYMBOL_VISIBLE bool parse_string(istream_type& is, string_type& s);
    // The root element's end tag.
    VANTLE_SYMBOL_VISIBLE bool windup(istream_type& is);

private:
    struct cursor {
        const CharType* p;
        const CharType* end;
    };
    using rule = bool (basic_xml_grammar::*)(cursor&);

    bool my_parse(istream_type& is, rule r, CharType delimiter = CharType('>'));
    [[noreturn]] void throw_stream_error(istream_type& is, int error);

    // Building blocks; a rule that fails leaves the cursor where it was.
    static bool at(const cursor& c, char x) noexcept { return c.p != c.end && *c.p == static_cast<CharType>(x); }
    static bool character(cursor& c, char x) noexcept;
    static bool literal(cursor& c, const char* text) noexcept;
    static void optional_space(cursor& c) noexcept;
    static bool space(cursor& c) noexcept;
    static void name_rest(cursor& c) noexcept;
    static bool name(cursor& c, string_type* out);
    static bool eq(cursor& c) noexcept;
    static bool unsigned_number(cursor& c, std::uint32_t& out, unsigned base = 10) noexcept;
    static bool signed_number(cursor& c, std::int16_t& out) noexcept;

    // The rules.
    bool start_tag(cursor& c);
    bool end_tag(cursor& c);
    bool attribute(cursor& c);
    bool class_id_attribute(cursor& c);
    bool object_id_attribute(cursor& c);
    bool class_name_attribute(cursor& c);
    bool tracking_attribute(cursor& c);
    bool version_attribute(cursor& c);
    bool other_attribute(cursor& c);
    bool reference(cursor& c);
    bool content(cursor& c);
    bool xml_decl(cursor& c);
    bool doctype_decl(cursor& c);
    bool signature_attribute(cursor& c);
    bool root_start_tag(cursor& c);

    string_type m_buffer;
};

extern template class basic_xml_grammar<char>;

}  // namespace archive
}  // namespace vantle

#endif
