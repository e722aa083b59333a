// The path value type: one native string, the lexical algorithms over it in
// both semantic generations, and the element iterators.
#ifndef VANTLE_FILESYSTEM_PATH_HPP
#define VANTLE_FILESYSTEM_PATH_HPP

#include <vantle/filesystem/config.hpp>

#include <cstddef>
#include <cstring>
#include <functional>
#include <iomanip>
#include <istream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vantle {
namespace filesystem {

// Wraps one string and answers questions about it by position and length: the exported algorithms
// find where a part begins or ends, and the inline members cut it out or edit the string. Where
// the two generations differ, VANTLE_FILESYSTEM_V or the version test selects the variant at
// compile time. The iterators hold a pointer to the path, a position in its string and a copy of
// the current element, so the path must outlive them and stay unchanged while they are in use.
// Comparison, hashing and the reverse iterator are all built on these pieces.
class path;

namespace path_detail {
// Declared ahead because the algorithm signatures and the typedefs in path name them, while their
// definitions must wait: each contains a path by value and so needs the complete class.
class path_iterator;
class path_reverse_iterator;
}  // namespace path_detail

namespace detail {

// The exported lexical algorithms; the path members below are thin wrappers.
struct VANTLE_FILESYSTEM_DECL path_algorithms {
    // A slice of the path's native string. Size 0 means the part is absent, which is what the has_
    // members test.
    struct substring {
        std::size_t pos;
        std::size_t size;
    };

    // The root name, root path and parent path sizes are prefix lengths, counted from the start of
    // the string, and 0 means there is none.
    static std::size_t find_root_name_size(const path& p);
    static std::size_t find_root_path_size(const path& p);
    static substring find_root_directory(const path& p);
    static substring find_relative_path(const path& p);
    static std::size_t find_parent_path_size(const path& p);
    // The two v4 sizes count from the end of the string instead. For "a/bc.txt" the filename size
    // is 6 and the extension size 4, both ending at the last character.
    static std::size_t find_filename_v4_size(const path& p);
    static std::size_t find_extension_v4_size(const path& p);

    static path filename_v3(const path& p);
    static path stem_v3(const path& p);
    static path stem_v4(const path& p);
    static path extension_v3(const path& p);

    // The range [first, last) may lie inside p's own string: p /= p passes the path's own data.
    // Any change to the append code has to keep such a range readable while the string grows.
    static void append_v3(path& p, const char* first, const char* last);
    static void append_v4(path& p, const char* first, const char* last);
    static std::size_t append_separator_if_needed(path& p);
    static void erase_redundant_separator(path& p, std::size_t pos);

    static void remove_filename_v3(path& p);
    static void remove_filename_v4(path& p);
    static void replace_extension_v3(path& p, const path& new_extension);
    static void replace_extension_v4(path& p, const path& new_extension);

    static path lexically_normal_v3(const path& p);
    static path lexically_normal_v4(const path& p);
    static path generic_path_v3(const path& p);
    static path generic_path_v4(const path& p);

    static int compare_v3(const path& left, const path& right);
    static int compare_v4(const path& left, const path& right);
    static int lex_compare_v3(path_detail::path_iterator first1, path_detail::path_iterator last1,
                              path_detail::path_iterator first2, path_detail::path_iterator last2);
    static int lex_compare_v4(path_detail::path_iterator first1, path_detail::path_iterator last1,
                              path_detail::path_iterator first2, path_detail::path_iterator last2);

    // These move the iterator in place. The increments are reached only for steps that
    // path_iterator::step_within_names() declines, while each backward step goes through a
    // decrement.
    static void increment_v3(path_detail::path_iterator& it);
    static void increment_v4(path_detail::path_iterator& it);
    static void decrement_v3(path_detail::path_iterator& it);
    static void decrement_v4(path_detail::path_iterator& it);
};

VANTLE_FILESYSTEM_DECL const path& dot_path();
VANTLE_FILESYSTEM_DECL const path& dot_dot_path();

// Removes the two-iterator templates from overload resolution unless the iterator yields char. A
// const char* pair passes; a pair of wchar_t pointers does not.
template <class It>
using enable_if_char_iterator =
    typename std::enable_if<std::is_same<typename std::iterator_traits<It>::value_type, char>::value>::type;

}  // namespace detail

// The text is stored as given: constructing, assigning or concatenating neither normalises nor
// checks it, so "a//b" keeps both separators until an algorithm is asked to change them.
class path {
public:
    typedef char value_type;
    typedef std::string string_type;
    typedef path_detail::path_iterator iterator;
    typedef path_detail::path_iterator const_iterator;
    typedef path_detail::path_reverse_iterator reverse_iterator;
    typedef path_detail::path_reverse_iterator const_reverse_iterator;

    static constexpr value_type separator = '/';
    static constexpr value_type preferred_separator = '/';
    static constexpr value_type dot = '.';

    // On this platform the native and generic formats are one.
    enum format { native_format, generic_format, auto_format };

    path() noexcept {}
    path(const path&) = default;
    path(path&&) noexcept = default;
    // s must be a non-null, null-terminated string, as std::string requires. Implicit, so string
    // literals can be passed wherever a path is expected.
    path(const value_type* s) : m_pathname(s) {}
    path(const string_type& s) : m_pathname(s) {}
    path(string_type&& s) noexcept : m_pathname(std::move(s)) {}
    path(std::string_view s) : m_pathname(s) {}
    template <class InputIt, class = detail::enable_if_char_iterator<InputIt>>
    path(InputIt first, InputIt last) : m_pathname(first, last) {}
    // The format argument is unnamed and ignored, because there is one format to read. The
    // overloads let code written with an explicit format compile.
    path(const value_type* s, format) : m_pathname(s) {}
    path(const string_type& s, format) : m_pathname(s) {}
    path(string_type&& s, format) noexcept : m_pathname(std::move(s)) {}
    path(std::string_view s, format) : m_pathname(s) {}
    template <class InputIt, class = detail::enable_if_char_iterator<InputIt>>
    path(InputIt first, InputIt last, format) : m_pathname(first, last) {}

    path& operator=(const path&) = default;
    path& operator=(path&&) noexcept = default;
    // The string forms of operator= forward to assign(), while assign() for a path forwards to the
    // defaulted operator=. Keep the two directions apart, or the pair would call each other
    // without end.
    path& operator=(const value_type* s) { return assign(s); }
    path& operator=(const string_type& s) { return assign(s); }
    path& operator=(string_type&& s) noexcept { return assign(std::move(s)); }
    path& operator=(std::string_view s) { return assign(s); }

    path& assign(const path& p) { return *this = p; }
    path& assign(path&& p) noexcept { return *this = std::move(p); }
    path& assign(const value_type* s) {
        m_pathname.assign(s);
        return *this;
    }
    path& assign(const string_type& s) {
        m_pathname.assign(s);
        return *this;
    }
    path& assign(string_type&& s) noexcept {
        m_pathname = std::move(s);
        return *this;
    }
    path& assign(std::string_view s) {
        m_pathname.assign(s.data(), s.size());
        return *this;
    }
    template <class InputIt, class = detail::enable_if_char_iterator<InputIt>>
    path& assign(InputIt first, InputIt last) {
        // A range into this path's own storage must be read before it is replaced.
        string_type tmp(first, last);
        // After the swap the old storage belongs to tmp and is freed on return, once nothing reads
        // from it any more.
        m_pathname.swap(tmp);
        return *this;
    }

    // Appending with a separator (generation rules decide roots and empties).
    VANTLE_FILESYSTEM_GEN path& operator/=(const path& p) { return append(p); }
    VANTLE_FILESYSTEM_GEN path& operator/=(const value_type* s) { return append(s); }
    VANTLE_FILESYSTEM_GEN path& operator/=(const string_type& s) { return append(s); }
    VANTLE_FILESYSTEM_GEN path& operator/=(std::string_view s) { return append(s); }

    // p may be this very path. The characters go down as a pointer and a length without a copy, so
    // the append algorithm sees a range in its own target.
    VANTLE_FILESYSTEM_GEN path& append(const path& p) { return append_chars(p.m_pathname.data(), p.m_pathname.size()); }
    VANTLE_FILESYSTEM_GEN path& append(const value_type* s) {
        return append_chars(s, std::char_traits<char>::length(s));
    }
    VANTLE_FILESYSTEM_GEN path& append(const string_type& s) { return append_chars(s.data(), s.size()); }
    VANTLE_FILESYSTEM_GEN path& append(std::string_view s) { return append_chars(s.data(), s.size()); }
    template <class InputIt, class = detail::enable_if_char_iterator<InputIt>>
    VANTLE_FILESYSTEM_GEN path& append(InputIt first, InputIt last) {
        // Copying first gives append_chars the contiguous block it needs from any kind of
        // iterator, and detaches a range that points into this path.
        string_type tmp(first, last);
        return append_chars(tmp.data(), tmp.size());
    }

    // Plain concatenation, no separator.
    path& operator+=(const path& p) { return concat(p); }
    path& operator+=(const value_type* s) { return concat(s); }
    path& operator+=(const string_type& s) { return concat(s); }
    path& operator+=(std::string_view s) { return concat(s); }
    path& operator+=(value_type c) {
        m_pathname.push_back(c);
        return *this;
    }

    path& concat(const path& p) {
        // string::append copes with a source inside its own storage.
        m_pathname.append(p.m_pathname);
        return *this;
    }
    path& concat(const value_type* s) {
        m_pathname.append(s);
        return *this;
    }
    path& concat(const string_type& s) {
        m_pathname.append(s);
        return *this;
    }
    path& concat(std::string_view s) {
        m_pathname.append(s.data(), s.size());
        return *this;
    }
    template <class InputIt, class = detail::enable_if_char_iterator<InputIt>>
    path& concat(InputIt first, InputIt last) {
        // An input iterator may allow a single pass, and the range may point into m_pathname, so
        // it is read completely before the string grows.
        string_type tmp(first, last);
        m_pathname.append(tmp);
        return *this;
    }

    void clear() noexcept { m_pathname.clear(); }
    // Nothing to convert, since separator and preferred_separator are the same character.
    path& make_preferred() { return *this; }
    VANTLE_FILESYSTEM_GEN path& remove_filename() {
        detail::path_algorithms::VANTLE_FILESYSTEM_V(remove_filename)(*this);
        return *this;
    }
    VANTLE_FILESYSTEM_DECL path& remove_filename_and_trailing_separators();
    VANTLE_FILESYSTEM_DECL path& remove_trailing_separator();
    VANTLE_FILESYSTEM_DECL path& replace_filename(const path& replacement);
    VANTLE_FILESYSTEM_GEN path& replace_extension(const path& new_extension = path()) {
        detail::path_algorithms::VANTLE_FILESYSTEM_V(replace_extension)(*this, new_extension);
        return *this;
    }
    void swap(path& other) noexcept { m_pathname.swap(other.m_pathname); }

    // A reference to the live string: later edits to the path show through it, and it must not
    // outlive the path. The conversion operator below returns a copy instead.
    const string_type& native() const noexcept { return m_pathname; }
    const value_type* c_str() const noexcept { return m_pathname.c_str(); }
    string_type::size_type size() const noexcept { return m_pathname.size(); }
    operator string_type() const { return m_pathname; }
    const string_type& string() const noexcept { return m_pathname; }
    VANTLE_FILESYSTEM_GEN path generic_path() const {
        return detail::path_algorithms::VANTLE_FILESYSTEM_V(generic_path)(*this);
    }
    // The member of a temporary is itself an rvalue, so the string is moved out rather than
    // copied.
    VANTLE_FILESYSTEM_GEN string_type generic_string() const { return generic_path().m_pathname; }

    // Negative, zero or positive, as for std::string::compare. The six relational operators rest
    // on this one result, so they cannot disagree with each other.
    VANTLE_FILESYSTEM_GEN int compare(const path& p) const {
        return detail::path_algorithms::VANTLE_FILESYSTEM_V(compare)(*this, p);
    }
    // Builds a temporary path so that the text is compared under path rules, not as a plain
    // string.
    VANTLE_FILESYSTEM_GEN int compare(const string_type& s) const { return compare(path(s)); }
    VANTLE_FILESYSTEM_GEN int compare(const value_type* s) const { return compare(path(s)); }
    VANTLE_FILESYSTEM_GEN int compare(std::string_view s) const { return compare(path(s)); }

    path root_name() const { return path(m_pathname.substr(0, detail::path_algorithms::find_root_name_size(*this))); }
    // substr throws std::out_of_range when pos lies beyond the string's end, so even an absent
    // part, with size 0, must come with a pos within the string.
    path root_directory() const {
        detail::path_algorithms::substring r = detail::path_algorithms::find_root_directory(*this);
        return path(m_pathname.substr(r.pos, r.size));
    }
    path root_path() const { return path(m_pathname.substr(0, detail::path_algorithms::find_root_path_size(*this))); }
    path relative_path() const {
        detail::path_algorithms::substring r = detail::path_algorithms::find_relative_path(*this);
        return path(m_pathname.substr(r.pos, r.size));
    }
    // For "a/b" the size is 1 and the result "a"; the separator between the two is not included.
    path parent_path() const {
        return path(m_pathname.substr(0, detail::path_algorithms::find_parent_path_size(*this)));
    }
    VANTLE_FILESYSTEM_GEN path filename() const;
    VANTLE_FILESYSTEM_GEN path stem() const { return detail::path_algorithms::VANTLE_FILESYSTEM_V(stem)(*this); }
    VANTLE_FILESYSTEM_GEN path extension() const;

    bool empty() const noexcept { return m_pathname.empty(); }
    bool has_root_name() const { return detail::path_algorithms::find_root_name_size(*this) != 0; }
    bool has_root_directory() const { return detail::path_algorithms::find_root_directory(*this).size != 0; }
    bool has_root_path() const { return detail::path_algorithms::find_root_path_size(*this) != 0; }
    bool has_relative_path() const { return detail::path_algorithms::find_relative_path(*this).size != 0; }
    bool has_parent_path() const { return detail::path_algorithms::find_parent_path_size(*this) != 0; }
    VANTLE_FILESYSTEM_GEN bool has_filename() const;
    // Unlike the tests that check a size, this one builds the whole stem, which may allocate.
    VANTLE_FILESYSTEM_GEN bool has_stem() const { return !stem().empty(); }
    VANTLE_FILESYSTEM_GEN bool has_extension() const;
    // The root directory alone decides: a path with a root name but no root directory counts as
    // relative.
    bool is_absolute() const { return has_root_directory(); }
    bool is_relative() const { return !is_absolute(); }

    VANTLE_FILESYSTEM_GEN path lexically_normal() const {
        return detail::path_algorithms::VANTLE_FILESYSTEM_V(lexically_normal)(*this);
    }
    VANTLE_FILESYSTEM_DECL path lexically_relative(const path& base) const;
    // lexically_relative() signals that it has no answer with an empty path; this path is then
    // returned unchanged, so the caller still gets something usable.
    path lexically_proximate(const path& base) const {
        path r(lexically_relative(base));
        return r.empty() ? *this : r;
    }

    // The iterators refer to this object, so calling begin() on a temporary path leaves them
    // dangling once the full expression ends.
    VANTLE_FILESYSTEM_DECL iterator begin() const;
    VANTLE_FILESYSTEM_DECL iterator end() const;
    VANTLE_FILESYSTEM_GEN reverse_iterator rbegin() const;
    VANTLE_FILESYSTEM_GEN reverse_iterator rend() const;

    // Works on a copy of lhs, so neither operand changes. The overload below appends into the
    // expiring operand's own string, which spares a copy for each step of a chain such as a / b /
    // c.
    VANTLE_FILESYSTEM_GEN friend path operator/(const path& lhs, const path& rhs) {
        path r(lhs);
        r /= rhs;
        return r;
    }
    VANTLE_FILESYSTEM_GEN friend path operator/(path&& lhs, const path& rhs) {
        lhs /= rhs;
        // lhs is a named rvalue reference, so without std::move it would be copied. The result is
        // returned by value and does not refer to the operand.
        return std::move(lhs);
    }

    // Being friends defined in the class, these are found only when an operand is already a path;
    // the other may then convert, as in p == "a".
    VANTLE_FILESYSTEM_GEN friend bool operator==(const path& a, const path& b) { return a.compare(b) == 0; }
    VANTLE_FILESYSTEM_GEN friend bool operator!=(const path& a, const path& b) { return a.compare(b) != 0; }
    VANTLE_FILESYSTEM_GEN friend bool operator<(const path& a, const path& b) { return a.compare(b) < 0; }
    VANTLE_FILESYSTEM_GEN friend bool operator<=(const path& a, const path& b) { return a.compare(b) <= 0; }
    VANTLE_FILESYSTEM_GEN friend bool operator>(const path& a, const path& b) { return a.compare(b) > 0; }
    VANTLE_FILESYSTEM_GEN friend bool operator>=(const path& a, const path& b) { return a.compare(b) >= 0; }

    friend void swap(path& a, path& b) noexcept { a.swap(b); }

    // Quoted with '&' as the escape character, so any name reads back as written.
    template <class Traits>
    friend std::basic_ostream<char, Traits>& operator<<(std::basic_ostream<char, Traits>& os, const path& p) {
        // A quote or '&' inside the name gets an '&' in front: the name a&b"c is written as
        // "a&&b&"c", outer quotes included.
        return os << std::quoted(p.m_pathname, '"', '&');
    }
    template <class Traits>
    friend std::basic_istream<char, Traits>& operator>>(std::basic_istream<char, Traits>& is, path& p) {
        // Reads into a local string so that a failed extraction leaves p as it was.
        string_type s;
        if (is >> std::quoted(s, '"', '&'))
            p.m_pathname.swap(s);
        return is;
    }

private:
    friend struct detail::path_algorithms;

    // Each append overload and operator/= ends here. An empty source is passed on as well, because
    // the generation's algorithm decides what appending nothing does.
    VANTLE_FILESYSTEM_GEN path& append_chars(const value_type* s, std::size_t n) {
        detail::path_algorithms::VANTLE_FILESYSTEM_V(append)(*this, s, s + n);
        return *this;
    }

    // The only state of a path; sizes and positions are worked out again at each call.
    string_type m_pathname;
};

// The members whose generations differ only in their bodies.
#if VANTLE_FILESYSTEM_VERSION == 3
inline path path::filename() const {
    return detail::path_algorithms::filename_v3(*this);
}
inline path path::extension() const {
    return detail::path_algorithms::extension_v3(*this);
}
inline bool path::has_filename() const {
    // In this generation any non-empty path has a filename, even one that ends in a separator such
    // as "a/".
    return !m_pathname.empty();
}
inline bool path::has_extension() const {
    return !extension().empty();
}
#else
inline path path::filename() const {
    // Turns a length counted from the end into a start position. For "a/bc.txt", 8 - 6 = 2 gives
    // "bc.txt". The size must not exceed the string's, or the unsigned subtraction would wrap and
    // substr would throw.
    return path(m_pathname.substr(m_pathname.size() - detail::path_algorithms::find_filename_v4_size(*this)));
}
inline path path::extension() const {
    // Same arithmetic as filename(): 8 - 4 = 4 gives ".txt". With no extension the start equals
    // the length, and substr returns an empty string.
    return path(m_pathname.substr(m_pathname.size() - detail::path_algorithms::find_extension_v4_size(*this)));
}
inline bool path::has_filename() const {
    // Checks the length only, so no substring is built.
    return detail::path_algorithms::find_filename_v4_size(*this) != 0;
}
inline bool path::has_extension() const {
    return detail::path_algorithms::find_extension_v4_size(*this) != 0;
}
#endif

namespace path_detail {

// Bidirectional iterator over the elements of a path. It stashes the current
// element, so references from it live only as long as the iterator itself.
class path_iterator {
public:
    typedef path value_type;
    typedef const path& reference;
    typedef const path* pointer;
    typedef std::ptrdiff_t difference_type;
    typedef std::bidirectional_iterator_tag iterator_category;

    // Refers to no path. It can be assigned to or compared, but moving it would dereference the
    // null pointer.
    path_iterator() noexcept : m_path_ptr(nullptr), m_pos(0) {}

    // Refers to the iterator's own m_element, so moving the iterator changes what an earlier
    // reference shows. Copy the element to keep it.
    reference operator*() const noexcept { return m_element; }
    pointer operator->() const noexcept { return &m_element; }

    // Tries the cheap inline step first and calls the library only when that declines. Must not be
    // called at the end position.
    VANTLE_FILESYSTEM_GEN path_iterator& operator++() {
        if (!step_within_names())
            detail::path_algorithms::VANTLE_FILESYSTEM_V(increment)(*this);
        return *this;
    }
    // Copies the whole iterator, stored element included, so the prefix form is cheaper in loops.
    VANTLE_FILESYSTEM_GEN path_iterator operator++(int) {
        path_iterator tmp(*this);
        ++*this;
        return tmp;
    }
    VANTLE_FILESYSTEM_GEN path_iterator& operator--() {
        detail::path_algorithms::VANTLE_FILESYSTEM_V(decrement)(*this);
        return *this;
    }
    VANTLE_FILESYSTEM_GEN path_iterator operator--(int) {
        path_iterator tmp(*this);
        --*this;
        return tmp;
    }

    // The element is not compared, as path and position identify it. Iterators over two different
    // path objects are unequal even when the texts match.
    friend bool operator==(const path_iterator& a, const path_iterator& b) noexcept {
        return a.m_path_ptr == b.m_path_ptr && a.m_pos == b.m_pos;
    }
    friend bool operator!=(const path_iterator& a, const path_iterator& b) noexcept { return !(a == b); }

private:
    friend class vantle::filesystem::path;
    friend struct vantle::filesystem::detail::path_algorithms;
    friend class path_reverse_iterator;

    // The common forward steps, the same in both generations, done inline:
    // from a plain name (never a root, which starts with a separator, nor the
    // trailing element, which sits on one) to the end or to the name after a
    // single separator, and from the root directory of "/name..." to that
    // name. Anything else is left to the library.
    bool step_within_names() {
        const std::string& s = m_path_ptr->native();
        const char* d = s.data();
        const std::size_t n = s.size();
        std::size_t next;
        // The bound excludes the end position, and the character test excludes roots and the
        // trailing element, which both sit on a separator.
        if (m_pos < n && d[m_pos] != '/') {
            // Position just past the separator that follows the current name. In "usr/lib", from
            // "usr" at 0, next is 0 + 3 + 1 = 4, the start of "lib".
            next = m_pos + m_element.native().size() + 1;
            // The name ran up to the end of the string, with no separator after it. From "lib" at
            // 4 in "usr/lib", next is 8 against a length of 7, so the iterator moves to position 7
            // with an empty element.
            if (next > n) {
                m_pos = n;
                m_element.clear();
                return true;
            }
        } else if (m_pos == 0 && n > 1 && m_element.native().size() == 1) {
            // A one-character element at 0 that is a separator: only a root
            // directory (a root name has at least two characters).
            next = 1;
        } else {
            return false;
        }
        // A trailing separator, as in "a/", or a repeated one, as in "a//b", is handled by the
        // generation's own code. Nothing has been modified yet, which matters because that code
        // continues from the same position and element.
        if (next == n || d[next] == '/')
            return false;
        const char* name = d + next;
        const void* sep = std::memchr(name, '/', n - next);
        // Takes the characters up to the next separator, or the rest of the string if there is
        // none. Assigning reuses the capacity m_element already has, so short steps need not
        // allocate.
        m_element.assign(
            std::string_view(name, sep ? static_cast<std::size_t>(static_cast<const char*>(sep) - name) : n - next));
        m_pos = next;
        return true;
    }

    path m_element;
    // Borrowed, not owned.
    const path* m_path_ptr;
    // Index in the native string where the current element starts, or the string's length at the
    // end.
    std::size_t m_pos;
};

// Reverse iteration that keeps its own forward iterator on the current
// element, so what it yields does not refer into a temporary (as
// std::reverse_iterator over a stashing iterator would).
class path_reverse_iterator {
public:
    typedef path value_type;
    typedef const path& reference;
    typedef const path* pointer;
    typedef std::ptrdiff_t difference_type;
    typedef std::bidirectional_iterator_tag iterator_category;

    // Two default-constructed iterators compare equal, since both hold a null path and the rend
    // flag.
    path_reverse_iterator() noexcept : m_at_rend(true) {}
    // base is one past the element this iterator designates, as for std::reverse_iterator.
    VANTLE_FILESYSTEM_GEN explicit path_reverse_iterator(path_iterator base)
        : m_current(std::move(base)), m_at_rend(m_current.m_pos == 0) {
        // A base at position 0 has no element before it, so it becomes rend and stays put.
        // Otherwise one step back lands on the element this iterator designates.
        if (!m_at_rend)
            --m_current;
    }

    // Undoes the constructor's step back. At rend nothing was stepped over, so m_current is
    // already the base.
    VANTLE_FILESYSTEM_GEN path_iterator base() const {
        path_iterator b(m_current);
        if (!m_at_rend)
            ++b;
        return b;
    }

    // The element lives in this iterator's m_current, so the reference holds until the iterator is
    // moved or destroyed.
    reference operator*() const noexcept { return *m_current; }
    pointer operator->() const noexcept { return &*m_current; }

    // Walking "a/b" backwards goes from "b" at 2 to "a" at 0; the next step only sets the flag and
    // leaves m_current on "a".
    VANTLE_FILESYSTEM_GEN path_reverse_iterator& operator++() {
        // Every path's first element starts at position 0 and no other does.
        if (m_current.m_pos == 0)
            m_at_rend = true;
        else
            --m_current;
        return *this;
    }
    VANTLE_FILESYSTEM_GEN path_reverse_iterator operator++(int) {
        path_reverse_iterator tmp(*this);
        ++*this;
        return tmp;
    }
    // Leaving rend only clears the flag, because m_current is still on the first element. Stepping
    // it as well would skip that element.
    VANTLE_FILESYSTEM_GEN path_reverse_iterator& operator--() {
        if (m_at_rend)
            m_at_rend = false;
        else
            ++m_current;
        return *this;
    }
    VANTLE_FILESYSTEM_GEN path_reverse_iterator operator--(int) {
        path_reverse_iterator tmp(*this);
        --*this;
        return tmp;
    }

    friend bool operator==(const path_reverse_iterator& a, const path_reverse_iterator& b) noexcept {
        return a.equal(b);
    }
    friend bool operator!=(const path_reverse_iterator& a, const path_reverse_iterator& b) noexcept {
        return !(a == b);
    }

private:
    // Once both are at rend the position no longer matters, but the path still does: the rend of
    // one path is not the rend of another.
    bool equal(const path_reverse_iterator& o) const noexcept {
        return m_current.m_path_ptr == o.m_current.m_path_ptr && m_at_rend == o.m_at_rend &&
               (m_at_rend || m_current.m_pos == o.m_current.m_pos);
    }

    // Must stay declared before m_at_rend: members are initialised in this order, and the
    // constructor derives the flag from m_current.
    path_iterator m_current;
    bool m_at_rend;
};

}  // namespace path_detail

// Defined here, not in the class, because returning a path_reverse_iterator by value needs its
// complete type. For an empty path the base is at position 0, so rbegin() equals rend().
inline path::reverse_iterator path::rbegin() const {
    return reverse_iterator(end());
}
inline path::reverse_iterator path::rend() const {
    return reverse_iterator(begin());
}

// Consistent with operator==: equal paths have equal element sequences.
VANTLE_FILESYSTEM_GEN inline std::size_t hash_value(const path& p) {
    // Also the result for a path without elements, as the loop then never runs.
    std::size_t seed = 0;
    for (path::iterator it = p.begin(), last = p.end(); it != last; ++it) {
        // Hashes elements, not the whole native string, so spellings that differ only in how the
        // elements are separated get the same value.
        std::size_t h = std::hash<std::string>()(it->native());
        // The shifted copies of the seed make the result depend on the order of the elements, so
        // "a/b" and "b/a" normally differ. Unsigned arithmetic may wrap here without harm.
        seed ^= h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    }
    return seed;
}

}  // namespace filesystem
}  // namespace vantle

namespace std {
template <>
struct hash<vantle::filesystem::path> {
    // Lets path be the key of std::unordered_map and std::unordered_set without naming a hasher.
    // Any change to hash_value() must keep paths that compare equal hashing equal, or lookups
    // would miss.
    VANTLE_FILESYSTEM_GEN std::size_t operator()(const vantle::filesystem::path& p) const {
        return vantle::filesystem::hash_value(p);
    }
};
}  // namespace std

#endif
