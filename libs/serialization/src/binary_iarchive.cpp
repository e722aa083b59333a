// Out-of-line parts of the binary input archive: its failure path and the
// check of the native format recorded in the header.
#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/basic_binary_iprimitive.hpp>

namespace vantle {
namespace archive {
namespace detail {

void throw_input_stream_error() {
    throw archive_exception(archive_exception::input_stream_error);
}

void check_binary_native_sizes(const unsigned char (&sizes)[4]) {
    static const struct {
        unsigned char size;
        const char* name;
    } native[4] = {
        {sizeof(int), "size of int"},
        {sizeof(long), "size of long"},
        {sizeof(float), "size of float"},
        {sizeof(double), "size of double"},
    };
    for (int i = 0; i < 4; ++i) {
        if (sizes[i] != native[i].size) {
            throw archive_exception(archive_exception::incompatible_native_format, native[i].name);
        }
    }
}

void check_binary_byte_order(int one) {
    if (one != 1) {
        throw archive_exception(archive_exception::incompatible_native_format, "endian setting");
    }
}

}  // namespace detail
}  // namespace archive
}  // namespace vantle
