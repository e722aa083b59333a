// The path argument of the device and mapping open operations: a narrow or a
// wide string, remembering which one the caller gave.
#ifndef VANTLE_IOSTREAMS_DETAIL_PATH_HPP
#define VANTLE_IOSTREAMS_DETAIL_PATH_HPP

#include <string>

namespace vantle {
namespace iostreams {
namespace detail {

class path {
public:
    path() = default;
    path(const std::string& p) : narrow_(p) {}
    path(const char* p) : narrow_(p) {}
    path(const std::wstring& p) : wide_(p), is_wide_(true) {}
    path(const wchar_t* p) : wide_(p), is_wide_(true) {}

    bool is_wide() const noexcept { return is_wide_; }
    const std::string& narrow() const noexcept { return narrow_; }
    const std::wstring& wide() const noexcept { return wide_; }
    const char* c_str() const noexcept { return narrow_.c_str(); }
    const wchar_t* c_wstr() const noexcept { return wide_.c_str(); }

private:
    std::string narrow_;
    std::wstring wide_;
    bool is_wide_ = false;
};

}  // namespace detail
}  // namespace iostreams
}  // namespace vantle

#endif
