// The text that names a class in error messages: its export key when it has
// one, otherwise its type name as written in the source.
#ifndef VANTLE_ARCHIVE_DETAIL_CLASS_TEXT_HPP
#define VANTLE_ARCHIVE_DETAIL_CLASS_TEXT_HPP

#include <vantle/serialization/extended_type_info.hpp>

#include <cxxabi.h>

#include <cstdlib>
#include <string>

namespace vantle {
namespace archive {
namespace detail {

inline std::string demangled_name(const char* name) {
    if (name == nullptr) {
        return "<unknown class>";
    }
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (readable == nullptr) {
        return name;
    }
    std::string result(readable);
    std::free(readable);
    return result;
}

inline std::string class_text(const serialization::extended_type_info& eti) {
    const char* key = eti.get_key();
    return key != nullptr ? std::string(key) : demangled_name(eti.debug_name());
}

}  // namespace detail
}  // namespace archive
}  // namespace vantle

#endif
