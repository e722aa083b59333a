// Message composition of the archive, XML-archive and dataflow exceptions.
#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/iterators/dataflow_exception.hpp>
#include <vantle/archive/xml_archive_exception.hpp>

#include <cstring>

namespace vantle {
namespace archive {

// Composes the text of an archive exception in its constructor, inside a fixed buffer of the
// object, so what() has nothing left to do but return it. append() writes at the given position,
// keeps the buffer terminated and returns the new end, which the constructors pass to the next
// append(); once the buffer is full, further calls add nothing. The XML constructor lets the base
// compose a message first and then writes its own over it from position 0. The dataflow exception
// keeps just its code and picks a literal when asked.
unsigned archive_exception::append(unsigned position, const char* text) noexcept {
    // The last byte is reserved for the NUL; text beyond it is cut silently.
    while (position < sizeof(m_buffer) - 1 && *text != '\0') {
        m_buffer[position++] = *text++;
    }
    m_buffer[position] = '\0';
    return position;
}

// The message stays empty here, whereas passing uninitialized to the other constructor gives
// "uninitialized exception".
archive_exception::archive_exception() noexcept : code(uninitialized) {
    m_buffer[0] = '\0';
}

// The characters of e1 and e2 are copied into the buffer, so the strings need not outlive this
// call. Both are optional, and codes that have no use for them ignore them. For example,
// unregistered_class with e1 "Foo" gives "unregistered class - Foo".
archive_exception::archive_exception(exception_code c, const char* e1, const char* e2) noexcept : code(c) {
    unsigned length = 0;
    switch (c) {
        case uninitialized:
            length = append(length, "uninitialized exception");
            break;
        case unknown_derived:
            length = append(length, "unknown derived exception");
            break;
        case unregistered_class:
            length = append(length, "unregistered class");
            // append() reads through its pointer at once, so a null detail has to be kept away
            // from it; the separator is dropped along with the detail.
            if (e1 != nullptr) {
                length = append(length, " - ");
                length = append(length, e1);
            }
            break;
        case invalid_signature:
            length = append(length, "invalid signature");
            break;
        case unsupported_version:
            length = append(length, "unsupported version");
            break;
        case pointer_conflict:
            length = append(length, "pointer conflict");
            break;
        case incompatible_native_format:
            length = append(length, "incompatible native format");
            if (e1 != nullptr) {
                length = append(length, " - ");
                length = append(length, e1);
            }
            break;
        case array_size_too_short:
            length = append(length, "array size too short");
            break;
        case input_stream_error:
            length = append(length, "input stream error");
            if (e1 != nullptr) {
                length = append(length, "-");
                length = append(length, e1);
            }
            // Tested separately from e1, so a lone e2 is still reported, as "input stream error-"
            // followed by its text.
            if (e2 != nullptr) {
                length = append(length, "-");
                length = append(length, e2);
            }
            break;
        case class_name_too_long:
            length = append(length, "class name too long");
            break;
        case unregistered_void_cast:
            length = append(length, "unregistered void cast ");
            // Both sides have a place in this message, so a missing one becomes a question mark:
            // e1 "A" with a null e2 gives "unregistered void cast A<-?".
            length = append(length, e1 != nullptr ? e1 : "?");
            length = append(length, "<-");
            length = append(length, e2 != nullptr ? e2 : "?");
            break;
        case class_version_error:
            length = append(length, "class version ");
            length = append(length, e1 != nullptr ? e1 : "<unknown class>");
            break;
        case code_in_several_modules:
            length = append(length, "code instantiated in more than one module");
            if (e1 != nullptr) {
                length = append(length, " - ");
                length = append(length, e1);
            }
            break;
        case output_stream_error:
            length = append(length, "output stream error");
            if (e1 != nullptr) {
                length = append(length, "-");
                length = append(length, e1);
            }
            if (e2 != nullptr) {
                length = append(length, "-");
                length = append(length, e2);
            }
            break;
        default:
            length = append(length, "programming error");
            break;
    }
}

archive_exception::archive_exception(const archive_exception& other) noexcept
    : std::exception(other), code(other.code) {
    // Copies the whole array, terminator included, so the copy's what() points into its own buffer
    // and does not depend on the original.
    std::memcpy(m_buffer, other.m_buffer, sizeof(m_buffer));
}

archive_exception::~archive_exception() noexcept = default;

// The pointer leads into this object and is valid only as long as the exception lives.
const char* archive_exception::what() const noexcept {
    return m_buffer;
}

// The base is built with unknown_derived, and its code keeps that value; c serves here to choose
// the text.
xml_archive_exception::xml_archive_exception(exception_code c, const char* e1, const char* e2) noexcept
    : archive_exception(unknown_derived, e1, e2) {
    // Starting from 0 overwrites the base's text, and the new terminator hides any tail. "Invalid
    // XML tag name" has 20 characters and "unknown derived exception" 25, so the NUL at index 20
    // ends the message there.
    unsigned length = 0;
    switch (c) {
        case unrecognized_syntax:
            length = append(length, "unrecognized XML syntax");
            break;
        case tag_mismatch:
            length = append(length, "XML start/end tag mismatch");
            if (e1 != nullptr) {
                length = append(length, " - ");
                length = append(length, e1);
            }
            break;
        case invalid_tag_name:
            length = append(length, "Invalid XML tag name");
            break;
        default:
            length = append(length, "programming error");
            break;
    }
}

// std::exception is a virtual base, which the most derived class initialises itself, so it is
// named here as well as in the copy constructor of archive_exception.
xml_archive_exception::xml_archive_exception(const xml_archive_exception& other) noexcept
    : std::exception(other), archive_exception(other) {}

xml_archive_exception::~xml_archive_exception() noexcept = default;

namespace iterators {

dataflow_exception::dataflow_exception(exception_code c) noexcept : code(c) {}

dataflow_exception::dataflow_exception(const dataflow_exception& other) noexcept
    : std::exception(other), code(other.code) {}

dataflow_exception::~dataflow_exception() noexcept = default;

const char* dataflow_exception::what() const noexcept {
    // There is no default label, so a compiler can warn about an enumerator without a case; a
    // value outside the enumeration reaches the return after the switch. The literals outlive the
    // exception, unlike the text of archive_exception.
    switch (code) {
        case value_over_6_bits:
            return "attempt to encode a value > 6 bits";
        case not_base64_character:
            return "attempt to decode a value not in base64 char set";
        case bad_xml_escape:
            return "invalid xml escape_sequence";
        case comparison_not_allowed:
            return "cannot invoke iterator comparison now";
        case bad_character_conversion:
            return "invalid multbyte/wide char conversion";
    }
    return "unknown exception code";
}

}  // namespace iterators
}  // namespace archive
}  // namespace vantle
