// The binary output archive: an object graph written as the raw in-memory
// bytes of its values, in this machine's byte order, to a stream buffer.
// Only a reader with the same type sizes and byte order can read it back.
#ifndef VANTLE_ARCHIVE_BINARY_OARCHIVE_HPP
#define VANTLE_ARCHIVE_BINARY_OARCHIVE_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/basic_binary_oarchive.hpp>
#include <vantle/archive/basic_binary_oprimitive.hpp>
#include <vantle/archive/detail/register_archive.hpp>

#include <ostream>
#include <streambuf>
#include <string>

namespace vantle {
namespace archive {

template <class Archive, class Elem, class Tr>
class binary_oarchive_impl : public basic_binary_oprimitive<Archive, Elem, Tr>, public basic_binary_oarchive<Archive> {
public:
    using basic_binary_oarchive<Archive>::save_override;

protected:
    binary_oarchive_impl(std::basic_streambuf<Elem, Tr>& sb, unsigned flags)
        : basic_binary_oprimitive<Archive, Elem, Tr>(sb, (flags & skip_codecvt) != 0),
          basic_binary_oarchive<Archive>(flags) {}
    binary_oarchive_impl(std::basic_ostream<Elem, Tr>& os, unsigned flags)
        : binary_oarchive_impl(buffer_of(os), flags) {}

    // Writes the header unless skip_header is set.
    void init(unsigned flags) {
        if ((flags & skip_header) != 0) {
            return;
        }
        basic_binary_oarchive<Archive>::init();
        basic_binary_oprimitive<Archive, Elem, Tr>::init();
    }

private:
    static std::basic_streambuf<Elem, Tr>& buffer_of(std::basic_ostream<Elem, Tr>& os) {
        if (os.rdbuf() == nullptr) {
            throw archive_exception(archive_exception::output_stream_error);
        }
        return *os.rdbuf();
    }
};

class VANTLE_SYMBOL_VISIBLE binary_oarchive
    : public binary_oarchive_impl<binary_oarchive, char, std::char_traits<char>> {
public:
    explicit binary_oarchive(std::ostream& os, unsigned flags = 0)
        : binary_oarchive_impl<binary_oarchive, char, std::char_traits<char>>(os, flags) {
        init(flags);
    }
    explicit binary_oarchive(std::streambuf& sb, unsigned flags = 0)
        : binary_oarchive_impl<binary_oarchive, char, std::char_traits<char>>(sb, flags) {
        init(flags);
    }
    ~binary_oarchive() override = default;
};

}  // namespace archive
}  // namespace vantle

VANTLE_SERIALIZATION_REGISTER_ARCHIVE(vantle::archive::binary_oarchive)

#endif
