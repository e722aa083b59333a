// filesystem_error: the shared record of paths and composed text, and the
// text's composition on first use.
#include <vantle/filesystem/exception.hpp>

#include <new>

namespace vantle {
namespace filesystem {

namespace {

// A failed allocation leaves no record: the exception is still raised, without paths.
detail::filesystem_error_record* make_record(const path* p1, const path* p2) noexcept {
    // The nothrow form turns a failed allocation into null. The path copies below can still throw,
    // which is why they sit in a try block inside this noexcept function.
    detail::filesystem_error_record* r = new (std::nothrow) detail::filesystem_error_record();
    if (!r)
        return nullptr;
    try {
        if (p1)
            r->path1 = *p1;
        if (p2)
            r->path2 = *p2;
    } catch (...) {
        // A record with one path filled in and the other missing is dropped whole.
        delete r;
        return nullptr;
    }
    return r;
}

// fetch_sub returns the count from before the subtraction, so 1 means this was the last owner.
// Acquire-release order makes the other owners' writes visible before the delete.
void release(detail::filesystem_error_record* r) noexcept {
    if (r && r->ref_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete r;
}

// Relaxed order is enough, since the caller already holds a reference that keeps the record alive.
void add_ref(detail::filesystem_error_record* r) noexcept {
    if (r)
        r->ref_count.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

filesystem_error::filesystem_error(const char* what_arg, system::error_code ec)
    : system::system_error(ec, what_arg), m_imp_ptr(make_record(nullptr, nullptr)) {}

filesystem_error::filesystem_error(const std::string& what_arg, system::error_code ec)
    : system::system_error(ec, what_arg), m_imp_ptr(make_record(nullptr, nullptr)) {}

filesystem_error::filesystem_error(const char* what_arg, const path& path1_arg, system::error_code ec)
    : system::system_error(ec, what_arg), m_imp_ptr(make_record(&path1_arg, nullptr)) {}

filesystem_error::filesystem_error(const std::string& what_arg, const path& path1_arg, system::error_code ec)
    : system::system_error(ec, what_arg), m_imp_ptr(make_record(&path1_arg, nullptr)) {}

filesystem_error::filesystem_error(const char* what_arg, const path& path1_arg, const path& path2_arg,
                                   system::error_code ec)
    : system::system_error(ec, what_arg), m_imp_ptr(make_record(&path1_arg, &path2_arg)) {}

filesystem_error::filesystem_error(const std::string& what_arg, const path& path1_arg, const path& path2_arg,
                                   system::error_code ec)
    : system::system_error(ec, what_arg), m_imp_ptr(make_record(&path1_arg, &path2_arg)) {}

// Copies share one record instead of copying its paths, so nothing is allocated here and the
// constructor can be noexcept.
filesystem_error::filesystem_error(const filesystem_error& that) noexcept
    : system::system_error(static_cast<const system::system_error&>(that)), m_imp_ptr(that.m_imp_ptr) {
    add_ref(m_imp_ptr);
}

filesystem_error& filesystem_error::operator=(const filesystem_error& that) noexcept {
    system::system_error::operator=(static_cast<const system::system_error&>(that));
    // The new reference is taken before the old one is dropped. On self-assignment with a count of
    // 1, the other order would delete the record and then keep using it.
    add_ref(that.m_imp_ptr);
    release(m_imp_ptr);
    m_imp_ptr = that.m_imp_ptr;
    return *this;
}

filesystem_error::~filesystem_error() {
    release(m_imp_ptr);
}

// Text for message m and paths a and b reads m: "a", "b", with empty paths left out. It is kept in
// the shared record, so copies reuse it, and the returned pointer depends on that record staying
// alive.
const char* filesystem_error::what() const noexcept {
    if (!m_imp_ptr)
        return system::system_error::what();
    std::string& text = m_imp_ptr->what;
    if (text.empty()) {
        try {
            text = system::system_error::what();
            if (!m_imp_ptr->path1.empty()) {
                text += ": \"";
                text += m_imp_ptr->path1.native();
                text += "\"";
            }
            if (!m_imp_ptr->path2.empty()) {
                text += ", \"";
                text += m_imp_ptr->path2.native();
                text += "\"";
            }
        } catch (...) {
            // Half-built text must go, because a non-empty string counts as finished on the next
            // call.
            text.clear();
            return system::system_error::what();
        }
    }
    return text.c_str();
}

const path& filesystem_error::get_empty_path() noexcept {
    // A single static object lets a reference be returned even when there is no record to refer
    // to.
    static const path empty;
    return empty;
}

}  // namespace filesystem
}  // namespace vantle
