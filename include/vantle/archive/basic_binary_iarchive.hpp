// The item layer of the binary input archive: the signature and version of
// the header, and the width of each item, which depends on the library
// version that wrote the archive.
#ifndef VANTLE_ARCHIVE_BASIC_BINARY_IARCHIVE_HPP
#define VANTLE_ARCHIVE_BASIC_BINARY_IARCHIVE_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/detail/common_iarchive.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace vantle {
namespace archive {

template <class Archive>
class basic_binary_iarchive : public detail::common_iarchive<Archive> {
public:
    using detail::common_iarchive<Archive>::load_override;

    void load_override(version_type& t) {
        // Class versions took one byte in library versions 3 to 5 and 7,
        // two in 6, four before and after.
        const unsigned lv = this->get_library_version();
        if (lv <= 2 || lv >= 8) {
            t = version_type(load_as<std::uint32_t>());
        } else if (lv == 6) {
            t = version_type(load_as<std::uint16_t>());
        } else {
            t = version_type(load_as<std::uint8_t>());
        }
    }
    void load_override(item_version_type& t) { t = item_version_type(load_as<std::uint32_t>()); }
    void load_override(library_version_type& t) { t = library_version_type(load_as<std::uint16_t>()); }
    void load_override(collection_size_type& t) {
        // The native size type from library version 6 on, 32 bits before.
        if (this->get_library_version() >= 6) {
            t = collection_size_type(load_as<std::size_t>());
        } else {
            t = collection_size_type(load_as<std::uint32_t>());
        }
    }
    void load_override(object_id_type& t) { t = object_id_type(load_as<std::uint32_t>()); }
    void load_override(class_id_type& t) { t = class_id_type(load_as<std::int16_t>()); }
    void load_override(class_id_optional_type&) {}
    void load_override(tracking_type& t) { this->This()->load(t.value()); }
    void load_override(class_name_type& t) {
        std::string name;
        this->This()->load_bounded(name, class_name_type::max_length);
        char* buffer = t;
        std::memcpy(buffer, name.data(), name.size());
        buffer[name.size()] = '\0';
    }

protected:
    explicit basic_binary_iarchive(unsigned flags) : detail::common_iarchive<Archive>(flags) {}

    void init() {
        // The stored length is checked first: a wrong one cannot be the
        // signature, and must not size an allocation.
        const char* const signature = VANTLE_ARCHIVE_SIGNATURE();
        const std::size_t expected = std::strlen(signature);
        if (load_as<std::size_t>() != expected) {
            throw archive_exception(archive_exception::invalid_signature);
        }
        std::string stored(expected, '\0');
        this->This()->load_binary(&stored[0], expected);
        if (stored != signature) {
            throw archive_exception(archive_exception::invalid_signature);
        }

        // The version was one byte in old archives and two (low byte first)
        // later; library version 7 wrote either.
        const unsigned version = load_as<std::uint8_t>();
        if (version == 6 || version >= 8) {
            load_as<std::uint8_t>();
        } else if (version == 7 && this->This()->peek_byte() == 0) {
            load_as<std::uint8_t>();
        }
        this->set_library_version(library_version_type(static_cast<std::uint16_t>(version)));
        if (version > VANTLE_ARCHIVE_VERSION()) {
            throw archive_exception(archive_exception::unsupported_version);
        }
    }

private:
    template <class T>
    T load_as() {
        T t{};
        this->This()->load(t);
        return t;
    }
};

}  // namespace archive
}  // namespace vantle

#endif
