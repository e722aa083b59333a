// The XML layer of the XML input archive: the element of each named value,
// the end-tag check, and the core's items taken from the attributes the
// grammar read last.
#ifndef VANTLE_ARCHIVE_BASIC_XML_IARCHIVE_HPP
#define VANTLE_ARCHIVE_BASIC_XML_IARCHIVE_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/detail/common_iarchive.hpp>
#include <vantle/archive/xml_archive_exception.hpp>
#include <vantle/serialization/nvp.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vantle {
namespace archive {

// Loading a named value runs load_start, load_override and load_end in that order, each reached
// through This() so that Archive can supply its own version. The tag parsers leave what they read
// in grammar_values(), and the bookkeeping overloads copy from there without touching the stream,
// so they have to run before a later tag replaces those values. Counts and item versions instead
// take element text through load(). The nesting depth kept by the start and end calls decides
// which end tags are compared.
template <class Archive>
class basic_xml_iarchive : public detail::common_iarchive<Archive> {
public:
    using detail::common_iarchive<Archive>::load_override;

    template <class T>
    void load_override(serialization::nvp<T>& t) {
        this->This()->load_start(t.name());
        this->This()->load_override(t.value());
        this->This()->load_end(t.name());
    }

    template <class T, std::size_t N>
    void load_override(T (&t)[N]) {
        collection_size_type count;
        *this->This() >> serialization::make_nvp("count", count);
        // The count comes from the archive, so it is checked before any item is loaded. With N =
        // 4, a count of 5 throws, while 3 fills t[0] to t[2] and leaves t[3] as it was.
        if (static_cast<std::size_t>(count) > N) {
            throw archive_exception(archive_exception::array_size_too_short);
        }
        for (std::size_t i = 0; i < count; ++i) {
            *this->This() >> serialization::make_nvp("item", t[i]);
        }
    }

    // The core's items: whatever the last tag that carried each attribute
    // set.
    void load_override(class_id_type& t) { t = class_id_type(this->This()->grammar_values().class_id); }
    void load_override(class_id_optional_type&) {}
    void load_override(object_id_type& t) { t = object_id_type(this->This()->grammar_values().object_id); }
    void load_override(version_type& t) { t = version_type(this->This()->grammar_values().version); }
    void load_override(tracking_type& t) { t = tracking_type(this->This()->grammar_values().tracking_level); }
    void load_override(class_name_type& t) {
        const auto& name = this->This()->grammar_values().class_name;
        // A name of exactly max_length passes, so the buffer behind t must hold max_length + 1
        // characters for the terminator.
        if (name.size() > class_name_type::max_length) {
            throw archive_exception(archive_exception::class_name_too_long);
        }
        char* buffer = t;
        std::memcpy(buffer, name.data(), name.size());
        buffer[name.size()] = '\0';
    }

    // Counts and versions the caller's layer reads are element content.
    void load_override(item_version_type& t) { load_number(t); }
    void load_override(library_version_type& t) { load_number(t); }
    void load_override(collection_size_type& t) { load_number(t); }

    // A null name means no element: nothing is parsed and the depth stays put, so load_end must be
    // given null as well.
    void load_start(const char* name) {
        if (name == nullptr) {
            return;
        }
        if (!this->This()->parse_start_tag()) {
            throw archive_exception(archive_exception::input_stream_error);
        }
        ++m_depth;
    }

    void load_end(const char* name) {
        if (name == nullptr) {
            return;
        }
        if (!this->This()->parse_end_tag()) {
            throw archive_exception(archive_exception::input_stream_error);
        }
        --m_depth;
        // The outermost element's end tag is not compared.
        if (m_depth == 0 || (this->get_flags() & skip_tag_checking) != 0) {
            return;
        }
        const auto& read = this->This()->grammar_values().object_name;
        const std::size_t length = std::strlen(name);
        bool same = read.size() == length;
        for (std::size_t i = 0; same && i < length; ++i) {
            using unsigned_char = std::make_unsigned_t<std::decay_t<decltype(read[i])>>;
            // Going through unsigned types lets bytes of 128 and above match: where char is
            // signed, byte 0xE9 is -23, which would differ from a wide 0xE9 (233).
            same = static_cast<unsigned_char>(read[i]) == static_cast<unsigned char>(name[i]);
        }
        if (!same) {
            throw xml_archive_exception(xml_archive_exception::tag_mismatch, name);
        }
    }

protected:
    explicit basic_xml_iarchive(unsigned flags) : detail::common_iarchive<Archive>(flags), m_depth(0) {}

private:
    // Reads the plain base_type first and wraps it afterwards, so Strong must be constructible
    // from its base_type.
    template <class Strong>
    void load_number(Strong& t) {
        typename Strong::base_type v{};
        this->This()->load(v);
        t = Strong(v);
    }

    std::int32_t m_depth;
};

}  // namespace archive
}  // namespace vantle

#endif
