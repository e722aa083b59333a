// The serializer interfaces the archive core calls: one object serializer
// and one pointer serializer per (archive, class) pair, each implemented by
// the caller's templates.
#ifndef VANTLE_ARCHIVE_DETAIL_BASIC_SERIALIZER_HPP
#define VANTLE_ARCHIVE_DETAIL_BASIC_SERIALIZER_HPP

#include <vantle/archive/basic_archive.hpp>
#include <vantle/serialization/config.hpp>
#include <vantle/serialization/extended_type_info.hpp>

namespace vantle {
namespace archive {
namespace detail {

// Splits serialization of a class into two linked halves: an object serializer that saves or loads
// the data at a given address, and a pointer serializer that handles objects reached through
// pointers. The core works with void addresses and these virtual calls, so only the
// implementations know the real type. Both halves carry the class's type descriptor, and each can
// lead to the other. Loading through a pointer takes storage first and then builds the object in
// it.
class basic_oarchive;
class basic_iarchive;
class basic_pointer_oserializer;
class basic_pointer_iserializer;

class VANTLE_SERIALIZATION_DECL basic_serializer {
public:
    // Serializers are known by address, both in the links between the two halves and in the
    // serializer maps, so a copy would be a different serializer.
    basic_serializer(const basic_serializer&) = delete;
    basic_serializer& operator=(const basic_serializer&) = delete;
    const serialization::extended_type_info& get_eti() const noexcept { return *m_eti; }
    const serialization::extended_type_info& get_debug_info() const noexcept { return *m_eti; }

protected:
    // Keeps only the address of the descriptor, which must therefore outlive any use of get_eti or
    // get_debug_info.
    explicit basic_serializer(const serialization::extended_type_info& eti) noexcept : m_eti(&eti) {}
    // Protected, so code outside the hierarchy cannot delete a serializer through this base.
    virtual ~basic_serializer();

private:
    const serialization::extended_type_info* m_eti;
};

class VANTLE_SERIALIZATION_DECL basic_oserializer : public basic_serializer {
public:
    const basic_pointer_oserializer* get_bpos() const noexcept { return m_bpos; }
    // Stores a plain pointer without taking ownership; a later call replaces the earlier link. The
    // pointer serializer must stay alive while the link is in use.
    void set_bpos(const basic_pointer_oserializer* bpos) noexcept { m_bpos = bpos; }

    virtual void save_data(basic_oarchive& ar, const void* x) const = 0;
    virtual bool has_class_info() const = 0;
    virtual bool is_tracked(unsigned flags) const = 0;
    virtual version_type current_version() const = 0;
    virtual bool is_dynamic_type() const = 0;

protected:
    explicit basic_oserializer(const serialization::extended_type_info& eti) noexcept;
    ~basic_oserializer() override;

private:
    const basic_pointer_oserializer* m_bpos;
};

class VANTLE_SERIALIZATION_DECL basic_iserializer : public basic_serializer {
public:
    const basic_pointer_iserializer* get_bpis_ptr() const noexcept { return m_bpis; }
    void set_bpis(const basic_pointer_iserializer* bpis) noexcept { m_bpis = bpis; }

    // The version passed in is separate from current_version, so an implementation can tell data
    // of an older layout from the present one.
    virtual void load_data(basic_iarchive& ar, void* x, unsigned file_version) const = 0;
    virtual bool has_class_info() const = 0;
    virtual bool is_tracked(unsigned flags) const = 0;
    virtual version_type current_version() const = 0;
    virtual bool is_dynamic_type() const = 0;
    // Takes a void pointer because the caller does not know the type; the implementation has to
    // restore it before destroying the object.
    virtual void delete_object(void* p) const = 0;

protected:
    explicit basic_iserializer(const serialization::extended_type_info& eti) noexcept;
    ~basic_iserializer() override;

private:
    const basic_pointer_iserializer* m_bpis;
};

class VANTLE_SERIALIZATION_DECL basic_pointer_oserializer : public basic_serializer {
public:
    // The link back from pointer to object serializer. It returns a reference, so unlike get_bpos
    // it has no null result.
    virtual const basic_oserializer& object_serializer() const = 0;
    virtual void save_through_pointer(basic_oarchive& ar, const void* x) const = 0;

protected:
    explicit basic_pointer_oserializer(const serialization::extended_type_info& eti) noexcept;
    ~basic_pointer_oserializer() override;
};

class VANTLE_SERIALIZATION_DECL basic_pointer_iserializer : public basic_serializer {
public:
    // Gives memory only: no object lives there until load_through_pointer has constructed one, so
    // the result must not go to delete_object before that.
    virtual void* allocate_storage() const = 0;
    virtual const basic_iserializer& object_loader() const = 0;
    // Constructs the object in the storage x and loads it.
    virtual void load_through_pointer(basic_iarchive& ar, void* x, unsigned file_version) const = 0;

protected:
    explicit basic_pointer_iserializer(const serialization::extended_type_info& eti) noexcept;
    ~basic_pointer_iserializer() override;
};

}  // namespace detail
}  // namespace archive
}  // namespace vantle

#endif
