// Definitions of basic_xml_grammar, included only by the library that
// instantiates it for its character type. The rules are matched by hand:
// sequences fail as a whole, ordered choices take the first alternative
// that matches, and repetitions take all they can and never give it back.
#ifndef VANTLE_ARCHIVE_IMPL_BASIC_XML_GRAMMAR_IPP
#define VANTLE_ARCHIVE_IMPL_BASIC_XML_GRAMMAR_IPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/basic_xml_grammar.hpp>
#include <vantle/archive/xml_archive_exception.hpp>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ios>

namespace vantle {
namespace archive {

namespace detail {
namespace xml_grammar_detail {

// strerror_r comes in two forms; either gives the text.
inline const char* error_text(int result, const char* buffer) noexcept {
    return result == 0 ? buffer : "Unknown error";
}
inline const char* error_text(const char* result, const char*) noexcept {
    return result;
}

}  // namespace xml_grammar_detail
}  // namespace detail

template <class CharType>
void basic_xml_grammar<CharType>::throw_stream_error(istream_type& is, int error) {
    // The error is captured before setstate, which may throw or run code
    // that sets errno again.
    char buffer[128];
    const char* text = nullptr;
    if (error != 0) {
        text = detail::xml_grammar_detail::error_text(strerror_r(error, buffer, sizeof(buffer)), buffer);
    }
    const archive_exception failure(archive_exception::input_stream_error, text);
    is.setstate(std::ios_base::failbit | std::ios_base::eofbit);
    throw failure;
}

template <class CharType>
bool basic_xml_grammar<CharType>::my_parse(istream_type& is, rule r, CharType delimiter) {
    using traits = typename istream_type::traits_type;
    if (is.fail()) {
        return false;
    }
    is.unsetf(std::ios_base::skipws);
    m_buffer.clear();
    auto* buffer = is.rdbuf();
    if (buffer == nullptr) {
        throw_stream_error(is, 0);
    }
    // Only an error raised while these characters are read is reported.
    errno = 0;
    for (;;) {
        const typename traits::int_type c = buffer->sbumpc();
        if (traits::eq_int_type(c, traits::eof())) {
            throw_stream_error(is, errno);
        }
        const CharType ch = traits::to_char_type(c);
        m_buffer.push_back(ch);
        if (ch == delimiter) {
            break;
        }
    }
    cursor cur{m_buffer.data(), m_buffer.data() + m_buffer.size()};
    return (this->*r)(cur);
}

// ---- building blocks -------------------------------------------------------

template <class CharType>
bool basic_xml_grammar<CharType>::character(cursor& c, char x) noexcept {
    if (at(c, x)) {
        ++c.p;
        return true;
    }
    return false;
}

template <class CharType>
bool basic_xml_grammar<CharType>::literal(cursor& c, const char* text) noexcept {
    const CharType* p = c.p;
    for (; *text != '\0'; ++text, ++p) {
        if (p == c.end || *p != static_cast<CharType>(*text)) {
            return false;
        }
    }
    c.p = p;
    return true;
}

template <class CharType>
void basic_xml_grammar<CharType>::optional_space(cursor& c) noexcept {
    while (c.p != c.end && detail::xml_char_set<CharType>::is_white(*c.p)) {
        ++c.p;
    }
}

template <class CharType>
bool basic_xml_grammar<CharType>::space(cursor& c) noexcept {
    if (c.p == c.end || !detail::xml_char_set<CharType>::is_white(*c.p)) {
        return false;
    }
    optional_space(c);
    return true;
}

template <class CharType>
void basic_xml_grammar<CharType>::name_rest(cursor& c) noexcept {
    while (c.p != c.end && detail::xml_char_set<CharType>::is_name_char(*c.p)) {
        ++c.p;
    }
}

template <class CharType>
bool basic_xml_grammar<CharType>::name(cursor& c, string_type* out) {
    if (c.p == c.end || !detail::xml_char_set<CharType>::is_name_start(*c.p)) {
        return false;
    }
    const CharType* begin = c.p++;
    name_rest(c);
    if (out != nullptr) {
        out->assign(begin, c.p);
    }
    return true;
}

template <class CharType>
bool basic_xml_grammar<CharType>::eq(cursor& c) noexcept {
    cursor t = c;
    optional_space(t);
    if (!character(t, '=')) {
        return false;
    }
    optional_space(t);
    c = t;
    return true;
}

template <class CharType>
bool basic_xml_grammar<CharType>::unsigned_number(cursor& c, std::uint32_t& out, unsigned base) noexcept {
    const CharType* p = c.p;
    std::uint64_t value = 0;
    for (; p != c.end; ++p) {
        const unsigned long ch = detail::xml_char_set<CharType>::code(*p);
        unsigned digit = 0;
        if (ch >= '0' && ch <= '9') {
            digit = static_cast<unsigned>(ch - '0');
        } else if (base == 16 && ch >= 'a' && ch <= 'f') {
            digit = static_cast<unsigned>(ch - 'a' + 10);
        } else if (base == 16 && ch >= 'A' && ch <= 'F') {
            digit = static_cast<unsigned>(ch - 'A' + 10);
        } else {
            break;
        }
        value = value * base + digit;
        if (value > 0xFFFFFFFFu) {
            return false;  // does not fit: no match
        }
    }
    if (p == c.p) {
        return false;
    }
    out = static_cast<std::uint32_t>(value);
    c.p = p;
    return true;
}

template <class CharType>
bool basic_xml_grammar<CharType>::signed_number(cursor& c, std::int16_t& out) noexcept {
    cursor t = c;
    const bool negative = at(t, '-');
    if (negative || at(t, '+')) {
        ++t.p;
    }
    std::uint32_t magnitude = 0;
    if (!unsigned_number(t, magnitude) || magnitude > (negative ? 32768u : 32767u)) {
        return false;
    }
    out = static_cast<std::int16_t>(negative ? -static_cast<std::int32_t>(magnitude)
                                             : static_cast<std::int32_t>(magnitude));
    c = t;
    return true;
}

// ---- tags and attributes ---------------------------------------------------

template <class CharType>
bool basic_xml_grammar<CharType>::start_tag(cursor& c) {
    cursor t = c;
    optional_space(t);
    if (!character(t, '<') || !name(t, &rv.object_name)) {
        return false;
    }
    for (;;) {
        cursor a = t;
        if (!space(a) || !attribute(a)) {
            break;
        }
        t = a;
    }
    optional_space(t);
    if (!character(t, '>')) {
        return false;
    }
    c = t;
    return true;
}

template <class CharType>
bool basic_xml_grammar<CharType>::end_tag(cursor& c) {
    cursor t = c;
    optional_space(t);
    if (!literal(t, "</") || !name(t, &rv.object_name)) {
        return false;
    }
    optional_space(t);
    if (!character(t, '>')) {
        return false;
    }
    c = t;
    return true;
}

template <class CharType>
bool basic_xml_grammar<CharType>::attribute(cursor& c) {
    return class_id_attribute(c) || object_id_attribute(c) || class_name_attribute(c) || tracking_attribute(c) ||
           version_attribute(c) || other_attribute(c);
}

template <class CharType>
bool basic_xml_grammar<CharType>::class_id_attribute(cursor& c) {
    cursor t = c;
    // Any name tail: class_id_reference fills the same value.
    if (!literal(t, "class_id")) {
        return false;
    }
    name_rest(t);
    if (!eq(t) || !character(t, '"') || !signed_number(t, rv.class_id) || !character(t, '"')) {
        return false;
    }
    c = t;
    return true;
}

template <class CharType>
bool basic_xml_grammar<CharType>::object_id_attribute(cursor& c) {
    cursor t = c;
    // "object_id" is a prefix of "object_id_reference", so the first
    // alternative always wins and the tail is taken as a name tail.
    if (!literal(t, "object_id") && !literal(t, "object_id_reference")) {
        return false;
    }
    name_rest(t);
    if (!eq(t) || !character(t, '"') || !character(t, '_') || !unsigned_number(t, rv.object_id) || !character(t, '"')) {
        return false;
    }
    c = t;
    return true;
}

template <class CharType>
bool basic_xml_grammar<CharType>::class_name_attribute(cursor& c) {
    cursor t = c;
    if (!literal(t, "class_name") || !eq(t) || !character(t, '"')) {
        return false;
    }
    while (t.p != t.end && !at(t, '"')) {
        if (literal(t, "&amp;")) {
            rv.class_name.push_back(static_cast<CharType>('&'));
        } else if (literal(t, "&lt;")) {
            rv.class_name.push_back(static_cast<CharType>('<'));
        } else if (literal(t, "&gt;")) {
            rv.class_name.push_back(static_cast<CharType>('>'));
        } else {
            rv.class_name.push_back(*t.p++);
        }
    }
    if (!character(t, '"')) {
        return false;
    }
    c = t;
    return true;
}

template <class CharType>
bool basic_xml_grammar<CharType>::tracking_attribute(cursor& c) {
    cursor t = c;
    std::uint32_t level = 0;
    if (!literal(t, "tracking_level") || !eq(t) || !character(t, '"') || !unsigned_number(t, level)) {
        return false;
    }
    rv.tracking_level = level != 0;
    if (!character(t, '"')) {
        return false;
    }
    c = t;
    return true;
}

template <class CharType>
bool basic_xml_grammar<CharType>::version_attribute(cursor& c) {
    cursor t = c;
    if (!literal(t, "version") || !eq(t) || !character(t, '"') || !unsigned_number(t, rv.version) ||
        !character(t, '"')) {
        return false;
    }
    c = t;
    return true;
}

template <class CharType>
bool basic_xml_grammar<CharType>::other_attribute(cursor& c) {
    // Only the empty value: a value would need character data that stops at
    // the quote, which the grammar's character data does not.
    cursor t = c;
    if (!name(t, nullptr) || !eq(t) || !character(t, '"') || !character(t, '"')) {
        return false;
    }
    c = t;
    return true;
}

// ---- element content -------------------------------------------------------

template <class CharType>
bool basic_xml_grammar<CharType>::reference(cursor& c) {
    static const struct {
        const char* text;
        char value;
    } entities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};
    for (const auto& e : entities) {
        if (literal(c, e.text)) {
            rv.contents.push_back(static_cast<CharType>(e.value));
            return true;
        }
    }
    std::uint32_t number = 0;
    cursor t = c;
    if (literal(t, "&#") && unsigned_number(t, number) && character(t, ';')) {
        // The narrow grammar keeps the low 8 bits.
        rv.contents.push_back(static_cast<CharType>(number));
        c = t;
        return true;
    }
    t = c;
    if (literal(t, "&#x") && unsigned_number(t, number, 16) && character(t, ';')) {
        rv.contents.push_back(static_cast<CharType>(number));
        c = t;
        return true;
    }
    return false;
}

// The buffer holds everything before the next "<": it matches when
// references and character data (anything but "&" and "<") cover it all.
template <class CharType>
bool basic_xml_grammar<CharType>::content(cursor& c) {
    while (c.p != c.end) {
        if (at(c, '&')) {
            if (!reference(c)) {
                return false;
            }
            continue;
        }
        const CharType* run = c.p;
        while (c.p != c.end && !at(c, '&') && !at(c, '<')) {
            ++c.p;
        }
        if (c.p == run) {
            return false;
        }
        rv.contents.append(run, c.p);
    }
    return true;
}

// ---- the header ------------------------------------------------------------

template <class CharType>
bool basic_xml_grammar<CharType>::xml_decl(cursor& c) {
    cursor t = c;
    optional_space(t);
    if (!literal(t, "<?xml") || !space(t) || !literal(t, "version") || !eq(t) || !literal(t, "\"1.0\"")) {
        return false;
    }
    while (t.p != t.end && !at(t, '?') && !at(t, '>')) {
        ++t.p;
    }
    optional_space(t);
    if (!literal(t, "?>")) {
        return false;
    }
    c = t;
    return true;
}

template <class CharType>
bool basic_xml_grammar<CharType>::doctype_decl(cursor& c) {
    cursor t = c;
    optional_space(t);
    if (!literal(t, "<!DOCTYPE")) {
        return false;
    }
    while (t.p != t.end && !at(t, '>')) {
        ++t.p;
    }
    if (!character(t, '>')) {
        return false;
    }
    c = t;
    return true;
}

template <class CharType>
bool basic_xml_grammar<CharType>::signature_attribute(cursor& c) {
    cursor t = c;
    if (!literal(t, "signature") || !eq(t) || !character(t, '"') || !name(t, &rv.class_name) || !character(t, '"')) {
        return false;
    }
    c = t;
    return true;
}

template <class CharType>
bool basic_xml_grammar<CharType>::root_start_tag(cursor& c) {
    cursor t = c;
    optional_space(t);
    if (!literal(t, "<vantle_serialization") || !space(t)) {
        return false;
    }
    cursor a = t;
    if (signature_attribute(a) && space(a) && version_attribute(a)) {
        t = a;
    } else {
        a = t;
        if (!(version_attribute(a) && space(a) && signature_attribute(a))) {
            return false;
        }
        t = a;
    }
    optional_space(t);
    if (!character(t, '>')) {
        return false;
    }
    c = t;
    return true;
}

// ---- the operations --------------------------------------------------------

template <class CharType>
void basic_xml_grammar<CharType>::init(istream_type& is) {
    if (!my_parse(is, &basic_xml_grammar::xml_decl) || !my_parse(is, &basic_xml_grammar::doctype_decl) ||
        !my_parse(is, &basic_xml_grammar::root_start_tag)) {
        throw xml_archive_exception(xml_archive_exception::unrecognized_syntax);
    }
    // A non-empty prefix of the signature is accepted.
    const char* signature = VANTLE_ARCHIVE_SIGNATURE();
    const std::size_t length = std::strlen(signature);
    if (rv.class_name.empty() || rv.class_name.size() > length) {
        throw archive_exception(archive_exception::invalid_signature);
    }
    for (std::size_t i = 0; i < rv.class_name.size(); ++i) {
        if (detail::xml_char_set<CharType>::code(rv.class_name[i]) != static_cast<unsigned char>(signature[i])) {
            throw archive_exception(archive_exception::invalid_signature);
        }
    }
}

template <class CharType>
bool basic_xml_grammar<CharType>::parse_start_tag(istream_type& is) {
    rv.class_name.clear();
    return my_parse(is, &basic_xml_grammar::start_tag);
}

template <class CharType>
bool basic_xml_grammar<CharType>::parse_end_tag(istream_type& is) {
    return my_parse(is, &basic_xml_grammar::end_tag);
}

template <class CharType>
bool basic_xml_grammar<CharType>::windup(istream_type& is) {
    return my_parse(is, &basic_xml_grammar::end_tag);
}

template <class CharType>
bool basic_xml_grammar<CharType>::parse_string(istream_type& is, string_type& s) {
    using traits = typename istream_type::traits_type;
    rv.contents.clear();
    if (is.fail()) {
        return false;
    }
    is.unsetf(std::ios_base::skipws);
    m_buffer.clear();
    auto* buffer = is.rdbuf();
    if (buffer == nullptr) {
        throw_stream_error(is, 0);
    }
    // Up to the "<" of the next tag, which stays in the stream for it.
    errno = 0;
    typename traits::int_type c = buffer->sgetc();
    for (;;) {
        if (traits::eq_int_type(c, traits::eof())) {
            throw_stream_error(is, errno);
        }
        const CharType ch = traits::to_char_type(c);
        if (ch == static_cast<CharType>('<')) {
            break;
        }
        m_buffer.push_back(ch);
        c = buffer->snextc();
    }
    cursor cur{m_buffer.data(), m_buffer.data() + m_buffer.size()};
    if (!content(cur)) {
        return false;
    }
    s = rv.contents;
    return true;
}

}  // namespace archive
}  // namespace vantle

#endif
