// Conversion of paths between narrow and wide text through the facet of a
// process-wide locale, and to and from UTF-8.
#include <vantle/filesystem/codecvt_error_category.hpp>
#include <vantle/filesystem/detail/utf8_codecvt_facet.hpp>
#include <vantle/filesystem/path.hpp>
#include <vantle/system/system_error.hpp>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace vantle {
namespace filesystem {

namespace {

// Converts path text between narrow and wide through a codecvt facet, which comes from a shared
// locale unless the caller passes one. The UTF-8 functions go through wide text in two steps, one
// with the UTF-8 facet and one with the locale's. This pointer owns the shared locale: the first
// conversion that needs it, or imbue, fills it, and imbue or the unload of the library deletes
// what it held.
std::atomic<std::locale*> process_locale{nullptr};

// The locale the environment names; one that does not exist falls back to
// the classic locale instead of failing every conversion.
std::locale* new_user_locale() {
    try {
        return new std::locale("");
    } catch (const std::runtime_error&) {
        return new std::locale(std::locale::classic());
    }
}

// Deletes the process-wide locale when the library is unloaded.
struct locale_reaper {
    ~locale_reaper() { delete process_locale.exchange(nullptr); }
} const reaper;

// Creates the locale on first use without a lock. Threads may each build one, but only the one
// whose exchange succeeds publishes it.
const std::locale& current_locale() {
    std::locale* loc = process_locale.load(std::memory_order_acquire);
    if (loc)
        return *loc;
    std::unique_ptr<std::locale> made(new_user_locale());
    std::locale* expected = nullptr;
    // On failure the exchange stores the winner's pointer in expected, which is returned below,
    // and made deletes the losing locale.
    if (process_locale.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
        return *made.release();
    return *expected;
}

const detail::utf8_codecvt_facet& utf8_facet() {
    static const detail::utf8_codecvt_facet facet(1);
    return facet;
}

// Counted in characters, not bytes, for both overloads of convert.
constexpr std::size_t local_buffer = 256;

[[noreturn]] void conversion_failed(int result, const char* prefix) {
    throw system::system_error(result, codecvt_error_category(), prefix);
}

}  // namespace

namespace detail {
namespace path_traits {

// Appends to target, and does so last, so a failed conversion leaves it as it was.
void convert(const char* first, const char* last, std::wstring& target, const codecvt_type* cvt) {
    if (first == last)
        return;
    if (!cvt)
        cvt = &path::codecvt();
    // Three wide characters per byte: 85 bytes need 255 and stay on the stack, 86 need 258 and go
    // to the heap.
    const std::size_t room = 3 * static_cast<std::size_t>(last - first);
    wchar_t small[local_buffer];
    std::unique_ptr<wchar_t[]> big;
    wchar_t* buf = small;
    if (room > local_buffer) {
        big.reset(new wchar_t[room]);
        buf = big.get();
    }
    std::mbstate_t state = std::mbstate_t();
    const char* from_next = first;
    wchar_t* to_next = buf;
    // Input that stops inside a multibyte character gives partial, not ok, and so throws as well.
    const int r = cvt->in(state, first, last, from_next, buf, buf + room, to_next);
    if (r != std::codecvt_base::ok)
        conversion_failed(r, "vantle::filesystem::path codecvt to wstring");
    target.append(buf, to_next);
}

void convert(const wchar_t* first, const wchar_t* last, std::string& target, const codecvt_type* cvt) {
    if (first == last)
        return;
    if (!cvt)
        cvt = &path::codecvt();
    // Four bytes per wide character and four spare: 63 characters need exactly 256 and still fit
    // the stack buffer, 64 need 260.
    const std::size_t room = 4 * static_cast<std::size_t>(last - first) + 4;
    char small[local_buffer];
    std::unique_ptr<char[]> big;
    char* buf = small;
    if (room > local_buffer) {
        big.reset(new char[room]);
        buf = big.get();
    }
    std::mbstate_t state = std::mbstate_t();
    const wchar_t* from_next = first;
    char* to_next = buf;
    const int r = cvt->out(state, first, last, from_next, buf, buf + room, to_next);
    if (r != std::codecvt_base::ok)
        conversion_failed(r, "vantle::filesystem::path codecvt to string");
    target.append(buf, to_next);
}

}  // namespace path_traits

path u8path_from(const char* first, const char* last) {
    std::wstring wide;
    path_traits::convert(first, last, wide, &utf8_facet());
    std::string native;
    path_traits::convert(wide.data(), wide.data() + wide.size(), native);
    return path(std::move(native));
}

}  // namespace detail

const path::codecvt_type& path::codecvt() {
    return std::use_facet<codecvt_type>(current_locale());
}

// Returns the locale that was in force. If none had been created yet, that is the user locale the
// first conversion would have made.
std::locale path::imbue(const std::locale& loc) {
    std::locale* const previous = process_locale.exchange(new std::locale(loc), std::memory_order_acq_rel);
    if (!previous) {
        std::unique_ptr<std::locale> user(new_user_locale());
        return *user;
    }
    // Copied before the delete: the copy shares the facets by reference count, so they live on
    // while the caller keeps it.
    std::locale result(*previous);
    delete previous;
    return result;
}

std::string path::u8string() const {
    std::wstring wide;
    detail::path_traits::convert(m_pathname.data(), m_pathname.data() + m_pathname.size(), wide);
    std::string utf8;
    detail::path_traits::convert(wide.data(), wide.data() + wide.size(), utf8, &utf8_facet());
    return utf8;
}

}  // namespace filesystem
}  // namespace vantle
