// The format-independent half of every input archive: the tables of classes
// and objects met so far, re-linking of shared objects, creation of the
// objects pointers refer to, and their deletion after a failed load.
#ifndef VANTLE_ARCHIVE_DETAIL_BASIC_IARCHIVE_HPP
#define VANTLE_ARCHIVE_DETAIL_BASIC_IARCHIVE_HPP

#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/detail/basic_serializer.hpp>
#include <vantle/serialization/config.hpp>
#include <vantle/serialization/extended_type_info.hpp>

#include <memory>

namespace vantle {
namespace archive {
namespace detail {

class basic_iarchive_impl;

class VANTLE_SERIALIZATION_DECL basic_iarchive {
public:
    // Finds the pointer loader of a class for this archive class.
    using finder_type = const basic_pointer_iserializer* (*)(const serialization::extended_type_info& eti);

    basic_iarchive(const basic_iarchive&) = delete;
    basic_iarchive& operator=(const basic_iarchive&) = delete;

    void register_basic_serializer(const basic_iserializer& bis);
    void load_object(void* t, const basic_iserializer& bis);
    // Reads a pointer into t (null for the null tag) and returns the pointer
    // loader of the class actually loaded.
    const basic_pointer_iserializer* load_pointer(void*& t, const basic_pointer_iserializer* bpis, finder_type finder);
    void next_object_pointer(void* t) noexcept;
    void reset_object_address(const void* new_address, const void* old_address);
    // Deletes the objects created by pointer loads; safe to call twice.
    void delete_created_pointers();
    // The object a pointer load created at address has been handed to an
    // owner of the caller's (a smart pointer); delete_created_pointers then
    // leaves it to that owner.
    void release_created_pointer(const void* address) noexcept;

    // Objects nested inside one another deeper than this are refused, so a
    // hostile archive cannot overflow the stack.
    static constexpr unsigned max_nesting_depth = 10000;

    void set_library_version(library_version_type archive_library_version);
    library_version_type get_library_version() const;
    unsigned get_flags() const;
    helper_collection& get_helper_collection() noexcept { return m_helpers; }

    // Item readers, one per item kind; each format reads them its own way.
    virtual void read_item(version_type& t) = 0;
    virtual void read_item(object_id_type& t) = 0;
    virtual void read_item(class_id_type& t) = 0;
    virtual void read_item(class_id_optional_type& t) = 0;
    virtual void read_item(class_name_type& t) = 0;
    virtual void read_item(tracking_type& t) = 0;

protected:
    explicit basic_iarchive(unsigned flags = 0);
    virtual ~basic_iarchive();

private:
    helper_collection m_helpers;
    std::unique_ptr<basic_iarchive_impl> pimpl;
};

}  // namespace detail
}  // namespace archive
}  // namespace vantle

#endif
