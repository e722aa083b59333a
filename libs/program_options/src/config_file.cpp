// Configuration files: the line syntax, the allowed-name test with wildcard
// prefixes, and parse_config_file on streams and named files.
#include <vantle/exception/wrapexcept.hpp>
#include <vantle/program_options/detail/config_file.hpp>
#include <vantle/program_options/errors.hpp>
#include <vantle/program_options/parsers.hpp>

#include <fstream>
#include <iterator>

namespace vantle {
namespace program_options {
namespace detail {

namespace {

// The blanks trimmed from both ends of lines, names and values.
bool is_blank(char c) {
    // The carriage return is included so that lines ending in CR LF lose it even where the stream
    // leaves it in place.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Narrows the half-open range from first to last without copying. If it holds only blanks, both
// ends meet and the caller sees an empty range.
void trim(const std::string& s, std::size_t& first, std::size_t& last) {
    while (first < last && is_blank(s[first]))
        ++first;
    while (last > first && is_blank(s[last - 1]))
        --last;
}

}  // namespace

common_config_file_iterator::common_config_file_iterator(const std::set<std::string>& allowed_options,
                                                         bool allow_unregistered)
    : found_eof(false), allowed_options(allowed_options), m_allow_unregistered(allow_unregistered) {
    for (const auto& name : allowed_options)
        add_option(name.c_str());
}

common_config_file_iterator::~common_config_file_iterator() = default;

bool common_config_file_iterator::read_line(std::string&) {
    return false;
}

// Deals with wildcard names only; a name without a trailing '*' is skipped here, since
// allowed_option finds it in allowed_options.
void common_config_file_iterator::add_option(const char* name) {
    const std::string s = name ? name : "";
    if (s.empty() || s.back() != '*')
        return;
    const std::string prefix = s.substr(0, s.size() - 1);
    // The set is kept free of prefixes of one another, so only the two
    // neighbours of the new prefix can overlap it.
    auto after = allowed_prefixes.lower_bound(prefix);
    const std::string* conflict = nullptr;
    // Covers a shorter or broader prefix already in the set: with "net." stored, adding
    // "net.http.*" finds it directly before the new one.
    if (after != allowed_prefixes.begin()) {
        const std::string& before = *std::prev(after);
        if (prefix.compare(0, before.size(), before) == 0)
            conflict = &before;
    }
    // The opposite order, where the new prefix is the broader one. An equal prefix is caught here
    // as well, because lower_bound returns it.
    if (!conflict && after != allowed_prefixes.end() && after->compare(0, prefix.size(), prefix) == 0)
        conflict = &*after;
    if (conflict)
        VANTLE_THROW_EXCEPTION(error("options '" + s + "' and '" + *conflict +
                                     "*' will both match the same arguments from the configuration file"));
    allowed_prefixes.insert(after, prefix);
}

bool common_config_file_iterator::allowed_option(const std::string& name) const {
    if (allowed_options.count(name))
        return true;
    // The greatest prefix sorting before the name is the only candidate:
    // any prefix of the name sorts right before it, and prefixes never
    // nest.
    auto it = allowed_prefixes.lower_bound(name);
    // lower_bound yields the first prefix not less than the name, so a prefix equal to the name is
    // not considered: "net*" covers "network" but not "net" itself.
    if (it == allowed_prefixes.begin())
        return false;
    --it;
    return name.compare(0, it->size(), *it) == 0;
}

// Reads on until a line yields an option, which is left in value, or until the input ends. Section
// headers change m_prefix for the calls that follow. Once found_eof is set, no further line is
// read.
void common_config_file_iterator::get() {
    std::string s;
    while (!found_eof) {
        if (!read_line(s)) {
            found_eof = true;
            return;
        }
        // A '#' starts a comment wherever it stands, so "a=b#c" has the value "b". The string is
        // not cut; last merely marks where the usable part ends.
        std::size_t last = s.find('#');
        if (last == std::string::npos)
            last = s.size();
        std::size_t first = 0;
        trim(s, first, last);
        if (first == last)
            continue;

        // A header replaces the previous section instead of nesting in it. The dot is added only
        // if missing, so "[net]" and "[net.]" both give "net.".
        if (s[first] == '[' && s[last - 1] == ']' && last - first >= 2) {
            m_prefix.assign(s, first + 1, last - first - 2);
            if (m_prefix.empty() || m_prefix.back() != '.')
                m_prefix += '.';
            continue;
        }

        const std::size_t eq = s.find('=', first);
        // The search runs over the whole string, so an '=' found at or behind last belongs to the
        // comment and does not count. Only the first one splits: "a=b=c" gives "b=c".
        if (eq == std::string::npos || eq >= last)
            VANTLE_THROW_EXCEPTION(
                invalid_config_file_syntax(s.substr(first, last - first), invalid_syntax::invalid_config_line));

        std::size_t name_first = first, name_last = eq;
        trim(s, name_first, name_last);
        std::size_t value_first = eq + 1, value_last = last;
        trim(s, value_first, value_last);

        std::string name = m_prefix;
        name.append(s, name_first, name_last - name_first);
        // The test uses the full name: "port = 80" under "[net]" is checked as "net.port".
        const bool registered = allowed_option(name);
        if (!registered && !m_allow_unregistered)
            VANTLE_THROW_EXCEPTION(unknown_option(name));

        value.option_key = name;
        value.position = -1;
        value.is_unregistered = !registered;
        // value is reused from call to call, so its strings can keep their storage, and everything
        // in it that matters is set again each time. A blank right-hand side still counts as one
        // empty value.
        value.values.resize(1);
        value.values.front().assign(s, value_first, value_last - value_first);
        value.source_tokens.resize(2);
        // Last use of name, which may be moved only now that option_key holds its own copy.
        value.source_tokens[0] = std::move(name);
        value.source_tokens[1] = value.values.front();
        return;
    }
}

}  // namespace detail

namespace {

// The unused pointer picks the overload for the wanted character type; this one passes the options
// through without conversion.
basic_parsed_options<char> widen(basic_parsed_options<char>&& narrow, char*) {
    return std::move(narrow);
}

basic_parsed_options<wchar_t> widen(basic_parsed_options<char>&& narrow, wchar_t*) {
    return basic_parsed_options<wchar_t>(narrow);
}

}  // namespace

// Every description needs a long name, because that is what the file is matched against; one
// without it makes the call throw before a line is read.
template <class charT>
basic_parsed_options<charT> parse_config_file(std::basic_istream<charT>& is, const options_description& desc,
                                              bool allow_unregistered) {
    std::set<std::string> allowed;
    for (const auto& d : desc.options()) {
        if (d->long_name().empty())
            VANTLE_THROW_EXCEPTION(error("abbreviated option names are not permitted in options configuration files"));
        allowed.insert(d->long_name());
    }
    // Options are gathered as char whatever the stream's type is, and converted once at the end.
    basic_parsed_options<char> result(&desc, 0);
    const detail::basic_config_file_iterator<charT> end;
    for (detail::basic_config_file_iterator<charT> i(is, allowed, allow_unregistered); i != end; ++i)
        result.options.push_back(*i);
    return widen(std::move(result), static_cast<charT*>(nullptr));
}

template <class charT>
basic_parsed_options<charT> parse_config_file(const char* filename, const options_description& desc,
                                              bool allow_unregistered) {
    const std::string name = filename ? filename : "";
    std::basic_ifstream<charT> strm(name.c_str());
    if (!strm)
        VANTLE_THROW_EXCEPTION(reading_file(name.c_str()));
    basic_parsed_options<charT> result = parse_config_file(strm, desc, allow_unregistered);
    // A read failure can look like the normal end of input to the parsing loop, so the stream is
    // asked afterwards; otherwise a partly read file would pass as complete.
    if (strm.bad())
        VANTLE_THROW_EXCEPTION(reading_file(name.c_str()));
    return result;
}

// The template bodies exist only in this source file, so other files can link only against the
// character types instantiated here.
template VANTLE_PROGRAM_OPTIONS_DECL basic_parsed_options<char> parse_config_file(std::basic_istream<char>&,
                                                                                  const options_description&, bool);
template VANTLE_PROGRAM_OPTIONS_DECL basic_parsed_options<wchar_t> parse_config_file(std::basic_istream<wchar_t>&,
                                                                                     const options_description&, bool);
template VANTLE_PROGRAM_OPTIONS_DECL basic_parsed_options<char> parse_config_file(const char*,
                                                                                  const options_description&, bool);
template VANTLE_PROGRAM_OPTIONS_DECL basic_parsed_options<wchar_t> parse_config_file(const char*,
                                                                                     const options_description&, bool);

}  // namespace program_options
}  // namespace vantle
