// Code-conversion facets that convert nothing: characters reach the stream
// as they are (narrow) or as their raw in-memory bytes (wide).
#ifndef VANTLE_ARCHIVE_CODECVT_NULL_HPP
#define VANTLE_ARCHIVE_CODECVT_NULL_HPP

#include <vantle/serialization/config.hpp>

#include <cstddef>
#include <cwchar>
#include <locale>

namespace vantle {
namespace archive {

template <class Ch>
class codecvt_null;

template <>
class codecvt_null<char> : public std::codecvt<char, char, std::mbstate_t> {
public:
    // A non-zero count keeps the locale from deleting the facet; its owner
    // does.
    explicit codecvt_null(std::size_t no_locale_manage = 0)
        : std::codecvt<char, char, std::mbstate_t>(no_locale_manage) {}
    ~codecvt_null() override = default;

private:
    bool do_always_noconv() const noexcept override { return true; }
};

template <>
class VANTLE_SERIALIZATION_DECL codecvt_null<wchar_t> : public std::codecvt<wchar_t, char, std::mbstate_t> {
public:
    explicit codecvt_null(std::size_t no_locale_manage = 0);
    ~codecvt_null() override;

protected:
    result do_out(std::mbstate_t& state, const wchar_t* first1, const wchar_t* last1, const wchar_t*& next1,
                  char* first2, char* last2, char*& next2) const override;
    result do_in(std::mbstate_t& state, const char* first1, const char* last1, const char*& next1, wchar_t* first2,
                 wchar_t* last2, wchar_t*& next2) const override;
    int do_encoding() const noexcept override;
    int do_max_length() const noexcept override;
    bool do_always_noconv() const noexcept override;
};

}  // namespace archive
}  // namespace vantle

#endif
