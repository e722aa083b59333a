// The format-independent half of every output archive: numbers classes and
// objects, writes the bookkeeping items before each object, and hands every
// item to the writers a format implements.
#ifndef VANTLE_ARCHIVE_DETAIL_BASIC_OARCHIVE_HPP
#define VANTLE_ARCHIVE_DETAIL_BASIC_OARCHIVE_HPP

#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/detail/basic_serializer.hpp>
#include <vantle/serialization/config.hpp>

#include <memory>

namespace vantle {
namespace archive {
namespace detail {

class basic_oarchive_impl;

class VANTLE_SERIALIZATION_DECL basic_oarchive {
public:
    basic_oarchive(const basic_oarchive&) = delete;
    basic_oarchive& operator=(const basic_oarchive&) = delete;

    // Makes the class known (fixing its class id) without writing anything.
    void register_basic_serializer(const basic_oserializer& bos);
    void save_object(const void* x, const basic_oserializer& bos);
    void save_pointer(const void* t, const basic_pointer_oserializer* bpos);

    virtual void end_preamble();
    library_version_type get_library_version() const;
    unsigned get_flags() const;
    helper_collection& get_helper_collection() noexcept { return m_helpers; }

    // Item writers, one per item kind; each format writes them its own way.
    virtual void write_item(const version_type& t) = 0;
    virtual void write_item(const object_id_type& t) = 0;
    virtual void write_item(const object_reference_type& t) = 0;
    virtual void write_item(const class_id_type& t) = 0;
    virtual void write_item(const class_id_optional_type& t) = 0;
    virtual void write_item(const class_id_reference_type& t) = 0;
    virtual void write_item(const class_name_type& t) = 0;
    virtual void write_item(const tracking_type& t) = 0;

protected:
    explicit basic_oarchive(unsigned flags = 0);
    virtual ~basic_oarchive();

private:
    helper_collection m_helpers;
    std::unique_ptr<basic_oarchive_impl> pimpl;
};

}  // namespace detail
}  // namespace archive
}  // namespace vantle

#endif
