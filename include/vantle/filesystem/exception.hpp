// filesystem_error: the exception of every file-system operation, carrying
// the error code and up to two paths.
#ifndef VANTLE_FILESYSTEM_EXCEPTION_HPP
#define VANTLE_FILESYSTEM_EXCEPTION_HPP

#include <vantle/filesystem/config.hpp>
#include <vantle/filesystem/path.hpp>
#include <vantle/system/error_code.hpp>
#include <vantle/system/system_error.hpp>

#include <atomic>
#include <cstddef>
#include <string>

namespace vantle {
namespace filesystem {

namespace detail {

// Shared by the copies of one exception; the text is composed on first use.
struct filesystem_error_record {
    std::atomic<std::size_t> ref_count{1};
    path path1;
    path path2;
    std::string what;
};

}  // namespace detail

class VANTLE_FILESYSTEM_DECL filesystem_error : public system::system_error {
public:
    filesystem_error(const char* what_arg, system::error_code ec);
    filesystem_error(const std::string& what_arg, system::error_code ec);
    filesystem_error(const char* what_arg, const path& path1_arg, system::error_code ec);
    filesystem_error(const std::string& what_arg, const path& path1_arg, system::error_code ec);
    filesystem_error(const char* what_arg, const path& path1_arg, const path& path2_arg, system::error_code ec);
    filesystem_error(const std::string& what_arg, const path& path1_arg, const path& path2_arg, system::error_code ec);
    filesystem_error(const filesystem_error& that) noexcept;
    filesystem_error& operator=(const filesystem_error& that) noexcept;
    ~filesystem_error() override;

    const path& path1() const noexcept { return m_imp_ptr ? m_imp_ptr->path1 : get_empty_path(); }
    const path& path2() const noexcept { return m_imp_ptr ? m_imp_ptr->path2 : get_empty_path(); }

    // The base text, then the paths that are set, each in double quotes.
    const char* what() const noexcept override;

private:
    static const path& get_empty_path() noexcept;

    // Null when the record could not be allocated: the exception then has no paths.
    detail::filesystem_error_record* m_imp_ptr;
};

}  // namespace filesystem
}  // namespace vantle

#endif
