// The vocabulary every archive shares: the item types the core writes and
// reads (each a distinct type so a format can write each its own way), the
// archive flags, the helper collection, and the signature and layout version.
#ifndef VANTLE_ARCHIVE_BASIC_ARCHIVE_HPP
#define VANTLE_ARCHIVE_BASIC_ARCHIVE_HPP

#include <vantle/serialization/config.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vantle {
namespace archive {

namespace detail {

// An integer wrapped so that each item kind is its own type.
template <class Tag, class V>
class strong_integer {
public:
    using base_type = V;
    constexpr strong_integer() noexcept : m_t(0) {}
    constexpr explicit strong_integer(V t) noexcept : m_t(t) {}
    constexpr operator V() const noexcept { return m_t; }
    V& value() noexcept { return m_t; }
    constexpr V value() const noexcept { return m_t; }

private:
    V m_t;
};

struct library_version_tag;
struct version_tag;
struct item_version_tag;
struct collection_size_tag;
struct object_id_tag;
struct object_reference_tag;
struct class_id_tag;
struct class_id_optional_tag;
struct class_id_reference_tag;

}  // namespace detail

using library_version_type = detail::strong_integer<detail::library_version_tag, std::uint16_t>;
using version_type = detail::strong_integer<detail::version_tag, std::uint32_t>;
using item_version_type = detail::strong_integer<detail::item_version_tag, std::uint32_t>;
using collection_size_type = detail::strong_integer<detail::collection_size_tag, std::size_t>;
using object_id_type = detail::strong_integer<detail::object_id_tag, std::uint32_t>;
using object_reference_type = detail::strong_integer<detail::object_reference_tag, std::uint32_t>;
using class_id_type = detail::strong_integer<detail::class_id_tag, std::int16_t>;
using class_id_optional_type = detail::strong_integer<detail::class_id_optional_tag, std::int16_t>;
using class_id_reference_type = detail::strong_integer<detail::class_id_reference_tag, std::int16_t>;

// Whether objects of a class are tracked, as written in the class preamble.
class tracking_type {
public:
    constexpr explicit tracking_type(bool t = false) noexcept : m_t(t) {}
    constexpr operator bool() const noexcept { return m_t; }
    bool& value() noexcept { return m_t; }

private:
    bool m_t;
};

// A class key; on output it points at the key, on input at a buffer of
// max_length + 1 characters owned by the reader.
class class_name_type {
public:
    static constexpr std::size_t max_length = 127;
    explicit class_name_type(const char* key) noexcept : m_t(const_cast<char*>(key)) {}
    explicit class_name_type(char* buffer) noexcept : m_t(buffer) {}
    operator const char*() const noexcept { return m_t; }
    operator char*() noexcept { return m_t; }

private:
    char* m_t;
};

// The class id that marks a null pointer.
constexpr std::int16_t null_pointer_tag = -1;

enum archive_flags : unsigned {
    skip_header = 1,
    skip_codecvt = 2,
    skip_tag_checking = 4,
};

// The archive signature, "serialization::archive".
VANTLE_SERIALIZATION_DECL const char* VANTLE_ARCHIVE_SIGNATURE();
// The layout version this library writes (20).
VANTLE_SERIALIZATION_DECL library_version_type VANTLE_ARCHIVE_VERSION();

namespace detail {

// Objects the application's serializers attach to one archive for its
// lifetime (e.g. the table that keeps shared objects shared).
class helper_collection {
public:
    helper_collection() = default;
    helper_collection(const helper_collection&) = delete;
    helper_collection& operator=(const helper_collection&) = delete;
    ~helper_collection() {
        // Released last first: a helper may rely on one attached before it.
        while (!m_helpers.empty()) {
            m_helpers.pop_back();
        }
    }

    // The helper of type Helper filed under id, made on first request.
    template <class Helper>
    Helper& find_helper(const void* id) {
        for (auto& entry : m_helpers) {
            if (entry.first == id) {
                return *static_cast<Helper*>(entry.second.get());
            }
        }
        auto helper = std::make_shared<Helper>();
        Helper& result = *helper;
        m_helpers.emplace_back(id, std::move(helper));
        return result;
    }

private:
    std::vector<std::pair<const void*, std::shared_ptr<void>>> m_helpers;
};

}  // namespace detail
}  // namespace archive
}  // namespace vantle

#endif
