// source_location: where an error code was produced, attachable to an
// error_code and printed in its what() text.
#ifndef VANTLE_SYSTEM_SOURCE_LOCATION_HPP
#define VANTLE_SYSTEM_SOURCE_LOCATION_HPP

#include <cstdint>
#include <cstdio>
#include <string>

namespace vantle {
namespace system {

// Records attached to error codes must be static (error_code keeps only their
// address), e.g. `static constexpr source_location loc = VANTLE_CURRENT_LOCATION;`.
class source_location {
public:
    constexpr source_location() noexcept : file_(""), function_(""), line_(0), column_(0) {}

    // A null file or function becomes "", so the stored pointers are never null. Only the pointers
    // are kept, so the texts must outlive this object and its copies.
    constexpr source_location(const char* file, std::uint_least32_t line, const char* function = "",
                              std::uint_least32_t column = 0) noexcept
        : file_(file ? file : ""), function_(function ? function : ""), line_(line), column_(column) {}

    constexpr const char* file_name() const noexcept { return file_; }
    constexpr const char* function_name() const noexcept { return function_; }
    constexpr std::uint_least32_t line() const noexcept { return line_; }
    constexpr std::uint_least32_t column() const noexcept { return column_; }

    std::string to_string() const {
        if (line_ == 0)
            return "(unknown source location)";
        std::string r = file_;
        // A colon, the ten digits of the largest 32-bit number and the terminator take 12 bytes.
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, ":%lu", static_cast<unsigned long>(line_));
        r += buffer;
        if (column_ != 0) {
            std::snprintf(buffer, sizeof buffer, ":%lu", static_cast<unsigned long>(column_));
            r += buffer;
        }
        if (*function_ != '\0') {
            r += " in function '";
            r += function_;
            r += '\'';
        }
        return r;
    }

    friend constexpr bool operator==(const source_location& a, const source_location& b) noexcept {
        // Texts are compared by content, since equal literals in different translation units may
        // have different addresses.
        return a.line_ == b.line_ && a.column_ == b.column_ && same_text(a.file_, b.file_) &&
               same_text(a.function_, b.function_);
    }
    friend constexpr bool operator!=(const source_location& a, const source_location& b) noexcept { return !(a == b); }

private:
    static constexpr bool same_text(const char* a, const char* b) noexcept {
        // Testing only a for its end is enough: if b ends first, its terminator differs from *a
        // and stops the loop. "abc" against "ab" stops at 'c' and '\0', which compare unequal.
        while (*a != '\0' && *a == *b) {
            ++a;
            ++b;
        }
        return *a == *b;
    }

    // Not owned. The alignment these pointers give the class keeps bit 0 of its address clear,
    // where error_code stores its failed flag.
    const char* file_;
    const char* function_;
    std::uint_least32_t line_;
    std::uint_least32_t column_;
};

}  // namespace system
}  // namespace vantle

// A macro, so that file, line and function are those of the place of use. The column stays 0.
#define VANTLE_CURRENT_LOCATION ::vantle::system::source_location(__FILE__, __LINE__, __func__)

#endif
