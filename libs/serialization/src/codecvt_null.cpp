// The wide null facet: each wide character is stored as its native bytes.
#include <vantle/archive/codecvt_null.hpp>

#include <cstring>

namespace vantle {
namespace archive {

// Copies wide characters to and from a byte buffer unchanged, so one character takes
// sizeof(wchar_t) chars in the machine's own byte order. Both directions walk the two ranges
// together and report through the next pointers how far they got. The conversion state argument is
// ignored, so nothing is carried from one call to the next.
codecvt_null<wchar_t>::codecvt_null(std::size_t no_locale_manage)
    : std::codecvt<wchar_t, char, std::mbstate_t>(no_locale_manage) {}

codecvt_null<wchar_t>::~codecvt_null() = default;

std::codecvt_base::result codecvt_null<wchar_t>::do_out(std::mbstate_t&, const wchar_t* first1, const wchar_t* last1,
                                                        const wchar_t*& next1, char* first2, char* last2,
                                                        char*& next2) const {
    while (first1 != last1) {
        // Characters are never split: with a 4-byte wchar_t and 6 bytes of room, one is written
        // and partial is returned with next1 at the second.
        if (static_cast<std::size_t>(last2 - first2) < sizeof(wchar_t)) {
            next1 = first1;
            next2 = first2;
            return std::codecvt_base::partial;
        }
        // The byte buffer need not be aligned for wchar_t, so the copy goes through memcpy.
        std::memcpy(first2, first1, sizeof(wchar_t));
        first2 += sizeof(wchar_t);
        ++first1;
    }
    next1 = first1;
    next2 = first2;
    return std::codecvt_base::ok;
}

std::codecvt_base::result codecvt_null<wchar_t>::do_in(std::mbstate_t&, const char* first1, const char* last1,
                                                       const char*& next1, wchar_t* first2, wchar_t* last2,
                                                       wchar_t*& next2) const {
    while (first1 != last1 && first2 != last2) {
        // With 4-byte characters, 10 input bytes give two characters; next1 then points at the 2
        // leftover bytes, for the caller to complete.
        if (static_cast<std::size_t>(last1 - first1) < sizeof(wchar_t)) {
            next1 = first1;
            next2 = first2;
            return std::codecvt_base::partial;
        }
        std::memcpy(first2, first1, sizeof(wchar_t));
        first1 += sizeof(wchar_t);
        ++first2;
    }
    next1 = first1;
    next2 = first2;
    return std::codecvt_base::ok;
}

int codecvt_null<wchar_t>::do_encoding() const noexcept {
    return sizeof(wchar_t);
}

int codecvt_null<wchar_t>::do_max_length() const noexcept {
    return sizeof(wchar_t);
}

// Returning true would let a file buffer bypass do_in and do_out.
bool codecvt_null<wchar_t>::do_always_noconv() const noexcept {
    return false;
}

}  // namespace archive
}  // namespace vantle
