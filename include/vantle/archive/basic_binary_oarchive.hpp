// The item layer of the binary output archive: the signature and version of
// the header, and the fixed width of each item the core writes.
#ifndef VANTLE_ARCHIVE_BASIC_BINARY_OARCHIVE_HPP
#define VANTLE_ARCHIVE_BASIC_BINARY_OARCHIVE_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/detail/common_oarchive.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vantle {
namespace archive {

// Turns the archive's bookkeeping items into plain values of a chosen integer type and hands each
// to the save of the most derived archive, reached through This(). The cast picks the save
// overload and so the item's width in the output, which a reader has to match. The using
// declaration keeps the base's save_override overloads visible beside the ones declared here,
// which would otherwise hide them.
template <class Archive>
class basic_binary_oarchive : public detail::common_oarchive<Archive> {
public:
    using detail::common_oarchive<Archive>::save_override;

    void save_override(const version_type& t) { this->This()->save(static_cast<std::uint32_t>(t)); }
    void save_override(const item_version_type& t) { this->This()->save(static_cast<std::uint32_t>(t)); }
    void save_override(const library_version_type& t) { this->This()->save(static_cast<std::uint16_t>(t)); }
    // Takes the platform's std::size_t, so the count fills 8 bytes where that type is 64 bits wide
    // and 4 where it is 32.
    void save_override(const collection_size_type& t) { this->This()->save(static_cast<std::size_t>(t)); }
    void save_override(const object_id_type& t) { this->This()->save(static_cast<std::uint32_t>(t)); }
    void save_override(const object_reference_type& t) { this->This()->save(static_cast<std::uint32_t>(t)); }
    void save_override(const class_id_type& t) { this->This()->save(static_cast<std::int16_t>(t)); }
    void save_override(const class_id_reference_type& t) { this->This()->save(static_cast<std::int16_t>(t)); }
    // Writes nothing, not even a placeholder, so the next item follows directly.
    void save_override(const class_id_optional_type&) {}
    void save_override(const tracking_type& t) { this->This()->save(static_cast<bool>(t)); }
    void save_override(const class_name_type& t) {
        const char* key = t;
        // Tested before the save, so a refused name leaves no partial output; a name of exactly
        // max_length characters still passes.
        if (std::strlen(key) > class_name_type::max_length) {
            throw archive_exception(archive_exception::class_name_too_long);
        }
        // With basic_binary_oprimitive's save, a name of three characters becomes a std::size_t 3
        // and then three bytes, without the terminating null.
        this->This()->save(key);
    }

protected:
    explicit basic_binary_oarchive(unsigned flags) : detail::common_oarchive<Archive>(flags) {}

    // Not called by the constructor, during which the derived archive that This() refers to is not
    // yet built. An archive that also inherits basic_binary_oprimitive has to qualify the call,
    // since that class has its own init.
    void init() {
        this->This()->save(VANTLE_ARCHIVE_SIGNATURE());
        save_override(VANTLE_ARCHIVE_VERSION());
    }
};

}  // namespace archive
}  // namespace vantle

#endif
