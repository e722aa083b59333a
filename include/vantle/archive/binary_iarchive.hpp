// The binary input archive: reads back an object graph written by
// binary_oarchive on a machine with the same type sizes and byte order, and
// archives written by older library versions.
#ifndef VANTLE_ARCHIVE_BINARY_IARCHIVE_HPP
#define VANTLE_ARCHIVE_BINARY_IARCHIVE_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/basic_binary_iarchive.hpp>
#include <vantle/archive/basic_binary_iprimitive.hpp>
#include <vantle/archive/detail/register_archive.hpp>

#include <istream>
#include <streambuf>
#include <string>

namespace vantle {
namespace archive {

template <class Archive, class Elem, class Tr>
class binary_iarchive_impl : public basic_binary_iprimitive<Archive, Elem, Tr>, public basic_binary_iarchive<Archive> {
public:
    using basic_binary_iarchive<Archive>::load_override;

protected:
    binary_iarchive_impl(std::basic_streambuf<Elem, Tr>& sb, unsigned flags)
        : basic_binary_iprimitive<Archive, Elem, Tr>(sb, (flags & skip_codecvt) != 0),
          basic_binary_iarchive<Archive>(flags) {}
    binary_iarchive_impl(std::basic_istream<Elem, Tr>& is, unsigned flags)
        : binary_iarchive_impl(buffer_of(is), flags) {}

    // Reads and checks the header unless skip_header is set.
    void init(unsigned flags) {
        if ((flags & skip_header) != 0) {
            return;
        }
        basic_binary_iarchive<Archive>::init();
        basic_binary_iprimitive<Archive, Elem, Tr>::init();
    }

private:
    static std::basic_streambuf<Elem, Tr>& buffer_of(std::basic_istream<Elem, Tr>& is) {
        if (is.rdbuf() == nullptr) {
            throw archive_exception(archive_exception::input_stream_error);
        }
        return *is.rdbuf();
    }
};

class VANTLE_SYMBOL_VISIBLE binary_iarchive
    : public binary_iarchive_impl<binary_iarchive, char, std::char_traits<char>> {
public:
    explicit binary_iarchive(std::istream& is, unsigned flags = 0)
        : binary_iarchive_impl<binary_iarchive, char, std::char_traits<char>>(is, flags) {
        init(flags);
    }
    explicit binary_iarchive(std::streambuf& sb, unsigned flags = 0)
        : binary_iarchive_impl<binary_iarchive, char, std::char_traits<char>>(sb, flags) {
        init(flags);
    }
    ~binary_iarchive() override = default;
};

}  // namespace archive
}  // namespace vantle

VANTLE_SERIALIZATION_REGISTER_ARCHIVE(vantle::archive::binary_iarchive)

#endif
