// The option errors: message templates, placeholder substitution and the
// canonical option name shown to the user.
#include <vantle/program_options/convert.hpp>
#include <vantle/program_options/errors.hpp>

#include <iterator>
#include <set>

namespace vantle {
namespace program_options {

namespace {

// Prefix style codes; the command-line style bits of the same values.
constexpr int style_long = 1;
constexpr int style_dash = 4;
constexpr int style_slash = 8;
// Long names written with one dash. The prefix is the same "-" as for style_dash, but
// get_canonical_option_name keeps the whole name instead of cutting it to one letter.
constexpr int style_disguise = 4096;

// Everything before the first character that is neither '-' nor '/'; a text
// made only of those is kept whole.
std::string strip_prefixes(const std::string& text) {
    // Only the leading run goes, so "--num-threads" becomes "num-threads" with its inner dash
    // intact.
    std::string::size_type i = text.find_first_not_of("-/");
    return i == std::string::npos ? text : text.substr(i);
}

}  // namespace

error::error(const std::string& what) : std::logic_error(what) {}
error::~error() noexcept = default;

too_many_positional_options_error::too_many_positional_options_error()
    : error("too many positional options have been specified on the command line") {}
too_many_positional_options_error::~too_many_positional_options_error() noexcept = default;

invalid_command_line_style::invalid_command_line_style(const std::string& msg) : error(msg) {}
invalid_command_line_style::~invalid_command_line_style() noexcept = default;

// A null filename is turned into an empty text first, because appending a null pointer to a
// std::string is undefined.
reading_file::reading_file(const char* filename)
    : error(std::string("can not read options configuration file '") + (filename ? filename : "") + "'") {}
reading_file::~reading_file() noexcept = default;

escaped_list_error::escaped_list_error(const std::string& what) : std::runtime_error(what) {}
escaped_list_error::~escaped_list_error() noexcept = default;

// The base class receives the raw template. The readable message is put together only in what(),
// so placeholders filled in after construction, by a derived constructor for instance, still reach
// the text.
error_with_option_name::error_with_option_name(const std::string& template_, const std::string& option_name,
                                               const std::string& original_token, int option_style)
    : error(template_), m_option_style(option_style), m_error_template(template_) {
    // Each default names a placeholder, the phrase to look for and the phrase that replaces it
    // when the placeholder has no value. The phrase must match the templates letter for letter,
    // otherwise the message keeps empty quotes.
    set_placeholder_default("canonical_option", "option '%canonical_option%'", "option");
    set_placeholder_default("value", "argument ('%value%')", "argument");
    set_placeholder_default("prefix", "%prefix%", "");
    // Stored as given, with any prefix still on it. get_canonical_option_name strips it when the
    // message is built.
    m_substitutions["option"] = option_name;
    m_substitutions["original_token"] = original_token;
}

error_with_option_name::~error_with_option_name() noexcept = default;

// Rebuilds m_message on each call, so the returned pointer holds only until the next call on the
// same object or the end of that object. Nothing may escape from here, since an exception leaving
// a noexcept function ends the program.
const char* error_with_option_name::what() const noexcept {
    try {
        substitute_placeholders(m_error_template);
        return m_message.c_str();
    } catch (...) {
        // A style outside the known prefixes (or no memory) cannot give a
        // message; the bare template is better than nothing.
        return m_error_template.c_str();
    }
}

// Returns the stored name untouched, without the prefix handling of get_canonical_option_name.
std::string error_with_option_name::get_option_name() const {
    auto it = m_substitutions.find("option");
    return it == m_substitutions.end() ? std::string() : it->second;
}

// Style 0 means that no prefix is known and gives an empty text. Any value outside the listed ones
// throws std::logic_error, which what() catches but a direct caller has to expect.
std::string error_with_option_name::get_canonical_option_prefix() const {
    switch (m_option_style) {
        case 0:
            return std::string();
        case style_long:
            return "--";
        case style_dash:
        case style_disguise:
            return "-";
        case style_slash:
            return "/";
        default:
            throw std::logic_error(
                "error_with_option_name::m_option_style can only be one of [0, allow_dash_for_short, "
                "allow_slash_for_short, allow_long_disguise or allow_long]");
    }
}

// Chooses the spelling shown to the user. Option "help" with style_long gives "--help". With
// style_dash and the token "-hx" it gives "-h", because only the first character after the prefix
// belongs to a short option. Without an option name the token is returned exactly as typed, dashes
// included.
std::string error_with_option_name::get_canonical_option_name() const {
    auto option = m_substitutions.find("option");
    auto token = m_substitutions.find("original_token");
    const std::string original_token = token == m_substitutions.end() ? std::string() : token->second;
    if (option == m_substitutions.end() || option->second.empty())
        return original_token;

    const std::string stripped_name = strip_prefixes(option->second);
    const std::string stripped_token = strip_prefixes(original_token);

    if (m_option_style == 0)
        return stripped_name;
    // Tested before the short styles so that long names are never shortened to the first letter of
    // the token.
    if (m_option_style == style_long || m_option_style == style_disguise)
        return get_canonical_option_prefix() + stripped_name;
    // For short options the user's own spelling wins.
    if (!stripped_token.empty())
        return get_canonical_option_prefix() + stripped_token[0];
    // A short style without a token has no letter to show, so the bare name is used without a
    // prefix.
    return stripped_name;
}

// An empty search text would be found at every position and the loop would not end, hence the
// early return.
void error_with_option_name::replace_token(const std::string& from, const std::string& to) const {
    if (from.empty())
        return;
    std::string::size_type pos = 0;
    while ((pos = m_message.find(from, pos)) != std::string::npos) {
        m_message.replace(pos, from.size(), to);
        // Continue behind the inserted text so a replacement that contains
        // the searched text is not expanded again.
        pos += to.size();
    }
}

// Starts again from the template each time, so repeated calls do not pile up. The name and prefix
// are worked out into a local copy of the map, which leaves m_substitutions holding just what was
// set from outside.
void error_with_option_name::substitute_placeholders(const std::string& error_template) const {
    m_message = error_template;

    std::map<std::string, std::string> substitutions(m_substitutions);
    substitutions["canonical_option"] = get_canonical_option_name();
    substitutions["prefix"] = get_canonical_option_prefix();

    // The defaults must run before the plain substitution, because their search phrases still
    // contain the %...% markers. With no name known, "option '%canonical_option%' only takes a
    // single argument" becomes "option only takes a single argument". In the other order it would
    // read "option ''".
    for (const auto& d : m_substitution_defaults) {
        auto it = substitutions.find(d.first);
        if (it == substitutions.end() || it->second.empty())
            replace_token(d.second.first, d.second.second);
    }
    for (const auto& s : substitutions)
        replace_token('%' + s.first + '%', s.second);
}

// With an empty name and style 0, the canonical name falls back to the original token and the
// prefix is empty.
error_with_no_option_name::error_with_no_option_name(const std::string& template_, const std::string& original_token)
    : error_with_option_name(template_, "", original_token, 0) {}
error_with_no_option_name::~error_with_no_option_name() noexcept = default;

// The token appears as typed, so "--foo" gives "unrecognised option '--foo'". With an empty token
// the default wording leaves just "unrecognised option".
unknown_option::unknown_option(const std::string& original_token)
    : error_with_no_option_name("unrecognised option '%canonical_option%'", original_token) {}
unknown_option::~unknown_option() noexcept = default;

// Duplicates are kept here on purpose: substitute_placeholders compares the raw count with the
// count of distinct names.
ambiguous_option::ambiguous_option(const std::vector<std::string>& xalternatives)
    : error_with_no_option_name("option '%canonical_option%' is ambiguous"), m_alternatives(xalternatives) {}
ambiguous_option::~ambiguous_option() noexcept = default;

// Extends the template with the candidates and leaves the substitution to the base class. With
// style_long, "foo" and "foobar" add " and matches '--foo', and '--foobar'", while "foo" given
// twice adds " and matches different versions of '--foo'".
void ambiguous_option::substitute_placeholders(const std::string& original_error_template) const {
    // Every alternative of a short option is spelled the same; an empty list
    // has nothing to show.
    if (m_option_style == style_dash || m_option_style == style_slash || m_alternatives.empty()) {
        error_with_option_name::substitute_placeholders(original_error_template);
        return;
    }

    // The set sorts the names and drops repeats. It cannot be empty after the check above, which
    // is what makes std::prev of its end valid.
    const std::set<std::string> unique(m_alternatives.begin(), m_alternatives.end());
    std::string error_template = original_error_template + " and matches ";
    auto last = std::prev(unique.end());
    if (unique.size() > 1) {
        for (auto it = unique.begin(); it != last; ++it)
            error_template += "'%prefix%" + *it + "', ";
        error_template += "and ";
    }
    if (m_alternatives.size() > 1 && unique.size() == 1)
        error_template += "different versions of ";
    error_template += "'%prefix%" + *last + "'";

    // Must come last: the base class replaces the %prefix% markers that were just appended.
    error_with_option_name::substitute_placeholders(error_template);
}

// get_template is called before the base class has been constructed, so it must not depend on any
// state of the object.
invalid_syntax::invalid_syntax(kind_t kind, const std::string& option_name, const std::string& original_token,
                               int option_style)
    : error_with_option_name(get_template(kind), option_name, original_token, option_style), m_kind(kind) {}
invalid_syntax::~invalid_syntax() noexcept = default;

std::string invalid_syntax::offending_tokens() const {
    return get_canonical_option_name();
}

// The phrases around the placeholders have to agree with the defaults set in the
// error_with_option_name constructor, so change both together.
std::string invalid_syntax::get_template(kind_t kind) {
    switch (kind) {
        case unabbreviated_not_valid:
            return "the unabbreviated option '%canonical_option%' is not valid";
        case long_adjacent_rejected:
            return "the unabbreviated option '%canonical_option%' does not take any arguments";
        case short_adjacent_rejected:
            return "the abbreviated option '%canonical_option%' does not take any arguments";
        case empty_adjacent_value:
            return "the argument for option '%canonical_option%' should follow immediately after the equal sign";
        case missing_argument:
            return "the required argument for option '%canonical_option%' is missing";
        case unexpected_argument:
            return "option '%canonical_option%' does not take any arguments";
        // Has no option placeholder. invalid_config_file_syntax supplies %invalid_line% instead.
        case invalid_config_line:
            return "the options configuration file contains an invalid line '%invalid_line%'";
    }
    return "unknown command line syntax error for '%s'";
}

invalid_command_line_syntax::invalid_command_line_syntax(kind_t kind, const std::string& option_name,
                                                         const std::string& original_token, int option_style)
    : invalid_syntax(kind, option_name, original_token, option_style) {}
invalid_command_line_syntax::~invalid_command_line_syntax() noexcept = default;

// The line can be stored after the base has taken the template, since substitution waits until
// what() is called.
invalid_config_file_syntax::invalid_config_file_syntax(const std::string& invalid_line, kind_t kind)
    : invalid_syntax(kind) {
    m_substitutions["invalid_line"] = invalid_line;
}
invalid_config_file_syntax::~invalid_config_file_syntax() noexcept = default;

// A configuration line has no canonical option name, so the whole stored line is reported.
std::string invalid_config_file_syntax::offending_tokens() const {
    auto it = m_substitutions.find("invalid_line");
    return it == m_substitutions.end() ? std::string() : it->second;
}

multiple_occurrences::multiple_occurrences()
    : error_with_option_name("option '%canonical_option%' cannot be specified more than once") {}
multiple_occurrences::~multiple_occurrences() noexcept = default;

multiple_values::multiple_values()
    : error_with_option_name("option '%canonical_option%' only takes a single argument") {}
multiple_values::~multiple_values() noexcept = default;

// The name goes in as the original token with an empty option name. It is therefore shown exactly
// as the caller spelled it, with no prefix stripped or added.
required_option::required_option(const std::string& option_name)
    : error_with_option_name("the option '%canonical_option%' is required but missing", "", option_name) {}
required_option::~required_option() noexcept = default;

validation_error::validation_error(kind_t kind, const std::string& option_name, const std::string& original_token,
                                   int option_style)
    : error_with_option_name(get_template(kind), option_name, original_token, option_style), m_kind(kind) {}
validation_error::~validation_error() noexcept = default;

std::string validation_error::get_template(kind_t kind) {
    switch (kind) {
        case too_many_values:
            return "option '%canonical_option%' only takes a single argument";
        case no_value:
            return "option '%canonical_option%' requires at least one argument";
        case bad_bool_value:
            // An empty value removes the bracketed part as well: "the argument ('%value%') for
            // option" turns into "the argument for option".
            return "the argument ('%value%') for option '%canonical_option%' is invalid. Valid choices are "
                   "'on|off', 'yes|no', '1|0' and 'true|false'";
        case bad_option_value:
            return "the argument ('%value%') for option '%canonical_option%' is invalid";
        case bad_option:
            return "option '%canonical_option%' is not valid";
    }
    // Reached only when kind holds a value outside the cases above.
    return "unknown error";
}

invalid_option_value::invalid_option_value(const std::string& value) : validation_error(bad_option_value) {
    set_placeholder("value", value);
}

// The message is narrow text, so the value is converted with the encoding of the current global
// locale.
invalid_option_value::invalid_option_value(const std::wstring& value) : validation_error(bad_option_value) {
    std::string narrow;
    try {
        narrow = to_local_8_bit(value);
    } catch (const std::exception&) {
        // A failed conversion must not replace the error being built, so a fixed text stands in
        // for the value.
        narrow = "<unrepresentable unicode string>";
    }
    set_placeholder("value", narrow);
}
invalid_option_value::~invalid_option_value() noexcept = default;

invalid_bool_value::invalid_bool_value(const std::string& value) : validation_error(bad_bool_value) {
    set_placeholder("value", value);
}
invalid_bool_value::~invalid_bool_value() noexcept = default;

}  // namespace program_options
}  // namespace vantle
