// The lexical path algorithms of both generations: root parsing,
// decomposition, composition, iteration, comparison and normalisation.
// Nothing here touches the file system.
#include <vantle/filesystem/path.hpp>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace vantle {
namespace filesystem {

namespace {

typedef std::string string_type;

inline bool is_sep(char c) noexcept {
    return c == '/';
}

// Root name length N and root directory position R (R == n: none).
struct root_info {
    // Length of a "//net" style prefix, or 0 when the path has none.
    std::size_t name_size;
    // This is either equal to name_size or equal to the length of the string, so "dir_pos < n" is
    // the test for a root directory used throughout.
    std::size_t dir_pos;
};

// Exactly two leading separators followed by another character introduce a root name. "//net/a"
// gives {5, 5}, "/a" gives {0, 0}, and "a" gives {0, 1}, where 1 is the length and so means no
// root directory.
root_info parse_root(const char* s, std::size_t n) noexcept {
    if (n == 0 || !is_sep(s[0]))
        return {0, n};
    if (n == 1 || !is_sep(s[1]))
        return {0, 0};
    // "//" alone is a root name with no root directory, since dir_pos equals the length.
    if (n == 2)
        return {2, 2};
    // Three or more leading separators are a plain root directory, so "///a" has no root name.
    if (is_sep(s[2]))
        return {0, 0};
    const void* found = std::memchr(s + 2, '/', n - 2);
    // Without a further separator the name runs to the end, and dir_pos lands on n: "//net" has no
    // root directory.
    std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) - s) : n;
    return {end, end};
}

inline root_info parse_root(const string_type& s) noexcept {
    return parse_root(s.data(), s.size());
}

// Start of the filename: after the last separator at or past the root name.
std::size_t filename_start(const char* s, std::size_t n, std::size_t root_name_size) noexcept {
    // Stopping at root_name_size keeps the name in "//net" from being taken for a filename; the
    // result is then n, which means an empty filename.
    std::size_t i = n;
    while (i > root_name_size && !is_sep(s[i - 1]))
        --i;
    return i;
}

// Walks back from the filename over the separators before it. "a//b" gives 1, "/a" gives 1 because
// the root directory is kept, and "/" gives 0. A path that ends in separators loses just those, so
// "a/b//" gives 3.
std::size_t parent_path_size(const char* s, std::size_t n) noexcept {
    root_info r = parse_root(s, n);
    const std::size_t f = filename_start(s, n, r.name_size);
    const bool has_filename = f != n;
    std::size_t e = f;
    for (;;) {
        // Reached when nothing but a root name, or nothing at all, lies before the filename. A
        // path that is itself just a root name has no parent.
        if (e <= r.name_size)
            return has_filename ? r.name_size : 0;
        if (!is_sep(s[e - 1]))
            return e;
        --e;
        // The walk has stepped onto the root directory. With a filename after it, the parent
        // includes that separator; without one, the path was the root itself and the parent is
        // what precedes it, so "//net/" gives 5.
        if (e == r.dir_pos)
            return has_filename ? r.dir_pos + 1 : r.dir_pos;
    }
}

inline bool is_dot(const char* s, std::size_t n) noexcept {
    return n == 1 && s[0] == '.';
}
inline bool is_dot_dot(const char* s, std::size_t n) noexcept {
    return n == 2 && s[0] == '.' && s[1] == '.';
}
inline bool is_dot_or_dot_dot(const char* s, std::size_t n) noexcept {
    return is_dot(s, n) || is_dot_dot(s, n);
}

// Returns a length counted from the end of the path, dot included: "a.tar.gz" gives 3 and "a."
// gives 1. A dot that starts the filename does not begin an extension, so ".profile" gives 0.
std::size_t extension_v4_size(const char* s, std::size_t n) noexcept {
    root_info r = parse_root(s, n);
    const std::size_t f = filename_start(s, n, r.name_size);
    const std::size_t len = n - f;
    if (len == 0 || is_dot_or_dot_dot(s + f, len))
        return 0;
    std::size_t i = n;
    while (i > f) {
        --i;
        if (s[i] == '.')
            return i == f ? 0 : n - i;
    }
    return 0;
}

// The generation-3 filename as a view: it may be a piece of the path, "/" or
// "." (which are not always pieces of it).
std::string_view filename_v3_view(const string_type& str) noexcept {
    const char* s = str.data();
    const std::size_t n = str.size();
    if (n == 0)
        return std::string_view();
    root_info r = parse_root(s, n);
    // A bare root name such as "//net" is its own filename here, whereas filename_start yields an
    // empty one for generation 4.
    if (r.name_size == n)
        return std::string_view(s, n);
    if (r.dir_pos < n) {
        // A root directory followed by nothing but more separators reads as "/", so this must be
        // settled before the trailing separator test below turns it into ".".
        bool only_separators = true;
        for (std::size_t i = r.dir_pos + 1; i < n; ++i)
            if (!is_sep(s[i])) {
                only_separators = false;
                break;
            }
        if (only_separators)
            return std::string_view("/", 1);
    }
    // A path such as "a/" ends in an implied "." element; the view then points at a literal, not
    // into str.
    if (is_sep(s[n - 1]))
        return std::string_view(".", 1);
    const std::size_t f = filename_start(s, n, r.name_size);
    return std::string_view(s + f, n - f);
}

// Unlike the generation-4 rule, a leading dot counts: ".profile" is all extension. A non-empty
// result is a suffix of str, because the filenames "/" and "." give an empty one, so its size can
// be used to cut the string.
std::string_view extension_v3_view(const string_type& str) noexcept {
    std::string_view name = filename_v3_view(str);
    if (is_dot_or_dot_dot(name.data(), name.size()))
        return std::string_view();
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return std::string_view();
    return name.substr(dot);
}

// Element cursor shared by the iterators and the comparisons: an element is
// a piece of the string, or the trailing element that stands for separators
// ending the path after a filename (it sits at n - 1).
struct element {
    // Positions grow strictly along a path, so one identifies an element; step relies on this when
    // it searches by position.
    std::size_t pos;
    std::size_t size;
    // Set for the implied last element, whose size is 0. Its position n - 1 keeps it apart from
    // the end element at n.
    bool trailing;
};

inline element end_element(std::size_t n) noexcept {
    return {n, 0, false};
}

// Requires pos <= n. The result is 0 when pos is at a separator or at the end.
inline std::size_t run_length(const char* s, std::size_t n, std::size_t pos) noexcept {
    const void* sep = std::memchr(s + pos, '/', n - pos);
    return (sep ? static_cast<std::size_t>(static_cast<const char*>(sep) - s) : n) - pos;
}

// The first element is the root name if there is one, else the root directory, else the first run
// of ordinary characters. An empty path starts at its end.
element first_element(const char* s, std::size_t n, const root_info& r) noexcept {
    if (n == 0)
        return end_element(0);
    if (r.name_size > 0)
        return {0, r.name_size, false};
    if (r.dir_pos == 0)
        return {0, 1, false};
    return {0, run_length(s, n, 0), false};
}

// Steps over separators to the next element. "//net//a/" yields "//net", "/", "a" and the trailing
// element, then the end.
element next_element(const char* s, std::size_t n, const root_info& r, const element& cur) noexcept {
    if (cur.trailing)
        return end_element(n);
    std::size_t p = cur.pos + cur.size;
    if (p >= n)
        return end_element(n);
    if (is_sep(s[p])) {
        // The separator right after the root name is an element of its own. The cur.pos == 0 test
        // limits this to the step that leaves the root name; later separators are skipped as a
        // run.
        if (cur.pos == 0 && r.name_size > 0 && p == r.dir_pos)
            return {p, 1, false};
        while (p < n && is_sep(s[p]))
            ++p;
        if (p == n) {
            // Separators after the root directory alone are part of the root.
            const bool cur_is_root_dir = r.dir_pos < n && cur.pos == r.dir_pos;
            return cur_is_root_dir ? end_element(n) : element{n - 1, 0, true};
        }
    }
    // Here p is at a character that is not a separator, so the run is never empty and the walk
    // makes progress.
    return {p, run_length(s, n, p), false};
}

// What an element reads as: trailing elements are "." (generation 3) or
// empty (generation 4).
inline std::string_view element_text(const char* s, const element& e, bool v3) noexcept {
    if (e.trailing)
        return v3 ? std::string_view(".", 1) : std::string_view();
    return std::string_view(s + e.pos, e.size);
}

// Reduces the result to -1, 0 or 1, because string_view::compare fixes just the sign.
inline int compare_bytes(std::string_view a, std::string_view b) noexcept {
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Compares element by element, so runs of separators do not matter: "a//b" equals "a/b". It also
// differs from byte order: "a/b" sorts before "a.b" because "a" is less than "a.b". The
// generations part on "a/" against "a/.", which are equal in generation 3 but ordered -1 in
// generation 4, where the trailing element is empty.
int compare_paths(const string_type& left, const string_type& right, bool v3) noexcept {
    // Identical strings have identical elements; this is the common case.
    if (left.size() == right.size() && std::memcmp(left.data(), right.data(), left.size()) == 0)
        return 0;
    const char* ls = left.data();
    const char* rs = right.data();
    const std::size_t ln = left.size();
    const std::size_t rn = right.size();
    const root_info lr = parse_root(ls, ln);
    const root_info rr = parse_root(rs, rn);
    element le = first_element(ls, ln, lr);
    element re = first_element(rs, rn, rr);
    for (;;) {
        const bool lend = le.pos == ln && !le.trailing;
        const bool rend = re.pos == rn && !re.trailing;
        // The path that runs out of elements first is the lesser one, so "a" sorts before "a/".
        if (lend)
            return rend ? 0 : -1;
        if (rend)
            return 1;
        int c = compare_bytes(element_text(ls, le, v3), element_text(rs, re, v3));
        if (c != 0)
            return c;
        le = next_element(ls, ln, lr, le);
        re = next_element(rs, rn, rr, re);
    }
}

// Generation 3 joins the texts, so "a" and "/b" give "a/b". Generation 4 lets an operand with a
// root directory or a different root name replace the path, so the same operands give "/b".
void append_impl(string_type& s, const char* first, const char* last, bool v4) {
    // This must come first, since the code below reads *first. In generation 4 appending nothing
    // to "a" gives "a/", while "a/" and "//net" have no filename and stay as they are.
    if (first == last) {
        if (v4) {
            const root_info r = parse_root(s);
            if (filename_start(s.data(), s.size(), r.name_size) != s.size())
                s.push_back('/');
        }
        return;
    }
    const std::size_t len = static_cast<std::size_t>(last - first);
    // std::less gives a total order even for pointers into unrelated objects.
    std::less<const char*> before;
    // The source lies inside s, and growing or assigning s could move or overwrite it. The copy
    // has its own buffer, so the recursion goes one level deep.
    if (!before(first, s.data()) && before(first, s.data() + s.size())) {
        string_type copy(first, len);
        append_impl(s, copy.data(), copy.data() + len, v4);
        return;
    }
    if (!v4) {
        if (!is_sep(*first) && !s.empty() && !is_sep(s.back()))
            s.push_back('/');
        s.append(first, len);
        return;
    }
    const root_info rr = parse_root(first, len);
    // An operand with a root directory is absolute as far as the text goes and replaces s
    // entirely.
    if (rr.dir_pos < len) {
        s.assign(first, len);
        return;
    }
    if (rr.name_size != 0) {
        const root_info pr = parse_root(s);
        // The sizes are compared first, so memcmp never reads past the root name of s.
        if (pr.name_size != rr.name_size || std::memcmp(s.data(), first, rr.name_size) != 0) {
            s.assign(first, len);
            return;
        }
    }
    // An equal root name is not repeated: appending "//net" to "//net/a" leaves an empty tail and
    // gives "//net/a/".
    const char* tail = first + rr.name_size;
    if ((tail == last || !is_sep(*tail)) && !s.empty() && !is_sep(s.back()))
        s.push_back('/');
    s.append(tail, static_cast<std::size_t>(last - tail));
}

// Does the normalised result end with a whole ".." element after its root?
bool ends_with_dot_dot(const string_type& s, std::size_t root_size) noexcept {
    const std::size_t n = s.size();
    if (n < root_size + 2 || s[n - 1] != '.' || s[n - 2] != '.')
        return false;
    // The two dots must be a whole element, so "a.." does not count. If they do not start right
    // after the root, at least one character lies before them and s[n - 3] is within the string.
    return n - 2 == root_size || is_sep(s[n - 3]);
}

// Builds the result in out as if it were a stack of elements: names are pushed, "." is skipped and
// ".." pops. "a/b/../c" grows to "a/b", shrinks to "a" and ends as "a/c". The generations differ
// just in how the end is finished.
path normal_impl(const path& p, bool v3) {
    const string_type& src = p.native();
    const char* s = src.data();
    const std::size_t n = src.size();
    const root_info r = parse_root(s, n);

    string_type out;
    out.reserve(n);
    out.append(s, r.name_size);
    std::size_t i = r.name_size;
    if (r.dir_pos < n) {
        out.push_back('/');
        i = r.dir_pos + 1;
    }
    // Everything up to this length is the root, which the ".." handling must not erase.
    const std::size_t root_size = out.size();
    while (i < n && is_sep(s[i]))
        ++i;
    // An empty path or a bare root is returned here, before the final step could add a "." to it.
    if (i == n)
        return path(std::move(out));

    bool last_was_dot = false;
    bool ended_with_separator = false;
    while (i < n) {
        const std::size_t len = run_length(s, n, i);
        const char* e = s + i;
        last_was_dot = false;
        if (is_dot(e, len)) {
            last_was_dot = true;
        } else if (is_dot_dot(e, len)) {
            // With no name left to drop, ".." is kept: "../.." stays whole, and so does "/..".
            if (out.size() == root_size || ends_with_dot_dot(out, root_size)) {
                if (!out.empty() && !is_sep(out.back()))
                    out.push_back('/');
                out.append("..", 2);
            } else {
                // Drop the last element and the separator before it, keeping the root.
                std::size_t k = out.size();
                // For "/a/.." k stops at root_size, so the separator of the root survives and the
                // result is "/". For "a/b/.." the separator before "b" goes too, leaving "a".
                while (k > root_size && !is_sep(out[k - 1]))
                    --k;
                if (k > root_size)
                    --k;
                out.erase(k);
            }
        } else {
            if (!out.empty() && !is_sep(out.back()))
                out.push_back('/');
            out.append(e, len);
        }
        i += len;
        ended_with_separator = false;
        if (i < n) {
            while (i < n && is_sep(s[i]))
                ++i;
            ended_with_separator = i == n;
        }
    }

    // Generation 3 marks a final separator or "." with a "." element: "a/" and "a/." both become
    // "a/.".
    if (v3) {
        if (last_was_dot || out.empty() || ended_with_separator) {
            if (!out.empty() && !is_sep(out.back()))
                out.push_back('/');
            out.push_back('.');
        }
    } else {
        // Generation 4 marks the same endings with a separator, so "a/." becomes "a/". After a
        // final ".." none is added, and "../" becomes "..".
        if ((ended_with_separator || last_was_dot) && !out.empty() && !ends_with_dot_dot(out, root_size) &&
            !is_sep(out.back()))
            out.push_back('/');
        // Everything cancelled out, as in "a/..", and an empty result would read as no path at
        // all.
        if (out.empty())
            out.push_back('.');
    }
    return path(std::move(out));
}

}  // namespace

namespace detail {

std::size_t path_algorithms::find_root_name_size(const path& p) {
    return parse_root(p.m_pathname).name_size;
}

// The redundant separators after the root directory are not counted: "//net//a" gives 6.
std::size_t path_algorithms::find_root_path_size(const path& p) {
    const root_info r = parse_root(p.m_pathname);
    return r.dir_pos < p.m_pathname.size() ? r.dir_pos + 1 : r.name_size;
}

path_algorithms::substring path_algorithms::find_root_directory(const path& p) {
    const root_info r = parse_root(p.m_pathname);
    const std::size_t n = p.m_pathname.size();
    return r.dir_pos < n ? substring{r.dir_pos, 1} : substring{n, 0};
}

// Skips the whole run of separators after the root directory, so "//net//a/b" starts at 7.
// Separators at the end of the path are kept.
path_algorithms::substring path_algorithms::find_relative_path(const path& p) {
    const string_type& s = p.m_pathname;
    const std::size_t n = s.size();
    const root_info r = parse_root(s);
    std::size_t start = r.name_size;
    if (r.dir_pos < n) {
        start = r.dir_pos + 1;
        while (start < n && is_sep(s[start]))
            ++start;
    }
    return substring{start, n - start};
}

std::size_t path_algorithms::find_parent_path_size(const path& p) {
    return parent_path_size(p.m_pathname.data(), p.m_pathname.size());
}

std::size_t path_algorithms::find_filename_v4_size(const path& p) {
    const string_type& s = p.m_pathname;
    return s.size() - filename_start(s.data(), s.size(), parse_root(s).name_size);
}

std::size_t path_algorithms::find_extension_v4_size(const path& p) {
    return extension_v4_size(p.m_pathname.data(), p.m_pathname.size());
}

path path_algorithms::filename_v3(const path& p) {
    std::string_view v = filename_v3_view(p.m_pathname);
    return path(v);
}

// Cuts at the last dot even if it is the first character, so ".profile" has an empty stem, in step
// with extension_v3_view.
path path_algorithms::stem_v3(const path& p) {
    std::string_view name = filename_v3_view(p.m_pathname);
    if (!is_dot_or_dot_dot(name.data(), name.size())) {
        std::size_t dot = name.rfind('.');
        if (dot != std::string_view::npos)
            name = name.substr(0, dot);
    }
    return path(name);
}

path path_algorithms::stem_v4(const path& p) {
    const string_type& s = p.m_pathname;
    const std::size_t f = filename_start(s.data(), s.size(), parse_root(s).name_size);
    std::string_view name(s.data() + f, s.size() - f);
    if (!is_dot_or_dot_dot(name.data(), name.size())) {
        std::size_t dot = name.rfind('.');
        // A leading dot belongs to the name, so the stem of ".profile" is ".profile", matching
        // extension_v4_size.
        if (dot != std::string_view::npos && dot != 0)
            name = name.substr(0, dot);
    }
    return path(name);
}

path path_algorithms::extension_v3(const path& p) {
    return path(extension_v3_view(p.m_pathname));
}

// As in the other functions that change a path's text, elements_changed is called before
// m_pathname is altered.
void path_algorithms::append_v3(path& p, const char* first, const char* last) {
    p.elements_changed();
    append_impl(p.m_pathname, first, last, false);
}

void path_algorithms::append_v4(path& p, const char* first, const char* last) {
    p.elements_changed();
    append_impl(p.m_pathname, first, last, true);
}

// First half of a pair with erase_redundant_separator: the caller appends text between the two
// calls. Returns the position of the added separator, or 0 for none; 0 is free for that use
// because a separator is never added to an empty path.
std::size_t path_algorithms::append_separator_if_needed(path& p) {
    p.elements_changed();
    string_type& s = p.m_pathname;
    if (!s.empty() && !is_sep(s.back())) {
        const std::size_t pos = s.size();
        s.push_back('/');
        return pos;
    }
    return 0;
}

// Drops the separator added at pos if the appended text brought its own. "a" becomes "a/" with pos
// 1, appending "/b" gives "a//b", and the erase leaves "a/b".
void path_algorithms::erase_redundant_separator(path& p, std::size_t pos) {
    p.elements_changed();
    string_type& s = p.m_pathname;
    if (pos != 0 && pos + 1 < s.size() && is_sep(s[pos + 1]))
        s.erase(pos, 1);
}

// Cuts back to the parent path, so "a/b" becomes "a"; the generation-4 function keeps the
// separator and leaves "a/".
void path_algorithms::remove_filename_v3(path& p) {
    p.elements_changed();
    p.m_pathname.erase(find_parent_path_size(p));
}

void path_algorithms::remove_filename_v4(path& p) {
    p.elements_changed();
    p.m_pathname.erase(p.m_pathname.size() - find_filename_v4_size(p));
}

namespace {
// The leading dot is optional in ext, and an empty ext adds nothing, which turns a replacement
// into a removal.
void add_extension(string_type& s, const string_type& ext) {
    if (ext.empty())
        return;
    if (ext[0] != '.')
        s.push_back('.');
    s.append(ext);
}
}  // namespace

void path_algorithms::replace_extension_v3(path& p, const path& new_extension) {
    // Read the replacement first: it may be this very path.
    string_type ext(new_extension.m_pathname);
    p.elements_changed();
    p.m_pathname.erase(p.m_pathname.size() - extension_v3_view(p.m_pathname).size());
    add_extension(p.m_pathname, ext);
}

// The old extension is found by the generation-4 rule, so replacing it with "txt" turns ".profile"
// into ".profile.txt", where generation 3 gives ".txt".
void path_algorithms::replace_extension_v4(path& p, const path& new_extension) {
    string_type ext(new_extension.m_pathname);
    p.elements_changed();
    p.m_pathname.erase(p.m_pathname.size() - find_extension_v4_size(p));
    add_extension(p.m_pathname, ext);
}

path path_algorithms::lexically_normal_v3(const path& p) {
    return normal_impl(p, true);
}

path path_algorithms::lexically_normal_v4(const path& p) {
    return normal_impl(p, false);
}

// Reduces runs of separators to one but leaves "." and ".." alone: "//net///a//b//" becomes
// "//net/a/b/".
path path_algorithms::generic_path_v3(const path& p) {
    const string_type& src = p.m_pathname;
    const char* s = src.data();
    const std::size_t n = src.size();
    const root_info r = parse_root(s, n);
    string_type out;
    out.reserve(n);
    out.append(s, r.name_size);
    std::size_t i = r.name_size;
    if (r.dir_pos < n) {
        out.push_back('/');
        i = r.dir_pos + 1;
    }
    // No separator goes before the first element, because the root directory, if there is one, has
    // already supplied it.
    bool first = true;
    while (i < n) {
        while (i < n && is_sep(s[i]))
            ++i;
        if (i == n)
            break;
        const std::size_t len = run_length(s, n, i);
        if (!first)
            out.push_back('/');
        out.append(s + i, len);
        first = false;
        i += len;
        std::size_t j = i;
        while (j < n && is_sep(s[j]))
            ++j;
        // j == n alone would also hold for a path that ends in a name; j != i shows that
        // separators really followed it.
        if (j == n && j != i) {
            out.push_back('/');
            break;
        }
        i = j;
    }
    return path(std::move(out));
}

path path_algorithms::generic_path_v4(const path& p) {
    return generic_path_v3(p);
}

int path_algorithms::compare_v3(const path& left, const path& right) {
    return compare_paths(left.m_pathname, right.m_pathname, true);
}

int path_algorithms::compare_v4(const path& left, const path& right) {
    return compare_paths(left.m_pathname, right.m_pathname, false);
}

namespace {
// Works on elements that are already split. The start iterators are taken by value because they
// are advanced, by the steps of the requested generation.
int lex_compare_impl(path_detail::path_iterator first1, const path_detail::path_iterator& last1,
                     path_detail::path_iterator first2, const path_detail::path_iterator& last2, bool v3) {
    for (; first1 != last1 && first2 != last2;) {
        int c = compare_bytes(first1->native(), first2->native());
        if (c != 0)
            return c;
        if (v3) {
            path_algorithms::increment_v3(first1);
            path_algorithms::increment_v3(first2);
        } else {
            path_algorithms::increment_v4(first1);
            path_algorithms::increment_v4(first2);
        }
    }
    if (first1 == last1)
        return first2 == last2 ? 0 : -1;
    return 1;
}
}  // namespace

int path_algorithms::lex_compare_v3(path_detail::path_iterator first1, path_detail::path_iterator last1,
                                    path_detail::path_iterator first2, path_detail::path_iterator last2) {
    return lex_compare_impl(std::move(first1), last1, std::move(first2), last2, true);
}

int path_algorithms::lex_compare_v4(path_detail::path_iterator first1, path_detail::path_iterator last1,
                                    path_detail::path_iterator first2, path_detail::path_iterator last2) {
    return lex_compare_impl(std::move(first1), last1, std::move(first2), last2, false);
}

}  // namespace detail

namespace {

// One block: the cache record, then the generation-4 records.
detail::path_element_cache* split(const string_type& s) {
    const char* d = s.data();
    const std::size_t n = s.size();
    const root_info r = parse_root(d, n);
    // One scan into a local list (a heap one for very long paths).
    element local[32];
    std::vector<element> more;
    element* found = local;
    std::size_t found_count = 0;
    bool trailing = false;
    for (element e = first_element(d, n, r); !(e.pos == n && !e.trailing); e = next_element(d, n, r, e)) {
        trailing = trailing || e.trailing;
        // The 33rd element moves the list to the heap. found is null from then until the loop
        // ends, since more.data() may change as the vector grows.
        if (found_count == sizeof local / sizeof local[0] && found == local) {
            more.assign(local, local + found_count);
            found = nullptr;
        }
        if (found == local)
            local[found_count] = e;
        else
            more.push_back(e);
        ++found_count;
    }
    if (!found)
        found = more.data();
    const std::size_t count = found_count + 1;  // and the end record
    static_assert(sizeof(detail::path_element_cache) % alignof(detail::path_element) == 0, "records follow the cache");
    const std::size_t records_size = count * sizeof(detail::path_element);
    char* block = static_cast<char*>(::operator new(sizeof(detail::path_element_cache) + records_size + n));
    char* source = block + sizeof(detail::path_element_cache) + records_size;
    std::memcpy(source, d, n);
    detail::path_element_cache* c = new (block) detail::path_element_cache{nullptr, 0, nullptr, 0, source, n};
    // count goes up only after a record has been constructed, so if a path constructor throws,
    // release_elements destroys exactly the records that exist.
    try {
        detail::path_element* out = c->v4();
        for (std::size_t i = 0; i < found_count; ++i) {
            const element& e = found[i];
            new (out + c->count) detail::path_element{path(std::string_view(d + e.pos, e.size)), e.pos};
            ++c->count;
        }
        // The end record has an empty path and position n, giving end iterators a real element to
        // point at.
        new (out + c->count) detail::path_element{path(), n};
        ++c->count;
        // The generations differ just in the trailing element, so a second array is built only
        // when there is one. It has the same count and order, and an index means the same element
        // in both.
        if (trailing) {
            std::unique_ptr<detail::path_element[]> v3(new detail::path_element[count]);
            for (std::size_t i = 0; i < count; ++i)
                v3[i] = out[i];
            // The trailing element is the last one before the end record, hence count - 2.
            v3[count - 2].element = detail::dot_path();
            c->v3 = v3.release();
        }
    } catch (...) {
        detail::path_algorithms::release_elements(c);
        throw;
    }
    return c;
}

// Returns the split of s, reusing the one in slot where it still fits. Const access from several
// threads may race to fill an empty slot, while replacing a filled one relies on the caller having
// the path to itself.
detail::path_element_cache* cache_of(const string_type& s, std::atomic<detail::path_element_cache*>& slot) {
    detail::path_element_cache* c = slot.load(std::memory_order_acquire);
    if (c && c->known_for(s))
        return c;
    if (c && c->split_from(s)) {
        // Same text in another place (the path was moved or swapped, so
        // this thread owns it now): only the quick test needs updating.
        c->data = s.data();
        c->size = s.size();
        return c;
    }
    detail::path_element_cache* fresh = split(s);
    // These are set before the cache is published, so a thread that loads the pointer with acquire
    // sees them filled in.
    fresh->data = s.data();
    fresh->size = s.size();
    if (c) {
        // The path changed since it was split, so it is not shared between
        // threads now: replace the stale split.
        slot.store(fresh, std::memory_order_release);
        detail::path_algorithms::release_elements(c);
        return fresh;
    }
    // c is null here, so the exchange succeeds only on an empty slot. On failure it loads the
    // winner's pointer into c, which is what gets returned below.
    if (slot.compare_exchange_strong(c, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
        return fresh;
    detail::path_algorithms::release_elements(fresh);  // another thread split the same string first
    return c;
}

inline const detail::path_element* first_of(const detail::path_element_cache* c, bool v3) noexcept {
    return c->first(v3);
}

// Tells whether e points into an array that may be unrelated to it, or null. The library function
// objects give a total order there, which the built-in operators do not promise.
inline bool within(const detail::path_element* e, const detail::path_element* first, std::size_t count) noexcept {
    std::less_equal<const detail::path_element*> le;
    std::less<const detail::path_element*> lt;
    return first && le(first, e) && lt(e, first + count);
}

}  // namespace

namespace detail {

const path_element* path_algorithms::elements_v3(const path& p) {
    return first_of(cache_of(p.m_pathname, p.m_elements), true);
}

const path_element* path_algorithms::elements_v4(const path& p) {
    return first_of(cache_of(p.m_pathname, p.m_elements), false);
}

// The records were built with placement new inside the block, so they are destroyed by hand before
// the block is freed as a whole. The v3 array is a separate allocation, and deleting it when null
// does nothing.
void path_algorithms::release_elements(path_element_cache* cache) noexcept {
    path_element* records = cache->v4();
    for (std::size_t i = 0; i < cache->count; ++i)
        records[i].~path_element();
    delete[] cache->v3;
    cache->~path_element_cache();
    ::operator delete(cache);
}

// The exported steps may meet an iterator that the other generation made
// (its element in the other array): they carry it over to their own.
void path_algorithms::increment_v3(path_detail::path_iterator& it) {
    step(it, true, true);
}

void path_algorithms::increment_v4(path_detail::path_iterator& it) {
    step(it, false, true);
}

void path_algorithms::decrement_v3(path_detail::path_iterator& it) {
    step(it, true, false);
}

void path_algorithms::decrement_v4(path_detail::path_iterator& it) {
    step(it, false, false);
}

// Turns the iterator into an index, moves it by one, and points it into the array of the requested
// generation. For "a/b/" both arrays hold positions 0, 2, 3 and 4, and index 2 reads "." in
// generation 3 and empty in generation 4.
void path_algorithms::step(path_detail::path_iterator& it, bool v3, bool forward) {
    const path& p = *it.m_path_ptr;
    const path_element_cache* c = cache_of(p.m_pathname, p.m_elements);
    const std::size_t last = c->count - 1;  // the end record
    // An iterator with no element counts as being at the end.
    std::size_t index = last;
    if (within(it.m_element, c->v4(), c->count)) {
        index = static_cast<std::size_t>(it.m_element - c->v4());
    } else if (within(it.m_element, c->v3, c->count)) {
        index = static_cast<std::size_t>(it.m_element - c->v3);
    } else if (it.m_element) {
        // Not from this split: find the element by its position.
        index = 0;
        // If no position matches, the search stops at the end record.
        while (index < last && c->v4()[index].pos != it.m_pos)
            ++index;
    }
    // Moving past either end leaves the index where it is.
    if (forward && index < last)
        ++index;
    else if (!forward && index > 0)
        --index;
    it.m_element = first_of(c, v3) + index;
    it.m_pos = it.m_element->pos;
}

// The local static is built on first use, once even with several threads, so it can be used during
// the start-up of other objects.
const path& dot_path() {
    static const path p(".");
    return p;
}

const path& dot_dot_path() {
    static const path p("..");
    return p;
}

}  // namespace detail

// Members of path.

path& path::remove_filename_and_trailing_separators() {
    elements_changed();
    m_pathname.erase(detail::path_algorithms::find_parent_path_size(*this));
    return *this;
}

// Removes a single separator, so "a//" becomes "a/", and "/" becomes empty.
path& path::remove_trailing_separator() {
    elements_changed();
    if (!m_pathname.empty() && is_sep(m_pathname.back()))
        m_pathname.pop_back();
    return *this;
}

path& path::replace_filename(const path& replacement) {
    // The copy is needed because replacement may be this very path, whose text is cut on the next
    // line.
    string_type name(replacement.m_pathname);
    detail::path_algorithms::remove_filename_v4(*this);
    detail::path_algorithms::append_v4(*this, name.data(), name.data() + name.size());
    return *this;
}

// Skips the common leading elements, then climbs with ".." for what is left of base and appends
// what is left of this path. "/a/d" relative to "/a/b/c" shares "/" and "a", climbs twice and
// gives "../../d".
path path::lexically_relative(const path& base) const {
    const string_type& ps = m_pathname;
    const string_type& bs = base.m_pathname;
    const root_info pr = parse_root(ps);
    const root_info br = parse_root(bs);
    element a = first_element(ps.data(), ps.size(), pr);
    element b = first_element(bs.data(), bs.size(), br);
    const element a0 = a;
    const element b0 = b;
    auto at_end = [](const element& e, std::size_t n) { return e.pos == n && !e.trailing; };
    while (!at_end(a, ps.size()) && !at_end(b, bs.size()) &&
           element_text(ps.data(), a, false) == element_text(bs.data(), b, false)) {
        a = next_element(ps.data(), ps.size(), pr, a);
        b = next_element(bs.data(), bs.size(), br, b);
    }
    // Nothing in common, for example different roots, gives an empty path. This comes before the
    // test for both ends, so two empty paths give an empty result and not ".".
    if (a.pos == a0.pos && a.trailing == a0.trailing && b.pos == b0.pos && b.trailing == b0.trailing)
        return path();
    if (at_end(a, ps.size()) && at_end(b, bs.size()))
        return detail::dot_path();
    // Net number of levels to climb: a name adds one, ".." takes one away, and "." or the empty
    // trailing element changes nothing.
    std::ptrdiff_t count = 0;
    for (; !at_end(b, bs.size()); b = next_element(bs.data(), bs.size(), br, b)) {
        const std::string_view t = element_text(bs.data(), b, false);
        if (is_dot_dot(t.data(), t.size()))
            --count;
        else if (!t.empty() && !is_dot(t.data(), t.size()))
            ++count;
    }
    // The rest of base climbs above the common part through directories whose names are not known,
    // so no relative path can be formed.
    if (count < 0)
        return path();
    // The paths differ by no more than a trailing separator or elements that cancel out, as with
    // "a/" relative to "a".
    if (count == 0 && (at_end(a, ps.size()) || element_text(ps.data(), a, false).empty()))
        return detail::dot_path();
    static const char dot_dot[] = "..";
    path result;
    for (; count > 0; --count)
        detail::path_algorithms::append_v4(result, dot_dot, dot_dot + 2);
    for (; !at_end(a, ps.size()); a = next_element(ps.data(), ps.size(), pr, a)) {
        const std::string_view t = element_text(ps.data(), a, false);
        // The empty trailing element goes through append_v4 as an empty range, which adds a
        // separator: "a/b/" relative to "a" gives "b/".
        detail::path_algorithms::append_v4(result, t.data(), t.data() + t.size());
    }
    return result;
}

}  // namespace filesystem
}  // namespace vantle
