// Path resolution: making paths absolute, resolving symbolic links element
// by element (canonical), resolving the existing head of a path
// (weakly_canonical) and expressing one path relative to another.
#include <vantle/filesystem/operations.hpp>
#include <vantle/filesystem/resolution.hpp>

#include "error_handling.hpp"
#include "posix.hpp"

#include <string>
#include <vector>

namespace vantle {
namespace filesystem {
namespace detail {

namespace {

const char canonical_message[] = "vantle::filesystem::canonical";
const char weakly_canonical_message[] = "vantle::filesystem::weakly_canonical";

// Links followed by one resolution before it gives up with ELOOP.
constexpr int symlink_budget = 40;

inline bool failed(const system::error_code* ec) noexcept {
    return ec && *ec;
}

inline void append(path& p, const path& element) {
    const std::string& s = element.native();
    path_algorithms::append_v4(p, s.data(), s.data() + s.size());
}

inline bool is_dot(const path& p) noexcept {
    return p.native().size() == 1 && p.native()[0] == '.';
}
inline bool is_dot_dot(const path& p) noexcept {
    return p.native().size() == 2 && p.native()[0] == '.' && p.native()[1] == '.';
}

// Generation-4 iteration, whatever generation the library's own inline
// operators were built for.
inline path::iterator& next(path::iterator& it) {
    path_algorithms::increment_v4(it);
    return it;
}

path absolute_impl(const path& p, const path& base, system::error_code* ec, bool v4) {
    if (ec)
        ec->clear();
    if (p.has_root_directory())
        return p;
    path abs_base;
    if (base.has_root_directory()) {
        abs_base = base;
    } else {
        const path cur = current_path(ec);
        if (failed(ec))
            return path();
        if (!cur.has_root_directory()) {
            emit_error(EINVAL, p, base, ec, "vantle::filesystem::absolute", system::generic_category());
            return path();
        }
        abs_base = absolute_impl(base, cur, ec, v4);
        if (failed(ec))
            return path();
    }
    if (!v4 && p.empty())
        return abs_base;
    path result = p.has_root_name() ? p.root_name() : abs_base.root_name();
    result += abs_base.root_directory();
    append(result, abs_base.relative_path());
    const path rel = p.relative_path();
    if (v4 || !rel.empty())
        append(result, rel);
    return result;
}

inline path absolute_gen(const path& p, const path& base, system::error_code* ec, bool v4) {
    return absolute_impl(p, base, ec, v4);
}

// The elements of s in generation-4 order, pushed so that the first one
// is on top (the end of the vector).
void push_elements(std::vector<std::string>& stack, const std::string& s) {
    const std::size_t n = s.size();
    if (n >= 2 && s[0] == '/' && s[1] == '/' && (n == 2 || s[2] != '/')) {
        // A root name: rare enough to take the general iterator.
        std::vector<std::string> seq;
        const path p(s);
        for (path::iterator it = p.begin(), last = p.end(); it != last; next(it))
            seq.push_back(it->native());
        for (auto it = seq.rbegin(); it != seq.rend(); ++it)
            stack.push_back(std::move(*it));
        return;
    }
    std::size_t root_end = 0;
    while (root_end < n && s[root_end] == '/')
        ++root_end;
    std::size_t end = n;
    while (end > root_end && s[end - 1] == '/')
        --end;
    if (end != n && end > root_end)
        stack.emplace_back();  // separators after a name end the path
    while (end > root_end) {
        std::size_t start = end;
        while (start > root_end && s[start - 1] != '/')
            --start;
        stack.emplace_back(s, start, end - start);
        end = start;
        while (end > root_end && s[end - 1] == '/')
            --end;
    }
    if (root_end != 0)
        stack.emplace_back("/");
}

// An element that only makes sense after a directory.
inline bool needs_directory(const std::string& e) noexcept {
    return e.empty() || (e[0] == '.' && (e.size() == 1 || (e.size() == 2 && e[1] == '.')));
}

// Resolves the elements one by one: each new prefix is asked for its link
// target (a readlink that fails with EINVAL is no link), a link's target
// takes the place of its name among the elements still to come, and the
// prefix already resolved is kept. A missing element, or one that is not a
// folder where the next element needs one, is ENOENT as for the status of
// the whole path.
path canonical_impl(const path& p, const path& base, system::error_code* ec, bool v4) {
    const path source = absolute_gen(p, base, ec, v4);
    if (failed(ec))
        return path();

    std::vector<std::string> pending;
    pending.reserve(16);
    push_elements(pending, source.native());
    path root = source.root_path();
    path result;
    bool rooted = false;  // result has its root directory
    int budget = symlink_budget;
    auto fail = [&](int err) {
        if (err == ENOENT || err == ENOTDIR)
            emit_error(ENOENT, source, ec, canonical_message, system::generic_category());
        else
            emit_error(err, source, ec, canonical_message);
    };
    while (!pending.empty()) {
        const std::string element = std::move(pending.back());
        pending.pop_back();
        if (element.empty() || (element.size() == 1 && element[0] == '.'))
            continue;
        if (element.size() == 2 && element[0] == '.' && element[1] == '.') {
            if (result.native() != root.native())
                result.remove_filename_and_trailing_separators();
            continue;
        }
        if (element.size() == 1 && element[0] == '/') {
            result += '/';
            rooted = true;
            continue;
        }
        if (element.size() >= 2 && element[0] == '/') {
            path_algorithms::append_v4(result, element.data(), element.data() + element.size());  // a root name
            continue;
        }
        // A plain name: what append_v4 does for one.
        if (!result.empty() && result.native().back() != '/')
            result += '/';
        result += element;
        if (!rooted)
            continue;

        char buf[1024];
        const ::ssize_t n = posix::readlink(result.c_str(), buf, sizeof buf);
        if (n < 0) {
            if (-n != EINVAL) {
                fail(static_cast<int>(-n));
                return path();
            }
            if (!pending.empty() && needs_directory(pending.back())) {
                struct ::stat st;
                const int r = posix::stat(result.c_str(), &st);
                if (r < 0 || !S_ISDIR(st.st_mode)) {
                    fail(r < 0 ? -r : ENOTDIR);
                    return path();
                }
            }
            continue;
        }
        if (budget == 0) {
            emit_error(ELOOP, source, ec, canonical_message, system::generic_category());
            return path();
        }
        --budget;
        path target;
        if (static_cast<std::size_t>(n) < sizeof buf) {
            target = std::string(buf, static_cast<std::size_t>(n));
        } else {
            target = read_symlink(result, ec);
            if (failed(ec))
                return path();
        }
        result.remove_filename_and_trailing_separators();
        if (target.has_root_directory()) {
            result.clear();
            rooted = false;
            root = target.root_path();
        } else {
            const std::string& t = target.native();
            // A link to its own folder changes nothing.
            if ((t.size() == 1 && t[0] == '.') || (t.size() == 2 && t[0] == '.' && t[1] == '/'))
                continue;
        }
        push_elements(pending, target.native());
    }
    return result;
}

path weakly_canonical_impl(const path& p, const path& base, system::error_code* ec, bool v4) {
    const path source = absolute_gen(p, base, ec, v4);
    if (failed(ec))
        return path();

    path head = source;
    path::iterator itr = source.end();
    system::error_code local;
    while (!head.empty()) {
        const file_status st = status(head, &local);
        if (st.type() == ft_not_found) {
            head.remove_filename_and_trailing_separators();
            path_algorithms::decrement_v4(itr);
        } else if (st.type() == ft_status_failed) {
            emit_error(local, head, ec, weakly_canonical_message);
            return path();
        } else {
            break;
        }
    }

    path tail;
    bool tail_has_dots = false;
    for (const path::iterator last = source.end(); itr != last; next(itr)) {
        if (is_dot(*itr) || is_dot_dot(*itr))
            tail_has_dots = true;
        append(tail, *itr);
    }

    head = canonical_impl(head, base, &local, v4);
    if (local) {
        emit_error(local, head, ec, weakly_canonical_message);
        return path();
    }
    if (!tail.empty()) {
        append(head, tail);
        if (tail_has_dots)
            head = path_algorithms::lexically_normal_v4(head);
    }
    return head;
}

}  // namespace

path absolute_v3(const path& p, const path& base, system::error_code* ec) {
    return absolute_impl(p, base, ec, false);
}

path absolute_v4(const path& p, const path& base, system::error_code* ec) {
    return absolute_impl(p, base, ec, true);
}

path system_complete(const path& p, system::error_code* ec) {
    if (ec)
        ec->clear();
    if (p.empty() || p.has_root_directory())
        return p;
    // Reported through the caller's code like everything else here.
    path result = current_path(ec);
    if (failed(ec))
        return path();
    append(result, p);
    return result;
}

path canonical_v3(const path& p, const path& base, system::error_code* ec) {
    return canonical_impl(p, base, ec, false);
}

path canonical_v4(const path& p, const path& base, system::error_code* ec) {
    return canonical_impl(p, base, ec, true);
}

path weakly_canonical_v3(const path& p, const path& base, system::error_code* ec) {
    return weakly_canonical_impl(p, base, ec, false);
}

path weakly_canonical_v4(const path& p, const path& base, system::error_code* ec) {
    return weakly_canonical_impl(p, base, ec, true);
}

path relative(const path& p, const path& base, system::error_code* ec) {
    if (ec)
        ec->clear();
    system::error_code local;
    path working_base;
    if (!p.has_root_directory() || !base.has_root_directory())
        working_base = current_path(&local);
    path wb;
    path wp;
    if (!local) {
        wb = weakly_canonical_v4(base, working_base, &local);
        if (!local)
            wp = weakly_canonical_v4(p, working_base, &local);
    }
    if (local) {
        if (!ec)
            throw filesystem_error("vantle::filesystem::relative", p, base, local);
        *ec = local;
        return path();
    }
    return wp.lexically_relative(wb);
}

}  // namespace detail
}  // namespace filesystem
}  // namespace vantle
