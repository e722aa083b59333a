// The wide text output archive: an object graph written to a wide character
// stream as decimal and textual tokens.
#ifndef VANTLE_ARCHIVE_TEXT_WOARCHIVE_HPP
#define VANTLE_ARCHIVE_TEXT_WOARCHIVE_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/basic_text_oarchive.hpp>
#include <vantle/archive/basic_text_oprimitive.hpp>
#include <vantle/archive/detail/archive_wserializer_map.hpp>
#include <vantle/archive/detail/register_archive.hpp>
#include <vantle/archive/detail/wide_text.hpp>

#include <cstddef>
#include <cstring>
#include <cwchar>
#include <locale>
#include <ostream>
#include <string>

namespace vantle {
namespace archive {

// Writes values to a wide stream as separated tokens, text as a length, one blank and the
// characters. Narrow text is widened byte by byte with the stream's ctype facet, wide text is
// passed on unchanged. Lengths go through the generic save, which handles the preamble and the
// separator. That save and save_binary share the base's m_delimiter, which decides what precedes
// the next token.
template <class Archive>
class text_woarchive_impl : public basic_text_oprimitive<std::wostream>, public basic_text_oarchive<Archive> {
public:
    using basic_text_oarchive<Archive>::save_override;
    using basic_text_oprimitive<std::wostream>::put;

    template <class T>
    void save(const T& t) {
        this->end_preamble();
        this->newtoken();
        basic_text_oprimitive<std::wostream>::save(t);
    }
    // Needs a non-null, NUL-terminated pointer; the std::string overload keeps embedded NULs.
    void save(const char* s) { save_narrow(s, std::strlen(s)); }
    void save(const std::string& s) { save_narrow(s.data(), s.size()); }
    void save(const wchar_t* ws) { save_wide(ws, std::wcslen(ws)); }
    void save(const std::wstring& ws) { save_wide(ws.data(), ws.size()); }

    // A newline on each side of the block, so the next token needs no
    // separator of its own.
    void save_binary(const void* address, std::size_t count) {
        this->end_preamble();
        this->check_stream();
        this->put(L'\n');
        basic_text_oprimitive<std::wostream>::save_binary(address, count);
        this->put(L'\n');
        // Set after the closing newline, which already separates the block from what follows.
        this->m_delimiter = basic_text_oarchive<Archive>::none;
    }

protected:
    text_woarchive_impl(std::wostream& os, unsigned flags)
        : basic_text_oprimitive<std::wostream>(os, (flags & skip_codecvt) != 0), basic_text_oarchive<Archive>(flags) {}

    void init() { basic_text_oarchive<Archive>::init(); }

private:
    void save_narrow(const char* s, std::size_t size) {
        // The byte count is also the number of wide characters written, because widen_byte gives
        // one for each byte. The reader relies on this.
        save(size);
        this->os.put(L' ');
        const auto& ct = std::use_facet<std::ctype<wchar_t>>(this->os.getloc());
        for (std::size_t i = 0; i < size; ++i) {
            // A byte that doesn't survive widening and narrowing is escaped: 0xE9 would be written
            // as 0xDCE9, which narrow_byte turns back into 0xE9.
            this->os.put(detail::widen_byte(ct, s[i]));
        }
    }
    void save_wide(const wchar_t* ws, std::size_t size) {
        save(size);
        this->os.put(L' ');
        // The count is in wide characters, not bytes; how they are encoded outside is up to the
        // stream.
        this->os.write(ws, static_cast<std::streamsize>(size));
    }
};

class VANTLE_SYMBOL_VISIBLE text_woarchive : public text_woarchive_impl<text_woarchive> {
public:
    explicit text_woarchive(std::wostream& os, unsigned flags = 0) : text_woarchive_impl<text_woarchive>(os, flags) {
        // init runs in this constructor's body, once both bases are built.
        if ((flags & skip_header) == 0) {
            init();
        }
    }
    ~text_woarchive() override = default;
};

}  // namespace archive
}  // namespace vantle

VANTLE_SERIALIZATION_REGISTER_ARCHIVE(vantle::archive::text_woarchive)

#endif
