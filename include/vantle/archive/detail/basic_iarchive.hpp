// The format-independent half of every input archive: the tables of classes
// and objects met so far, re-linking of shared objects, creation of the
// objects pointers refer to, and their deletion after a failed load.
#ifndef VANTLE_ARCHIVE_DETAIL_BASIC_IARCHIVE_HPP
#define VANTLE_ARCHIVE_DETAIL_BASIC_IARCHIVE_HPP

#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/detail/basic_serializer.hpp>
#include <vantle/serialization/config.hpp>
#include <vantle/serialization/extended_type_info.hpp>

#include <cstddef>
#include <cstdint>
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
    // Deletes the objects created by pointer loads (tracked or not) whose
    // load finished and that no owner of the caller's holds; safe to call
    // twice.
    void delete_created_pointers();
    // The object a pointer load created at address has been handed to an
    // owner of the caller's (a smart pointer); delete_created_pointers then
    // leaves it to that owner.
    void release_created_pointer(const void* address) noexcept;

    // Objects nested inside one another deeper than this are refused
    // whatever the stack; before that, a level is refused when the loading
    // thread's stack is nearly used up, so a hostile archive cannot
    // overflow it.
    static constexpr unsigned max_nesting_depth = 10000;
    // Throws input_stream_error when the calling thread has too little
    // stack left for one more level of nesting.
    void check_stack_room() const;

    // The number of object entries so far; a mark for the two below.
    std::size_t object_count() const noexcept;
    // Objects loaded in place, entered at or after the mark first, that lay
    // in [old_begin, old_end) now lie at the same offsets from new_begin
    // (a container moved its elements while loading them).
    void relocate_objects(std::size_t first, const void* old_begin, const void* old_end,
                          const void* new_begin) noexcept;
    // Whether a pointer loaded so far refers to an object loaded in place in
    // [begin, end) and entered at or after the mark first (whose move would
    // leave that pointer dangling).
    bool referenced_within(std::size_t first, const void* begin, const void* end) const noexcept;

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
