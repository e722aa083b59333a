// The UTF-8 to wide-character conversion facet (sequences of up to six octets,
// values up to 31 bits). Each library compiles its own copy into its own
// namespace: define VANTLE_UTF8_BEGIN_NAMESPACE, VANTLE_UTF8_END_NAMESPACE and
// VANTLE_UTF8_DECL, then include this header (and, in one source, the .ipp).
// No include guard on purpose: one translation unit may see several copies.

#include <cstddef>
#include <cwchar>
#include <locale>

#ifndef VANTLE_UTF8_BEGIN_NAMESPACE
#error "define VANTLE_UTF8_BEGIN_NAMESPACE, VANTLE_UTF8_END_NAMESPACE and VANTLE_UTF8_DECL first"
#endif

VANTLE_UTF8_BEGIN_NAMESPACE

class VANTLE_UTF8_DECL utf8_codecvt_facet : public std::codecvt<wchar_t, char, std::mbstate_t> {
public:
    // no_locale_manage is the locale reference count: 0 lets a locale that
    // holds the facet delete it.
    explicit utf8_codecvt_facet(std::size_t no_locale_manage = 0);
    ~utf8_codecvt_facet() override;

    // Octets of the sequence a lead octet starts (6 for octets that cannot
    // lead, continuation octets included).
    static unsigned int get_octet_count(unsigned char lead_octet);
    // Continuation octets needed to write a wide character.
    static unsigned int get_cont_octet_out_count(wchar_t word);

protected:
    result do_in(std::mbstate_t& state, const char* from, const char* from_end, const char*& from_next, wchar_t* to,
                 wchar_t* to_end, wchar_t*& to_next) const override;
    result do_out(std::mbstate_t& state, const wchar_t* from, const wchar_t* from_end, const wchar_t*& from_next,
                  char* to, char* to_end, char*& to_next) const override;
    result do_unshift(std::mbstate_t& state, char* from, char* to, char*& next) const override;
    int do_encoding() const noexcept override;
    bool do_always_noconv() const noexcept override;
    int do_length(std::mbstate_t& state, const char* from, const char* from_end, std::size_t max_limit) const override;
    // Forwards to the standard form, for callers holding a const state.
    virtual int do_length(const std::mbstate_t& state, const char* from, const char* from_end,
                          std::size_t max_limit) const;
    int do_max_length() const noexcept override;
};

VANTLE_UTF8_END_NAMESPACE
