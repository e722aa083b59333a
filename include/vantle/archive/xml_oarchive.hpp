// The XML output archive: an object graph written to a narrow character
// stream as an XML document, one element per named value.
#ifndef VANTLE_ARCHIVE_XML_OARCHIVE_HPP
#define VANTLE_ARCHIVE_XML_OARCHIVE_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/basic_text_oprimitive.hpp>
#include <vantle/archive/basic_xml_oarchive.hpp>
#include <vantle/archive/detail/register_archive.hpp>
#include <vantle/archive/detail/utf8_codecvt_facet.hpp>
#include <vantle/archive/iterators/dataflow_exception.hpp>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <exception>
#include <ostream>
#include <streambuf>
#include <string>
#include <type_traits>

namespace vantle {
namespace archive {

template <class Archive>
class xml_oarchive_impl : public basic_text_oprimitive<std::ostream>, public basic_xml_oarchive<Archive> {
public:
    using basic_xml_oarchive<Archive>::save_override;
    using basic_text_oprimitive<std::ostream>::check_stream;

    // Unchecked output straight to the stream buffer (a document is made of
    // many short pieces); a failure sets badbit, as the stream's own
    // writes do, and shows at the next checked write.
    void put(char c) {
        std::streambuf* buffer = this->os.rdbuf();
        if (!this->os.good()) {
            return;
        }
        try {
            if (buffer == nullptr ||
                std::ostream::traits_type::eq_int_type(buffer->sputc(c), std::ostream::traits_type::eof())) {
                this->os.setstate(std::ios_base::badbit);
            }
        } catch (...) {
            buffer_failed();
        }
    }
    void put(const char* s) { put(s, std::strlen(s)); }
    void put(const char* s, std::size_t n) {
        std::streambuf* buffer = this->os.rdbuf();
        if (!this->os.good() || n == 0) {
            return;
        }
        try {
            if (buffer == nullptr ||
                buffer->sputn(s, static_cast<std::streamsize>(n)) != static_cast<std::streamsize>(n)) {
                this->os.setstate(std::ios_base::badbit);
            }
        } catch (...) {
            buffer_failed();
        }
    }

    // Text with the five XML specials replaced by their entities; runs of
    // plain characters go out in one write.
    void put_escaped(const char* s, std::size_t n) {
        const char* run = s;
        const char* const end = s + n;
        for (const char* p = s; p != end; ++p) {
            const char* entity = detail::xml_entity(static_cast<unsigned char>(*p));
            if (entity != nullptr) {
                put(run, static_cast<std::size_t>(p - run));
                put(entity);
                run = p + 1;
            }
        }
        put(run, static_cast<std::size_t>(end - run));
    }

    // Numbers as the text archive writes them (character kinds as numbers,
    // floating point in the shortest form that reads back), in one write.
    template <class T>
    std::enable_if_t<std::is_arithmetic<T>::value> save(const T& t) {
        this->close_preamble();
        this->check_stream();
        if constexpr (std::is_same<T, bool>::value) {
            put(t ? '1' : '0');
        } else if constexpr (std::is_same<T, char>::value || std::is_same<T, signed char>::value) {
            put_number(static_cast<short>(t));
        } else if constexpr (std::is_same<T, unsigned char>::value) {
            put_number(static_cast<unsigned short>(t));
        } else if constexpr (std::is_same<T, wchar_t>::value) {
            put_number(static_cast<std::int32_t>(t));
        } else {
            put_number(t);
        }
    }
    void save(const char* s) { save_text(s, std::strlen(s)); }
    void save(const std::string& s) { save_text(s.data(), s.size()); }
    void save(const wchar_t* ws) { save_wide(ws, std::wcslen(ws)); }
    void save(const std::wstring& ws) { save_wide(ws.data(), ws.size()); }

    void save_binary(const void* address, std::size_t count) {
        this->close_preamble();
        basic_text_oprimitive<std::ostream>::save_binary(address, count);
        this->set_indent_next();
    }

protected:
    xml_oarchive_impl(std::ostream& os, unsigned flags)
        : basic_text_oprimitive<std::ostream>(os, (flags & skip_codecvt) != 0),
          basic_xml_oarchive<Archive>(flags),
          m_exceptions(std::uncaught_exceptions()) {}

    ~xml_oarchive_impl() {
        // No trailer on an archive left incomplete by an exception; a stream
        // that throws must not escape the destructor. Written through this
        // class's own put: the archive class derived from it is gone.
        if ((this->get_flags() & skip_header) == 0 && std::uncaught_exceptions() <= m_exceptions) {
            try {
                put(basic_xml_oarchive<Archive>::root_end_tag);
            } catch (...) {
            }
        }
    }

    void init() { basic_xml_oarchive<Archive>::init(); }

private:
    template <class T>
    void put_number(T t) {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), t);
        put(buffer, static_cast<std::size_t>(result.ptr - buffer));
    }

    // The buffer threw: badbit, and the exception again if the caller asked
    // the stream for exceptions on badbit.
    void buffer_failed() {
        try {
            this->os.setstate(std::ios_base::badbit);
        } catch (...) {
        }
        if ((this->os.exceptions() & std::ios_base::badbit) != 0) {
            throw;
        }
    }

    void save_text(const char* s, std::size_t n) {
        this->close_preamble();
        this->check_stream();
        put_escaped(s, n);
    }

    // Escaped character by character, then stored as UTF-8, the document's
    // encoding.
    void save_wide(const wchar_t* ws, std::size_t n) {
        this->close_preamble();
        this->check_stream();
        std::wstring escaped;
        escaped.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const char* entity = detail::xml_entity(static_cast<unsigned long>(ws[i]));
            if (entity != nullptr) {
                while (*entity != '\0') {
                    escaped.push_back(static_cast<wchar_t>(*entity++));
                }
            } else {
                escaped.push_back(ws[i]);
            }
        }
        const detail::utf8_codecvt_facet facet(1);
        std::mbstate_t state{};
        char buffer[256];
        const wchar_t* from = escaped.data();
        const wchar_t* const from_end = from + escaped.size();
        while (from != from_end) {
            const wchar_t* from_next = from;
            char* to_next = buffer;
            const auto result = facet.out(state, from, from_end, from_next, buffer, buffer + sizeof(buffer), to_next);
            if (result == std::codecvt_base::error || (from_next == from && to_next == buffer)) {
                throw iterators::dataflow_exception(iterators::dataflow_exception::bad_character_conversion);
            }
            put(buffer, static_cast<std::size_t>(to_next - buffer));
            from = from_next;
        }
    }

    int m_exceptions;
};

class VANTLE_SYMBOL_VISIBLE xml_oarchive : public xml_oarchive_impl<xml_oarchive> {
public:
    explicit xml_oarchive(std::ostream& os, unsigned flags = 0) : xml_oarchive_impl<xml_oarchive>(os, flags) {
        if ((flags & skip_header) == 0) {
            init();
        }
    }
    ~xml_oarchive() override = default;
};

}  // namespace archive
}  // namespace vantle

VANTLE_SERIALIZATION_REGISTER_ARCHIVE(vantle::archive::xml_oarchive)

#endif
