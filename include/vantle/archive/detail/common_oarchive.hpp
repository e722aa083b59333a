// Joins the saving core and the caller's operators, and routes the core's
// item writers to the format's save_override of each item.
#ifndef VANTLE_ARCHIVE_DETAIL_COMMON_OARCHIVE_HPP
#define VANTLE_ARCHIVE_DETAIL_COMMON_OARCHIVE_HPP

#include <vantle/archive/detail/basic_oarchive.hpp>
#include <vantle/archive/detail/interface_oarchive.hpp>
#include <vantle/archive/detail/oserializer.hpp>

namespace vantle {
namespace archive {
namespace detail {

template <class Archive>
class common_oarchive : public basic_oarchive, public interface_oarchive<Archive> {
public:
    using interface_oarchive<Archive>::This;

    void write_item(const version_type& t) override { This()->save_override(t); }
    void write_item(const object_id_type& t) override { This()->save_override(t); }
    void write_item(const object_reference_type& t) override { This()->save_override(t); }
    void write_item(const class_id_type& t) override { This()->save_override(t); }
    void write_item(const class_id_optional_type& t) override { This()->save_override(t); }
    void write_item(const class_id_reference_type& t) override { This()->save_override(t); }
    void write_item(const class_name_type& t) override { This()->save_override(t); }
    void write_item(const tracking_type& t) override { This()->save_override(t); }

    // Every other value goes through the serialization dispatch.
    template <class T>
    void save_override(const T& t) {
        archive::save(*This(), t);
    }

    void save_start(const char*) {}
    void save_end(const char*) {}

protected:
    explicit common_oarchive(unsigned flags = 0) : basic_oarchive(flags) {}
};

}  // namespace detail
}  // namespace archive
}  // namespace vantle

#endif
