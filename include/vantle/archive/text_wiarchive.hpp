// The wide text input archive: reads back an object graph written by
// text_woarchive from a wide character stream.
#ifndef VANTLE_ARCHIVE_TEXT_WIARCHIVE_HPP
#define VANTLE_ARCHIVE_TEXT_WIARCHIVE_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/basic_text_iarchive.hpp>
#include <vantle/archive/basic_text_iprimitive.hpp>
#include <vantle/archive/detail/archive_wserializer_map.hpp>
#include <vantle/archive/detail/register_archive.hpp>
#include <vantle/archive/detail/wide_base64.hpp>
#include <vantle/archive/detail/wide_text.hpp>

#include <algorithm>
#include <cstddef>
#include <istream>
#include <locale>
#include <string>

namespace vantle {
namespace archive {

// Reads tokens from a wide stream, with text taken by its stored length instead of up to a blank.
// Both kinds of text go through load_wide_bounded, which checks the length and reads the
// characters; narrow text is then turned back into bytes one character at a time. The buffer
// overloads read into a temporary string first. Binary blocks are decoded from base64 straight off
// the stream buffer.
template <class Archive>
class text_wiarchive_impl : public basic_text_iprimitive<std::wistream>, public basic_text_iarchive<Archive> {
public:
    using basic_text_iarchive<Archive>::load_override;
    using basic_text_iprimitive<std::wistream>::load;

    // The largest size_t as the limit means no stored length is refused here.
    void load(std::string& s) { load_bounded(s, static_cast<std::size_t>(-1)); }
    void load(std::wstring& ws) { load_wide_bounded(ws, static_cast<std::size_t>(-1)); }
    // NUL-terminated texts into buffers of capacity characters (the NUL
    // included); a longer stored text is an error, never an overrun.
    void load(char* s, std::size_t capacity) {
        // Without this test capacity - 1 would wrap round to the largest size_t and lift the
        // limit.
        if (capacity == 0) {
            throw archive_exception(archive_exception::array_size_too_short);
        }
        // Reading into a temporary leaves the caller's buffer untouched when the length or the
        // input is bad.
        std::string text;
        load_bounded(text, capacity - 1, archive_exception::array_size_too_short);
        std::copy(text.begin(), text.end(), s);
        s[text.size()] = '\0';
    }
    void load(wchar_t* ws, std::size_t capacity) {
        if (capacity == 0) {
            throw archive_exception(archive_exception::array_size_too_short);
        }
        std::wstring text;
        // One place is kept for the NUL: a capacity of 4 accepts at most 3 characters.
        load_wide_bounded(text, capacity - 1, archive_exception::array_size_too_short);
        std::copy(text.begin(), text.end(), ws);
        ws[text.size()] = L'\0';
    }

    // A length, one separator and that many wide characters, each narrowed;
    // a length above max_size raises too_long before anything is stored.
    void load_bounded(std::string& s, std::size_t max_size,
                      archive_exception::exception_code too_long = archive_exception::class_name_too_long) {
        std::wstring text;
        load_wide_bounded(text, max_size, too_long);
        // Narrowing follows the stream's locale, so it should match the one the text was written
        // with. Each wide character gives one byte, so the length stays the same.
        const auto& ct = std::use_facet<std::ctype<wchar_t>>(this->is.getloc());
        s.resize(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            s[i] = detail::narrow_byte(ct, text[i]);
        }
    }
    void load_wide_bounded(std::wstring& ws, std::size_t max_size,
                           archive_exception::exception_code too_long = archive_exception::class_name_too_long) {
        std::size_t size = 0;
        this->read_checked(size);
        if (size > max_size) {
            throw archive_exception(too_long);
        }
        // Drops exactly one separator, for an empty text too, since the writer puts one there
        // regardless. Skipping blanks instead would eat those that begin the text.
        this->is.get();
        ws.clear();
        // Grown in bounded steps as the input proves to hold the text.
        std::size_t done = 0;
        // A false length can't force one huge allocation. A size of 40000 is read in steps of
        // 16384, 16384 and 7232, and input that ends early throws after the step that comes up
        // short.
        while (done < size) {
            const std::size_t step = std::min<std::size_t>(size - done, chunk);
            ws.resize(done + step);
            this->is.read(&ws[done], static_cast<std::streamsize>(step));
            if (this->is.gcount() != static_cast<std::streamsize>(step)) {
                throw archive_exception(archive_exception::input_stream_error);
            }
            done += step;
        }
    }

    // The helper skips blanks before the block and consumes the one that ends it.
    void load_binary(void* address, std::size_t count) { detail::load_wide_base64(this->is, address, count); }

protected:
    text_wiarchive_impl(std::wistream& is, unsigned flags)
        : basic_text_iprimitive<std::wistream>(is, (flags & skip_codecvt) != 0), basic_text_iarchive<Archive>(flags) {}

    void init() { basic_text_iarchive<Archive>::init(); }

private:
    static constexpr std::size_t chunk = 1 << 14;
};

class VANTLE_SYMBOL_VISIBLE text_wiarchive : public text_wiarchive_impl<text_wiarchive> {
public:
    explicit text_wiarchive(std::wistream& is, unsigned flags = 0) : text_wiarchive_impl<text_wiarchive>(is, flags) {
        // With skip_header set no header is read, so the flag has to agree with how the archive
        // was written.
        if ((flags & skip_header) == 0) {
            init();
        }
    }
    ~text_wiarchive() override = default;
};

}  // namespace archive
}  // namespace vantle

VANTLE_SERIALIZATION_REGISTER_ARCHIVE(vantle::archive::text_wiarchive)

#endif
