// Declaring options: one option_description per option, collected with
// their groups in an options_description that finds them by name and
// prints itself as help.
#ifndef VANTLE_PROGRAM_OPTIONS_OPTIONS_DESCRIPTION_HPP
#define VANTLE_PROGRAM_OPTIONS_OPTIONS_DESCRIPTION_HPP

#include <vantle/program_options/config.hpp>
#include <vantle/program_options/errors.hpp>
#include <vantle/program_options/value_semantic.hpp>

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantle {
namespace program_options {

namespace detail {

// A name or text given as std::string or std::string_view, where the
// C-string forms take const char*; a C string takes those forms itself
// unless it is mixed with the others.
class text_ref {
public:
    text_ref(const char* s) : m_text(s ? s : "") {}                      // NOLINT: implicit by design
    text_ref(const std::string& s) : m_text(s.c_str()) {}                // NOLINT: implicit by design
    text_ref(std::string_view s) : m_copy(s), m_text(m_copy.c_str()) {}  // NOLINT
    // Made where it is passed; a copy would point into the original.
    text_ref(const text_ref&) = delete;
    text_ref& operator=(const text_ref&) = delete;
    const char* c_str() const { return m_text; }

private:
    std::string m_copy;
    const char* m_text;
};

}  // namespace detail

class VANTLE_PROGRAM_OPTIONS_DECL option_description {
public:
    enum match_result { match_none, match_exact, match_partial };

    option_description();
    // The semantic is adopted.
    option_description(const char* names, const value_semantic* s);
    option_description(const char* names, const value_semantic* s, const char* description);
    option_description(detail::text_ref names, const value_semantic* s) : option_description(names.c_str(), s) {}
    option_description(detail::text_ref names, const value_semantic* s, detail::text_ref description)
        : option_description(names.c_str(), s, description.c_str()) {}
    virtual ~option_description();

    option_description(const option_description&) = default;
    // Assigning gives new names: the collections that index this
    // description must see a change, as after set_names.
    option_description& operator=(const option_description& other) {
        const unsigned generation =
            (m_names_generation > other.m_names_generation ? m_names_generation : other.m_names_generation) + 1;
        m_short_name = other.m_short_name;
        m_long_names = other.m_long_names;
        m_description = other.m_description;
        m_value_semantic = other.m_value_semantic;
        m_key_is_given_name = other.m_key_is_given_name;
        m_names_generation = generation;
        return *this;
    }

    match_result match(const std::string& option, bool approx, bool long_ignore_case, bool short_ignore_case) const;

    // The key under which a value matched by option is stored.
    const std::string& key(const std::string& option) const;

    std::string canonical_display_name(int canonical_option_style = 0) const;

    const std::string& long_name() const;
    std::pair<const std::string*, std::size_t> long_names() const;
    const std::string& description() const;
    const std::shared_ptr<const value_semantic>& semantic() const;

    // "-v [ --verbose ]", "-v" or "--verbose".
    std::string format_name() const;
    // The value name, or nothing for an option that takes no token.
    std::string format_parameter() const;

    option_description& set_names(const char* names);
    option_description& set_names(detail::text_ref names) { return set_names(names.c_str()); }

private:
    std::string m_short_name;
    std::vector<std::string> m_long_names;
    std::string m_description;
    std::shared_ptr<const value_semantic> m_value_semantic;
    // The first long name holds a '*': key() is the name it is asked for.
    bool m_key_is_given_name = false;
    // Changes with every set_names, so a collection can tell its name
    // index is out of date.
    unsigned m_names_generation = 0;

    friend class options_description;
};

class options_description;
class variables_map;
template <class charT>
class basic_parsed_options;
namespace detail {
class cmdline;
}

VANTLE_PROGRAM_OPTIONS_DECL void store(const basic_parsed_options<char>& options, variables_map& m, bool utf8);

class VANTLE_PROGRAM_OPTIONS_DECL options_description_easy_init {
public:
    explicit options_description_easy_init(options_description* owner);

    // A switch that takes no token.
    options_description_easy_init& operator()(const char* name, const char* description);
    options_description_easy_init& operator()(const char* name, const value_semantic* s);
    options_description_easy_init& operator()(const char* name, const value_semantic* s, const char* description);
    options_description_easy_init& operator()(detail::text_ref name, detail::text_ref description) {
        return (*this)(name.c_str(), description.c_str());
    }
    options_description_easy_init& operator()(detail::text_ref name, const value_semantic* s) {
        return (*this)(name.c_str(), s);
    }
    options_description_easy_init& operator()(detail::text_ref name, const value_semantic* s,
                                              detail::text_ref description) {
        return (*this)(name.c_str(), s, description.c_str());
    }

private:
    options_description* owner;
};

class VANTLE_PROGRAM_OPTIONS_DECL options_description {
public:
    static const unsigned m_default_line_length;

    explicit options_description(unsigned line_length = m_default_line_length,
                                 unsigned min_description_length = m_default_line_length / 2);
    explicit options_description(const std::string& caption, unsigned line_length = m_default_line_length,
                                 unsigned min_description_length = m_default_line_length / 2);
    template <class View, class = typename std::enable_if<std::is_same<View, std::string_view>::value>::type>
    explicit options_description(View caption, unsigned line_length = m_default_line_length,
                                 unsigned min_description_length = m_default_line_length / 2)
        : options_description(std::string(caption), line_length, min_description_length) {}

    void add(std::shared_ptr<option_description> desc);
    // Adds a copy of desc as a nested group; its options join this
    // collection too.
    options_description& add(const options_description& desc);

    options_description_easy_init add_options();

    const option_description& find(const std::string& name, bool approx, bool long_ignore_case = false,
                                   bool short_ignore_case = false) const;
    const option_description* find_nothrow(const std::string& name, bool approx, bool long_ignore_case = false,
                                           bool short_ignore_case = false) const;

    const std::vector<std::shared_ptr<option_description>>& options() const { return m_options; }

    unsigned get_option_column_width() const;
    // width 0: get_option_column_width().
    void print(std::ostream& os, unsigned width = 0) const;

    VANTLE_PROGRAM_OPTIONS_DECL friend std::ostream& operator<<(std::ostream& os, const options_description& desc);

private:
    std::string m_caption;
    unsigned m_line_length;
    unsigned m_min_description_length;
    std::vector<std::shared_ptr<option_description>> m_options;
    std::vector<bool> belong_to_group;
    std::vector<std::shared_ptr<options_description>> groups;

    // Literal long and short names to option positions, for exact lookups;
    // the long names sorted, for abbreviations; the wildcard prefixes.
    std::unordered_multimap<std::string, std::size_t> m_exact_index;
    std::vector<std::pair<std::string, std::size_t>> m_sorted_long_names;
    std::vector<std::pair<std::string, std::size_t>> m_wildcard_prefixes;
    std::vector<unsigned> m_indexed_generation;

    VANTLE_PROGRAM_OPTIONS_LOCAL void index_last();
    // Whether no option was renamed since it was indexed.
    VANTLE_PROGRAM_OPTIONS_LOCAL bool index_fresh() const;
    // find_nothrow; the index is used only when index_ok says it is fresh.
    VANTLE_PROGRAM_OPTIONS_LOCAL const option_description* lookup(const std::string& name, bool approx,
                                                                  bool long_ignore_case, bool short_ignore_case,
                                                                  bool index_ok, std::size_t* position = nullptr) const;

    // Both check the index once for many lookups.
    friend class detail::cmdline;
    friend VANTLE_PROGRAM_OPTIONS_DECL void store(const basic_parsed_options<char>& options, variables_map& m,
                                                  bool utf8);
};

}  // namespace program_options
}  // namespace vantle

#endif
