// The text output archive: an object graph written to a narrow character
// stream as decimal and textual tokens.
#ifndef VANTLE_ARCHIVE_TEXT_OARCHIVE_HPP
#define VANTLE_ARCHIVE_TEXT_OARCHIVE_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/basic_text_oarchive.hpp>
#include <vantle/archive/basic_text_oprimitive.hpp>
#include <vantle/archive/detail/register_archive.hpp>

#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>

namespace vantle {
namespace archive {

// Writes values to a narrow stream as separated tokens. The generic save calls end_preamble, then
// newtoken, then lets the primitive base format the value. Text goes out as a length, one blank
// and the raw characters, and its length passes through the generic save, so text is separated
// like a number. The final class names itself as Archive.
template <class Archive>
class text_oarchive_impl : public basic_text_oprimitive<std::ostream>, public basic_text_oarchive<Archive> {
public:
    using basic_text_oarchive<Archive>::save_override;
    using basic_text_oprimitive<std::ostream>::put;

    template <class T>
    void save(const T& t) {
        this->end_preamble();
        this->newtoken();
        basic_text_oprimitive<std::ostream>::save(t);
    }
    // The pointer must be non-null and NUL-terminated. The std::string overload passes its own
    // size, so embedded NULs are kept.
    void save(const char* s) { save_text(s, std::strlen(s)); }
    void save(const std::string& s) { save_text(s.data(), s.size()); }
    void save(const wchar_t* ws) { save_wide(ws, std::wcslen(ws)); }
    void save(const std::wstring& ws) { save_wide(ws.data(), ws.size()); }

    void save_binary(const void* address, std::size_t count) {
        this->end_preamble();
        this->check_stream();
        this->put('\n');
        // The next token starts a line after any block, the empty one too.
        this->m_delimiter = basic_text_oarchive<Archive>::eol;
        basic_text_oprimitive<std::ostream>::save_binary(address, count);
    }

protected:
    text_oarchive_impl(std::ostream& os, unsigned flags)
        : basic_text_oprimitive<std::ostream>(os, (flags & skip_codecvt) != 0), basic_text_oarchive<Archive>(flags) {}

    void init() { basic_text_oarchive<Archive>::init(); }

private:
    void save_text(const char* s, std::size_t size) {
        // The length lets a reader take blanks and newlines inside the text as data: "a b" is
        // stored as 3, a blank, then a b.
        save(size);
        this->put(' ');
        this->write_chars(s, size);
    }
    void save_wide(const wchar_t* ws, std::size_t size) {
        save(size);
        this->os.put(' ');
        // The length counts wide characters but their memory is written as bytes: 3 characters
        // with a 4-byte wchar_t give 12 bytes, in the machine's byte order.
        this->os.write(reinterpret_cast<const char*>(ws), static_cast<std::streamsize>(size * sizeof(wchar_t)));
    }
};

class VANTLE_SYMBOL_VISIBLE text_oarchive : public text_oarchive_impl<text_oarchive> {
public:
    explicit text_oarchive(std::ostream& os, unsigned flags = 0) : text_oarchive_impl<text_oarchive>(os, flags) {
        if ((flags & skip_header) == 0) {
            init();
        }
    }
    ~text_oarchive() override = default;
};

}  // namespace archive
}  // namespace vantle

VANTLE_SERIALIZATION_REGISTER_ARCHIVE(vantle::archive::text_oarchive)

#endif
