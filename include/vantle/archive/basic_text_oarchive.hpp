// The token layer of the text output archive: separators between tokens,
// the header, and the text form of each item the core writes.
#ifndef VANTLE_ARCHIVE_BASIC_TEXT_OARCHIVE_HPP
#define VANTLE_ARCHIVE_BASIC_TEXT_OARCHIVE_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/detail/common_oarchive.hpp>

#include <cstdint>
#include <cstring>

namespace vantle {
namespace archive {

// Turns the archive core's bookkeeping items into text tokens by casting each to a plain integer,
// bool or C string and passing it to the save of the derived Archive, which also supplies put.
// Separators are lazy: m_delimiter holds the one that is due, and newtoken writes it just before a
// token. The header from init has to go out before any other token.
template <class Archive>
class basic_text_oarchive : public detail::common_oarchive<Archive> {
public:
    using detail::common_oarchive<Archive>::save_override;

    void save_override(const version_type& t) { this->This()->save(static_cast<std::uint32_t>(t)); }
    void save_override(const item_version_type& t) { this->This()->save(static_cast<std::uint32_t>(t)); }
    void save_override(const library_version_type& t) { this->This()->save(static_cast<std::uint16_t>(t)); }
    void save_override(const collection_size_type& t) { this->This()->save(static_cast<std::size_t>(t)); }
    void save_override(const object_id_type& t) {
        // Every new tracked object starts a line.
        newline();
        this->This()->save(static_cast<std::uint32_t>(t));
    }
    void save_override(const object_reference_type& t) { this->This()->save(static_cast<std::uint32_t>(t)); }
    void save_override(const class_id_type& t) { this->This()->save(static_cast<std::int16_t>(t)); }
    void save_override(const class_id_reference_type& t) { this->This()->save(static_cast<std::int16_t>(t)); }
    // Leaves no token and no separator, so a reader must not expect anything in this position.
    void save_override(const class_id_optional_type&) {}
    void save_override(const tracking_type& t) { this->This()->save(static_cast<bool>(t)); }
    void save_override(const class_name_type& t) {
        const char* key = t;
        // A name of exactly max_length characters still passes. The check comes before save, so a
        // rejected name leaves no partial token behind.
        if (std::strlen(key) > class_name_type::max_length) {
            throw archive_exception(archive_exception::class_name_too_long);
        }
        this->This()->save(key);
    }

    // Writes the separator due before the next token.
    void newtoken() {
        // From none, three tokens a, b, c with newline() called before c come out as "a b", a line
        // break, then "c". Each case leaves space as the state, so a line break is written once.
        switch (m_delimiter) {
            case eol:
                this->This()->put('\n');
                m_delimiter = space;
                break;
            case space:
                this->This()->put(' ');
                break;
            case none:
                m_delimiter = space;
                break;
        }
    }
    // Only records the request: repeated calls before a token give one break, and a call after the
    // last token gives none.
    void newline() { m_delimiter = eol; }

protected:
    enum delimiter_type { none, eol, space };

    explicit basic_text_oarchive(unsigned flags) : detail::common_oarchive<Archive>(flags), m_delimiter(none) {}

    // Calls into the derived Archive, so its output side must be ready by then; the constructor
    // here does not call it.
    void init() {
        this->This()->save(VANTLE_ARCHIVE_SIGNATURE());
        *this->This() << VANTLE_ARCHIVE_VERSION();
    }

    delimiter_type m_delimiter;
};

}  // namespace archive
}  // namespace vantle

#endif
