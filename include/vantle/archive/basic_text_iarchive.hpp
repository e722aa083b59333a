// The token layer of the text input archive: the header and the text form
// of each item the core reads.
#ifndef VANTLE_ARCHIVE_BASIC_TEXT_IARCHIVE_HPP
#define VANTLE_ARCHIVE_BASIC_TEXT_IARCHIVE_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/detail/common_iarchive.hpp>

#include <cstdint>
#include <cstring>
#include <string>

namespace vantle {
namespace archive {

// Every item is read through This(), so the derived archive supplies the actual parsing. The using
// declaration is needed because the overloads declared here would otherwise hide those of the
// base.
template <class Archive>
class basic_text_iarchive : public detail::common_iarchive<Archive> {
public:
    using detail::common_iarchive<Archive>::load_override;

    void load_override(version_type& t) { load_number(t); }
    void load_override(item_version_type& t) { load_number(t); }
    void load_override(library_version_type& t) { load_number(t); }
    void load_override(collection_size_type& t) { load_number(t); }
    void load_override(object_id_type& t) { load_number(t); }
    void load_override(class_id_type& t) { load_number(t); }
    // Reads nothing from the stream and leaves the argument as it was.
    void load_override(class_id_optional_type&) {}
    void load_override(tracking_type& t) { this->This()->load(t.value()); }
    // The caller's buffer must hold max_length + 1 characters: a name of up to 127, then the
    // terminating NUL.
    void load_override(class_name_type& t) {
        std::string name;
        this->This()->load_bounded(name, class_name_type::max_length);
        char* buffer = t;
        std::memcpy(buffer, name.data(), name.size());
        buffer[name.size()] = '\0';
    }

protected:
    explicit basic_text_iarchive(unsigned flags) : detail::common_iarchive<Archive>(flags) {}

    // Reads the signature, then the version, and so must run before any other item is loaded.
    void init() {
        std::string signature;
        // The signature is short; a longer stored length is simply wrong.
        try {
            this->This()->load_bounded(signature, std::strlen(VANTLE_ARCHIVE_SIGNATURE()));
        } catch (const archive_exception& e) {
            // Only the length error is turned into invalid_signature; others, such as a stream
            // error, pass through unchanged.
            if (e.code != archive_exception::class_name_too_long) {
                throw;
            }
            throw archive_exception(archive_exception::invalid_signature);
        }
        if (signature != VANTLE_ARCHIVE_SIGNATURE()) {
            throw archive_exception(archive_exception::invalid_signature);
        }
        library_version_type version;
        load_override(version);
        this->set_library_version(version);
        // Equal and older versions are accepted: with a current version of 20, a stored 20 passes
        // and 21 throws.
        if (version > VANTLE_ARCHIVE_VERSION()) {
            throw archive_exception(archive_exception::unsupported_version);
        }
    }

private:
    // Reads into the plain base type, which selects the load overload, and wraps it afterwards, so
    // a read that throws leaves t untouched.
    template <class Strong>
    void load_number(Strong& t) {
        typename Strong::base_type v{};
        this->This()->load(v);
        t = Strong(v);
    }
};

}  // namespace archive
}  // namespace vantle

#endif
