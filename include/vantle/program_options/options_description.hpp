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
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantle {
namespace program_options {

class VANTLE_PROGRAM_OPTIONS_DECL option_description {
public:
    enum match_result { match_none, match_exact, match_partial };

    option_description();
    // The semantic is adopted.
    option_description(const char* names, const value_semantic* s);
    option_description(const char* names, const value_semantic* s, const char* description);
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

private:
    std::string m_short_name;
    std::vector<std::string> m_long_names;
    std::string m_description;
    std::shared_ptr<const value_semantic> m_value_semantic;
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
                                                                  bool index_ok) const;

    // Both check the index once for many lookups.
    friend class detail::cmdline;
    friend VANTLE_PROGRAM_OPTIONS_DECL void store(const basic_parsed_options<char>& options, variables_map& m,
                                                  bool utf8);
};

}  // namespace program_options
}  // namespace vantle

#endif
