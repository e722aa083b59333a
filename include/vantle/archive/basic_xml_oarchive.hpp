// The XML layer of the XML output archive: one element per named value, the
// core's bookkeeping items as attributes of the element they precede, and
// the indentation that follows the nesting of elements.
#ifndef VANTLE_ARCHIVE_BASIC_XML_OARCHIVE_HPP
#define VANTLE_ARCHIVE_BASIC_XML_OARCHIVE_HPP

#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/basic_xml_archive.hpp>
#include <vantle/archive/detail/common_oarchive.hpp>
#include <vantle/archive/xml_archive_exception.hpp>
#include <vantle/serialization/nvp.hpp>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vantle {
namespace archive {

namespace detail {

// Characters an element name may hold; bytes of 128 and above pass so that
// UTF-8 names are written as given.
inline bool is_xml_tag_character(char c) noexcept {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-' ||
           u == '.' || u == ':' || u >= 128;
}

// An empty name would make "<>", which no reader accepts.
inline void check_xml_tag_name(const char* name) {
    if (*name == '\0') {
        throw xml_archive_exception(xml_archive_exception::invalid_tag_name);
    }
    for (const char* p = name; *p != '\0'; ++p) {
        if (!is_xml_tag_character(*p)) {
            throw xml_archive_exception(xml_archive_exception::invalid_tag_name);
        }
    }
}

// The entity that stands for c in XML text, or null when c is written as is.
inline const char* xml_entity(unsigned long c) noexcept {
    switch (c) {
        case '"':
            return "&quot;";
        case '&':
            return "&amp;";
        case '\'':
            return "&apos;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        default:
            return nullptr;
    }
}

}  // namespace detail

template <class Archive>
class basic_xml_oarchive : public detail::common_oarchive<Archive> {
public:
    using detail::common_oarchive<Archive>::save_override;

    // Every value is written as one element named by the caller.
    template <class T>
    void save_override(const serialization::nvp<T>& t) {
        this->This()->save_start(t.name());
        this->This()->save_override(t.const_value());
        this->This()->save_end(t.name());
    }

    // A built-in array: its count and each item as elements of their own,
    // as the standard containers write them.
    template <class T, std::size_t N>
    void save_override(const T (&t)[N]) {
        const collection_size_type count(N);
        *this->This() << serialization::make_nvp("count", count);
        for (std::size_t i = 0; i < N; ++i) {
            *this->This() << serialization::make_nvp("item", t[i]);
        }
    }

    // The core's items, as attributes of the start tag still open.
    void save_override(const class_id_type& t) { write_attribute(VANTLE_ARCHIVE_XML_CLASS_ID(), t, "=\""); }
    void save_override(const class_id_optional_type& t) { write_attribute(VANTLE_ARCHIVE_XML_CLASS_ID(), t, "=\""); }
    void save_override(const class_id_reference_type& t) {
        write_attribute(VANTLE_ARCHIVE_XML_CLASS_ID_REFERENCE(), t, "=\"");
    }
    void save_override(const object_id_type& t) { write_attribute(VANTLE_ARCHIVE_XML_OBJECT_ID(), t, "=\"_"); }
    void save_override(const object_reference_type& t) {
        write_attribute(VANTLE_ARCHIVE_XML_OBJECT_REFERENCE(), t, "=\"_");
    }
    void save_override(const version_type& t) { write_attribute(VANTLE_ARCHIVE_XML_VERSION(), t, "=\""); }
    void save_override(const tracking_type& t) {
        write_attribute(VANTLE_ARCHIVE_XML_TRACKING(), static_cast<bool>(t) ? 1 : 0, "=\"");
    }
    void save_override(const class_name_type& t) {
        const char* key = t;
        if (key != nullptr) {
            write_attribute(VANTLE_ARCHIVE_XML_CLASS_NAME(), key);
        }
    }

    // Counts and versions the caller's layer writes are element content.
    void save_override(const item_version_type& t) { this->This()->save(static_cast<std::uint32_t>(t)); }
    void save_override(const library_version_type& t) { this->This()->save(static_cast<std::uint16_t>(t)); }
    void save_override(const collection_size_type& t) { this->This()->save(static_cast<std::size_t>(t)); }

    // Opens the element of one named value; its start tag stays open for
    // the attributes that follow.
    void save_start(const char* name) {
        if (name == nullptr) {
            return;
        }
        detail::check_xml_tag_name(name);
        this->This()->check_stream();
        close_preamble();
        if (m_depth != 0) {
            this->This()->put('\n');
            indent();
        }
        ++m_depth;
        this->This()->put('<');
        this->This()->put(name);
        m_pending_preamble = true;
        m_indent_next = false;
    }

    void save_end(const char* name) {
        if (name == nullptr) {
            return;
        }
        detail::check_xml_tag_name(name);
        this->This()->check_stream();
        close_preamble();
        --m_depth;
        if (m_indent_next) {
            this->This()->put('\n');
            indent();
        }
        m_indent_next = true;
        this->This()->put("</", 2);
        this->This()->put(name);
        this->This()->put('>');
        if (m_depth == 0) {
            this->This()->put('\n');
        }
    }

    void end_preamble() override { close_preamble(); }

    // One tab per open element.
    void indent() {
        static const char tabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
        const std::size_t per_write = sizeof(tabs) - 1;
        for (std::size_t left = m_depth > 0 ? static_cast<std::size_t>(m_depth) : 0; left != 0;) {
            const std::size_t n = left < per_write ? left : per_write;
            this->This()->put(tabs, n);
            left -= n;
        }
    }

    // A text attribute, escaped.
    void write_attribute(const char* name, const char* text) {
        this->This()->check_stream();
        this->This()->put(' ');
        this->This()->put(name);
        this->This()->put("=\"", 2);
        this->This()->put_escaped(text, std::strlen(text));
        this->This()->put('"');
    }

    // A number attribute; conjunction is what follows the name ("=\"" or
    // "=\"_").
    void write_attribute(const char* name, long long number, const char* conjunction) {
        this->This()->check_stream();
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof(digits), number);
        this->This()->put(' ');
        this->This()->put(name);
        this->This()->put(conjunction);
        this->This()->put(digits, static_cast<std::size_t>(result.ptr - digits));
        this->This()->put('"');
    }

    // The root element's end tag.
    static constexpr const char* root_end_tag = "</vantle_serialization>\n";
    void windup() { this->This()->put(root_end_tag); }

protected:
    explicit basic_xml_oarchive(unsigned flags)
        : detail::common_oarchive<Archive>(flags), m_depth(0), m_pending_preamble(false), m_indent_next(false) {}

    // The prologue and the root element's start tag.
    void init() {
        this->This()->put("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n");
        this->This()->put("<!DOCTYPE vantle_serialization>\n");
        this->This()->put("<vantle_serialization");
        write_attribute(VANTLE_ARCHIVE_XML_SIGNATURE(), VANTLE_ARCHIVE_SIGNATURE());
        write_attribute(VANTLE_ARCHIVE_XML_VERSION(), static_cast<std::uint16_t>(VANTLE_ARCHIVE_VERSION()), "=\"");
        this->This()->put(">\n", 2);
    }

    void close_preamble() {
        if (m_pending_preamble) {
            this->This()->put('>');
            m_pending_preamble = false;
        }
    }

    void set_indent_next() noexcept { m_indent_next = true; }

private:
    std::int32_t m_depth;
    bool m_pending_preamble;
    bool m_indent_next;
};

}  // namespace archive
}  // namespace vantle

#endif
