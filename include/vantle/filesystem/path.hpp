// The path value type: one native string, the lexical algorithms over it in
// both semantic generations, and the element iterators.
#ifndef VANTLE_FILESYSTEM_PATH_HPP
#define VANTLE_FILESYSTEM_PATH_HPP

#include <vantle/filesystem/config.hpp>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <functional>
#include <iomanip>
#include <istream>
#include <iterator>
#include <locale>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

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

struct path_element;
struct path_element_cache;

// Conversion between narrow (native) and wide text through a code-conversion
// facet: null means the facet of the process-wide locale (path::imbue).
// Each appends to target; a failed conversion throws system::system_error in
// the code-conversion category.
namespace path_traits {
using codecvt_type = std::codecvt<wchar_t, char, std::mbstate_t>;
VANTLE_FILESYSTEM_DECL void convert(const char* first, const char* last, std::wstring& target,
                                    const codecvt_type* cvt = nullptr);
VANTLE_FILESYSTEM_DECL void convert(const wchar_t* first, const wchar_t* last, std::string& target,
                                    const codecvt_type* cvt = nullptr);
}  // namespace path_traits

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

    // The elements of p in order, then an end record (position = size, empty
    // element), split on first use and kept with p until p changes.
    static const path_element* elements_v3(const path& p);
    static const path_element* elements_v4(const path& p);
    static void release_elements(path_element_cache* cache) noexcept;

private:
    static void step(path_detail::path_iterator& it, bool v3, bool forward);
};

VANTLE_FILESYSTEM_DECL const path& dot_path();
VANTLE_FILESYSTEM_DECL const path& dot_dot_path();

// A path from UTF-8 text, whatever the locale's encoding.
VANTLE_FILESYSTEM_DECL path u8path_from(const char* first, const char* last);

// Removes the two-iterator templates from overload resolution unless the iterator yields char. A
// const char* pair passes; a pair of wchar_t pointers does not.
template <class It>
using enable_if_char_iterator =
    typename std::enable_if<std::is_same<typename std::iterator_traits<It>::value_type, char>::value>::type;

}  // namespace detail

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
    // The element split is not copied: a copy makes its own when iterated.
    path(const path& p) : m_pathname(p.m_pathname) {}
    path(path&& p) noexcept
        : m_pathname(std::move(p.m_pathname)), m_elements(p.m_elements.exchange(nullptr, std::memory_order_relaxed)) {}
    ~path() {
        if (detail::path_element_cache* c = m_elements.load(std::memory_order_relaxed))
            detail::path_algorithms::release_elements(c);
    }
    path(const value_type* s) : m_pathname(s) {}
    path(const string_type& s) : m_pathname(s) {}
    path(string_type&& s) noexcept : m_pathname(std::move(s)) {}
    path(std::string_view s) : m_pathname(s) {}
    template <class InputIt, class = detail::enable_if_char_iterator<InputIt>>
    path(InputIt first, InputIt last) : m_pathname(first, last) {}
    path(const value_type* s, format) : m_pathname(s) {}
    path(const string_type& s, format) : m_pathname(s) {}
    path(string_type&& s, format) noexcept : m_pathname(std::move(s)) {}
    path(std::string_view s, format) : m_pathname(s) {}
    template <class InputIt, class = detail::enable_if_char_iterator<InputIt>>
    path(InputIt first, InputIt last, format) : m_pathname(first, last) {}

    typedef detail::path_traits::codecvt_type codecvt_type;
    // Wide text, converted with the facet of the process-wide locale, or
    // with the facet given.
    path(const wchar_t* s) { detail::path_traits::convert(s, s + std::wcslen(s), m_pathname); }
    path(const std::wstring& s) { detail::path_traits::convert(s.data(), s.data() + s.size(), m_pathname); }
    path(std::wstring_view s) { detail::path_traits::convert(s.data(), s.data() + s.size(), m_pathname); }
    path(const std::wstring& s, const codecvt_type& cvt) {
        detail::path_traits::convert(s.data(), s.data() + s.size(), m_pathname, &cvt);
    }

    // The facet of the process-wide locale (the user's locale until imbue
    // replaces it), and imbue, which returns the locale it replaces.
    VANTLE_FILESYSTEM_DECL static const codecvt_type& codecvt();
    VANTLE_FILESYSTEM_DECL static std::locale imbue(const std::locale& loc);

    std::wstring wstring() const {
        std::wstring w;
        detail::path_traits::convert(m_pathname.data(), m_pathname.data() + m_pathname.size(), w);
        return w;
    }
    std::wstring wstring(const codecvt_type& cvt) const {
        std::wstring w;
        detail::path_traits::convert(m_pathname.data(), m_pathname.data() + m_pathname.size(), w, &cvt);
        return w;
    }
    // The path in UTF-8, whatever the locale's encoding.
    VANTLE_FILESYSTEM_DECL std::string u8string() const;

    // A split kept from before is checked against the string when used.
    path& operator=(const path& p) {
        elements_changed();
        m_pathname = p.m_pathname;
        return *this;
    }
    path& operator=(path&& p) noexcept {
        elements_changed();
        m_pathname = std::move(p.m_pathname);
        swap_elements(p);
        return *this;
    }
    path& operator=(const value_type* s) { return assign(s); }
    path& operator=(const string_type& s) { return assign(s); }
    path& operator=(string_type&& s) noexcept { return assign(std::move(s)); }
    path& operator=(std::string_view s) { return assign(s); }

    path& assign(const path& p) { return *this = p; }
    path& assign(path&& p) noexcept { return *this = std::move(p); }
    path& assign(const value_type* s) {
        elements_changed();
        m_pathname.assign(s);
        return *this;
    }
    path& assign(const string_type& s) {
        elements_changed();
        m_pathname.assign(s);
        return *this;
    }
    path& assign(string_type&& s) noexcept {
        elements_changed();
        m_pathname = std::move(s);
        return *this;
    }
    path& assign(std::string_view s) {
        elements_changed();
        m_pathname.assign(s.data(), s.size());
        return *this;
    }
    template <class InputIt, class = detail::enable_if_char_iterator<InputIt>>
    path& assign(InputIt first, InputIt last) {
        // A range into this path's own storage must be read before it is replaced.
        string_type tmp(first, last);
        elements_changed();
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
        elements_changed();
        m_pathname.push_back(c);
        return *this;
    }

    path& concat(const path& p) {
        // string::append copes with a source inside its own storage.
        elements_changed();
        m_pathname.append(p.m_pathname);
        return *this;
    }
    path& concat(const value_type* s) {
        elements_changed();
        m_pathname.append(s);
        return *this;
    }
    path& concat(const string_type& s) {
        elements_changed();
        m_pathname.append(s);
        return *this;
    }
    path& concat(std::string_view s) {
        elements_changed();
        m_pathname.append(s.data(), s.size());
        return *this;
    }
    template <class InputIt, class = detail::enable_if_char_iterator<InputIt>>
    path& concat(InputIt first, InputIt last) {
        string_type tmp(first, last);
        elements_changed();
        m_pathname.append(tmp);
        return *this;
    }

    void clear() noexcept {
        elements_changed();
        m_pathname.clear();
    }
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
    void swap(path& other) noexcept {
        m_pathname.swap(other.m_pathname);
        swap_elements(other);
    }

    const string_type& native() const noexcept { return m_pathname; }
    const value_type* c_str() const noexcept { return m_pathname.c_str(); }
    string_type::size_type size() const noexcept { return m_pathname.size(); }
    operator string_type() const { return m_pathname; }
    const string_type& string() const noexcept { return m_pathname; }
    VANTLE_FILESYSTEM_GEN path generic_path() const {
        return detail::path_algorithms::VANTLE_FILESYSTEM_V(generic_path)(*this);
    }
    VANTLE_FILESYSTEM_GEN string_type generic_string() const { return generic_path().m_pathname; }
    VANTLE_FILESYSTEM_GEN std::wstring generic_wstring() const { return generic_path().wstring(); }
    VANTLE_FILESYSTEM_GEN std::string generic_u8string() const { return generic_path().u8string(); }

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

    VANTLE_FILESYSTEM_GEN iterator begin() const;
    VANTLE_FILESYSTEM_GEN iterator end() const;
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
        return os << std::quoted(p.m_pathname, '"', '&');
    }
    template <class Traits>
    friend std::basic_istream<char, Traits>& operator>>(std::basic_istream<char, Traits>& is, path& p) {
        string_type s;
        if (is >> std::quoted(s, '"', '&')) {
            p.elements_changed();
            p.m_pathname.swap(s);
        }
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

    // Every change of the string goes through here first, so a split made
    // before is not taken for the new string.
    inline void elements_changed() noexcept;

    void swap_elements(path& other) noexcept {
        detail::path_element_cache* mine = m_elements.load(std::memory_order_relaxed);
        m_elements.store(other.m_elements.load(std::memory_order_relaxed), std::memory_order_relaxed);
        other.m_elements.store(mine, std::memory_order_relaxed);
    }

    string_type m_pathname;
    // The split made by the first iteration (and the string it was made
    // from), installed atomically so const paths may be iterated from
    // several threads.
    mutable std::atomic<detail::path_element_cache*> m_elements{nullptr};
};

namespace detail {

// One element of a split path and where it starts in the path's string.
struct path_element {
    path element;
    std::size_t pos;
};

// A path's elements, each array closed by an end record.
struct path_element_cache {
    // Where the string was when the split was last known to match it;
    // cleared by every change. A quick test, confirmed against source.
    const char* data;
    std::size_t size;
    // The generation-3 records where they differ from the generation-4 ones
    // (a trailing separator reads "." there, empty here); else null.
    path_element* v3;
    std::size_t count;  // records in each array, the end record included
    // The string the elements were split from, kept after the records.
    const char* source;
    std::size_t source_size;
    // The generation-4 records follow in the same block, then the source.

    path_element* v4() noexcept { return reinterpret_cast<path_element*>(this + 1); }
    const path_element* v4() const noexcept { return reinterpret_cast<const path_element*>(this + 1); }
    bool split_from(const std::string& s) const noexcept {
        return source_size == s.size() && std::memcmp(source, s.data(), s.size()) == 0;
    }
    const path_element* first(bool gen3) const noexcept { return gen3 && v3 ? v3 : v4(); }
    bool known_for(const std::string& s) const noexcept { return data == s.data() && size == s.size(); }
};

}  // namespace detail

inline void path::elements_changed() noexcept {
    if (detail::path_element_cache* c = m_elements.load(std::memory_order_relaxed))
        c->data = nullptr;
}

// The members whose generations differ only in their bodies.
#if VANTLE_FILESYSTEM_VERSION == 3
inline path path::filename() const {
    return detail::path_algorithms::filename_v3(*this);
}
inline path path::extension() const {
    return detail::path_algorithms::extension_v3(*this);
}
inline bool path::has_filename() const {
    return !m_pathname.empty();
}
inline bool path::has_extension() const {
    return !extension().empty();
}
#else
inline path path::filename() const {
    // Everything after the last separator, unless that separator ends the
    // root name's leading pair ("//" or "//net"), which has no filename.
    const char* d = m_pathname.data();
    const std::size_t n = m_pathname.size();
    const void* sep = n != 0 ? ::memrchr(d, '/', n) : nullptr;
    const std::size_t start = sep ? static_cast<std::size_t>(static_cast<const char*>(sep) - d) + 1 : 0;
    if (start == 2 && d[0] == '/')
        return path();
    return path(std::string_view(d + start, n - start));
}
inline path path::extension() const {
    return path(m_pathname.substr(m_pathname.size() - detail::path_algorithms::find_extension_v4_size(*this)));
}
inline bool path::has_filename() const {
    return detail::path_algorithms::find_filename_v4_size(*this) != 0;
}
inline bool path::has_extension() const {
    return detail::path_algorithms::find_extension_v4_size(*this) != 0;
}
#endif

namespace path_detail {

// Bidirectional iterator over the elements of a path: a cursor over the
// path's split elements, which live as long as the path is unchanged.
class path_iterator {
public:
    typedef path value_type;
    typedef const path& reference;
    typedef const path* pointer;
    typedef std::ptrdiff_t difference_type;
    typedef std::bidirectional_iterator_tag iterator_category;

    path_iterator() noexcept : m_element(nullptr), m_path_ptr(nullptr), m_pos(0) {}

    reference operator*() const noexcept { return m_element->element; }
    pointer operator->() const noexcept { return &m_element->element; }

    path_iterator& operator++() noexcept {
        ++m_element;
        m_pos = m_element->pos;
        return *this;
    }
    path_iterator operator++(int) noexcept {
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

    // Null only in an iterator made by end(), which is never dereferenced.
    const detail::path_element* m_element;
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

VANTLE_FILESYSTEM_GEN inline path::iterator path::begin() const {
    iterator it;
    const detail::path_element_cache* c = m_elements.load(std::memory_order_acquire);
    if (c && c->known_for(m_pathname))
        it.m_element = c->first(VANTLE_FILESYSTEM_VERSION == 3);
    else
        it.m_element = detail::path_algorithms::VANTLE_FILESYSTEM_V(elements)(*this);
    it.m_path_ptr = this;
    it.m_pos = it.m_element->pos;
    return it;
}
VANTLE_FILESYSTEM_GEN inline path::iterator path::end() const {
    iterator it;
    it.m_path_ptr = this;
    it.m_pos = m_pathname.size();
    return it;
}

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

// A path from UTF-8 text, converted to the locale's encoding.
inline path u8path(const std::string& s) {
    return detail::u8path_from(s.data(), s.data() + s.size());
}
inline path u8path(const char* s) {
    return detail::u8path_from(s, s + std::strlen(s));
}
inline path u8path(std::string_view s) {
    return detail::u8path_from(s.data(), s.data() + s.size());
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
