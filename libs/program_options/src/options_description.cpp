// Option descriptions: names and their matching, the collection with its
// lookup and ambiguity rules, and the two-column help output.
#include <vantle/exception/wrapexcept.hpp>
#include <vantle/program_options/options_description.hpp>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <ostream>

namespace vantle {
namespace program_options {

namespace {

// Works on ASCII letters alone and does not depend on the locale. Other bytes, such as those of
// UTF-8 sequences, pass through unchanged.
inline char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The first n characters of a and b, each folded to lower case when asked.
bool same_n(const char* a, bool fold_a, const char* b, bool fold_b, std::size_t n) {
    // Without folding the bytes are compared in one call. Each side has its own flag because
    // match() folds a short name and the typed option by different settings.
    if (!fold_a && !fold_b)
        return std::char_traits<char>::compare(a, b, n) == 0;
    for (std::size_t i = 0; i < n; ++i)
        if ((fold_a ? fold(a[i]) : a[i]) != (fold_b ? fold(b[i]) : b[i]))
            return false;
    return true;
}

// The sizes are compared first, since same_n reads that many characters from both sides without a
// check.
bool same(const std::string& a, bool fold_a, const std::string& b, bool fold_b) {
    return a.size() == b.size() && same_n(a.data(), fold_a, b.data(), fold_b, a.size());
}

// Whether text starts with the first n characters of prefix.
bool starts_with_n(const std::string& text, const std::string& prefix, std::size_t n, bool folded) {
    // Only text is checked for length. The caller must pass an n no larger than prefix.size().
    return text.size() >= n && same_n(text.data(), folded, prefix.data(), folded, n);
}

// Gives long_name() something lasting to return by reference when there is no long name.
const std::string empty_text;

}  // namespace

option_description::option_description() = default;

// The shared pointer takes ownership of s, so s must come from new and must not be given to a
// second description.
option_description::option_description(const char* names, const value_semantic* s) : m_value_semantic(s) {
    set_names(names);
}

option_description::option_description(const char* names, const value_semantic* s, const char* description)
    : m_description(description ? description : ""), m_value_semantic(s) {
    set_names(names);
}

option_description::~option_description() = default;

// Splits the list at commas. "help,h" gives the long name "help" and the short name "-h", and
// "color,colour,c" gives two long names and "-c". A lone "h" is a long name, because a short name
// needs at least two pieces.
option_description& option_description::set_names(const char* names) {
    // Tells index_fresh() of a collection that already holds this option that its indexed names
    // may be out of date.
    ++m_names_generation;
    m_long_names.clear();
    const std::string text = names ? names : "";
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    // A trailing comma adds no empty piece, because the loop ends once start reaches the end of
    // the text.
    while (start < text.size()) {
        std::string::size_type comma = text.find(',', start);
        if (comma == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    m_long_names = pieces;
    if (pieces.size() >= 2 && pieces.back().size() == 1) {
        m_short_name = "-" + pieces.back();
        m_long_names.pop_back();
        // ",h" declares a short name alone. The empty piece before the comma is dropped so that
        // m_long_names.empty() reliably means there is no long name.
        if (m_long_names.size() == 1 && m_long_names.front().empty())
            m_long_names.clear();
    }
    // With a '*' in the first long name one description covers many options, so key() has to
    // return the name the user typed.
    m_key_is_given_name = !m_long_names.empty() && m_long_names.front().find('*') != std::string::npos;
    return *this;
}

// Ranks one option against the typed text. For the name "help", "help" is exact and "he" is
// partial when approx is set. For "foo*", "foobar" is partial even without approx.
option_description::match_result option_description::match(const std::string& option, bool approx,
                                                           bool long_ignore_case, bool short_ignore_case) const {
    match_result result = match_none;
    // Compared in place: folding changes only 'A' to 'Z', one character for
    // one, so nothing needs copying.
    for (const auto& name : m_long_names) {
        // An empty name would equal an empty option, and calling back() on it is undefined.
        if (name.empty())
            continue;
        // A wildcard matches only while nothing better has.
        if (result == match_none && name.back() == '*' &&
            starts_with_n(option, name, name.size() - 1, long_ignore_case))
            result = match_partial;
        if (same(name, long_ignore_case, option, long_ignore_case)) {
            // Leaving the loop here keeps a later name from lowering the result to partial.
            result = match_exact;
            break;
        }
        if (approx && starts_with_n(name, option, option.size(), long_ignore_case))
            result = match_partial;
    }

    // A missing short name is not a name, so an empty option never matches
    // it. The short name as declared, typed as declared, always matches,
    // whatever the folding flags do to either side.
    if (result != match_exact && !m_short_name.empty()) {
        if (same(m_short_name, short_ignore_case, option, long_ignore_case) || m_short_name == option)
            result = match_exact;
    }
    return result;
}

// For a wildcard the result refers to the argument itself, so the caller's string must outlive the
// reference. lookup() copies it into a vector at once.
const std::string& option_description::key(const std::string& option) const {
    if (!m_long_names.empty())
        return m_key_is_given_name ? option : m_long_names.front();
    return m_short_name;
}

// The numbers are the style codes used by the option errors. For "help,h", style 1 gives "--help",
// 4096 "-help", 4 "-h" and 8 "/h". When the requested form does not exist, the first long name is
// returned without a prefix, and failing that the stored short name with its dash.
std::string option_description::canonical_display_name(int prefix_style) const {
    if (!m_long_names.empty()) {
        if (prefix_style == 4096)
            return "-" + m_long_names.front();
        if (prefix_style == 1)
            return "--" + m_long_names.front();
    }
    if (m_short_name.size() == 2) {
        if (prefix_style == 8)
            return "/" + m_short_name.substr(1);
        if (prefix_style == 4)
            return "-" + m_short_name.substr(1);
    }
    if (!m_long_names.empty())
        return m_long_names.front();
    return m_short_name;
}

const std::string& option_description::long_name() const {
    return m_long_names.empty() ? empty_text : m_long_names.front();
}

// The pointer leads into the vector held by this object, so set_names() makes it invalid.
std::pair<const std::string*, std::size_t> option_description::long_names() const {
    if (m_long_names.empty())
        return std::pair<const std::string*, std::size_t>(nullptr, 0);
    return std::pair<const std::string*, std::size_t>(m_long_names.data(), m_long_names.size());
}

const std::string& option_description::description() const {
    return m_description;
}

const std::shared_ptr<const value_semantic>& option_description::semantic() const {
    return m_value_semantic;
}

// Gives "-h [ --help ]", "--help" or "-h", depending on which names exist. Only the first long
// name is shown, so further aliases do not appear in the help.
std::string option_description::format_name() const {
    if (!m_short_name.empty()) {
        if (m_long_names.empty())
            return m_short_name;
        return m_short_name + " [ --" + m_long_names.front() + " ]";
    }
    if (m_long_names.empty())
        return std::string();
    return "--" + m_long_names.front();
}

// A missing semantic and one that takes no tokens both leave the parameter column empty.
std::string option_description::format_parameter() const {
    if (m_value_semantic && m_value_semantic->max_tokens() != 0)
        return m_value_semantic->name();
    return std::string();
}

// Holds a plain pointer, so the collection must stay alive and in place while calls are being
// chained on this object.
options_description_easy_init::options_description_easy_init(options_description* owner) : owner(owner) {}

options_description_easy_init& options_description_easy_init::operator()(const char* name, const char* description) {
    // A value semantic that takes no token: a switch.
    owner->add(std::make_shared<option_description>(name, new untyped_value(true), description));
    return *this;
}

// Ownership of s passes to the new description, which also keeps it alive for copies of the
// collection that share the option.
options_description_easy_init& options_description_easy_init::operator()(const char* name, const value_semantic* s) {
    owner->add(std::make_shared<option_description>(name, s));
    return *this;
}

options_description_easy_init& options_description_easy_init::operator()(const char* name, const value_semantic* s,
                                                                         const char* description) {
    owner->add(std::make_shared<option_description>(name, s, description));
    return *this;
}

const unsigned options_description::m_default_line_length = 80;

// min_description_length has to be smaller than line_length, because get_option_column_width
// subtracts it in unsigned arithmetic.
options_description::options_description(unsigned line_length, unsigned min_description_length)
    : m_line_length(line_length), m_min_description_length(min_description_length) {}

options_description::options_description(const std::string& caption, unsigned line_length,
                                         unsigned min_description_length)
    : m_caption(caption), m_line_length(line_length), m_min_description_length(min_description_length) {}

// Enters the newest option into the lookup tables. It must run once after each push to m_options,
// since the stored positions and m_indexed_generation rely on both vectors growing in step.
void options_description::index_last() {
    const std::size_t i = m_options.size() - 1;
    const option_description& d = *m_options[i];
    m_indexed_generation.push_back(d.m_names_generation);
    if (!d.m_short_name.empty())
        m_exact_index.emplace(d.m_short_name, i);
    for (const auto& name : d.m_long_names) {
        if (name.empty())
            continue;
        // Wildcards go in with their star too, because typing "foo*" literally counts as an exact
        // match.
        m_exact_index.emplace(name, i);
        std::pair<std::string, std::size_t> entry(name, i);
        // Keeps the vector sorted by name and then by position, which the binary search in
        // lookup() needs.
        m_sorted_long_names.insert(std::upper_bound(m_sorted_long_names.begin(), m_sorted_long_names.end(), entry),
                                   entry);
        if (name.back() == '*')
            m_wildcard_prefixes.emplace_back(name.substr(0, name.size() - 1), i);
    }
}

// Options are shared objects, so set_names() can still be called on one after it was added. A
// differing generation sends lookup() to the slower walk, which reads the current names.
bool options_description::index_fresh() const {
    for (std::size_t i = 0; i < m_options.size(); ++i)
        if (m_options[i]->m_names_generation != m_indexed_generation[i])
            return false;
    return true;
}

// desc must not be null, because index_last() dereferences it straight away.
void options_description::add(std::shared_ptr<option_description> desc) {
    m_options.push_back(std::move(desc));
    belong_to_group.push_back(false);
    index_last();
}

// The group is stored as a copy for printing, and its options are also entered here so that lookup
// sees one flat list. The option objects themselves are shared between both.
options_description& options_description::add(const options_description& desc) {
    groups.push_back(std::make_shared<options_description>(desc));
    // Walk the stored copy: desc may be this collection itself.
    for (const auto& d : groups.back()->m_options) {
        m_options.push_back(d);
        // Marks the option as printed by its group, so that print() does not show it twice.
        belong_to_group.push_back(true);
        index_last();
    }
    return *this;
}

options_description_easy_init options_description::add_options() {
    return options_description_easy_init(this);
}

// Turns a missing option into unknown_option. An ambiguous name already throws from lookup(), in
// this method and in find_nothrow() alike.
const option_description& options_description::find(const std::string& name, bool approx, bool long_ignore_case,
                                                    bool short_ignore_case) const {
    const option_description* d = find_nothrow(name, approx, long_ignore_case, short_ignore_case);
    if (!d)
        VANTLE_THROW_EXCEPTION(unknown_option());
    return *d;
}

const option_description* options_description::find_nothrow(const std::string& name, bool approx, bool long_ignore_case,
                                                            bool short_ignore_case) const {
    return lookup(name, approx, long_ignore_case, short_ignore_case,
                  !long_ignore_case && !short_ignore_case && index_fresh());
}

// Finds the single option for name, or returns null and leaves *position alone. index_ok is the
// caller's word that index_fresh() held. The indexed path and the walk below must keep giving the
// same answers, so a change to the rules in match() has to be made here too.
const option_description* options_description::lookup(const std::string& name, bool approx, bool long_ignore_case,
                                                      bool short_ignore_case, bool index_ok,
                                                      std::size_t* position) const {
    std::size_t unused;
    std::size_t& at = position ? *position : unused;
    // Without case folding an exact match is a literal name: the index
    // finds it without walking the options, unless a name was changed
    // after the option was added.
    if (!long_ignore_case && !short_ignore_case && index_ok) {
        auto range = m_exact_index.equal_range(name);
        if (range.first != range.second) {
            // One entry, or two entries of the same option as with the names "foo,foo", is settled
            // here without building a vector.
            auto second = std::next(range.first);
            if (second == range.second || (std::next(second) == range.second && second->second == range.first->second))
                return m_options[at = range.first->second].get();
            std::vector<std::size_t> hits;
            for (auto it = range.first; it != range.second; ++it)
                hits.push_back(it->second);
            std::sort(hits.begin(), hits.end());
            // An option that lists the same name several times counts once. Only different options
            // make the name ambiguous.
            hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
            if (hits.size() == 1)
                return m_options[at = hits.front()].get();
            std::vector<std::string> exact;
            for (std::size_t i : hits)
                exact.push_back(m_options[i]->key(name));
            VANTLE_THROW_EXCEPTION(ambiguous_option(exact));
        }
        // No option matches exactly: the partial matches are the long names
        // that start with the name and the wildcards the name starts with.
        std::vector<std::size_t> hits;
        if (approx) {
            // Names with a common beginning lie next to each other. For "hel" among "help",
            // "helper" and "hex", the scan starts at "help" and stops at "hex". Short names are
            // not in this list, so they cannot be abbreviated.
            auto it = std::lower_bound(
                m_sorted_long_names.begin(), m_sorted_long_names.end(), name,
                [](const std::pair<std::string, std::size_t>& e, const std::string& n) { return e.first < n; });
            for (; it != m_sorted_long_names.end() && it->first.compare(0, name.size(), name) == 0; ++it)
                hits.push_back(it->second);
        }
        // Wildcards are tried even when approx is off, as in match().
        for (const auto& w : m_wildcard_prefixes)
            if (name.compare(0, w.first.size(), w.first) == 0)
                hits.push_back(w.second);
        if (hits.empty())
            return nullptr;
        std::sort(hits.begin(), hits.end());
        // "col" hits an option named "color,colour" twice, and without this step it would be
        // ambiguous with itself.
        hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
        if (hits.size() == 1)
            return m_options[at = hits.front()].get();
        std::vector<std::string> partial;
        for (std::size_t i : hits)
            partial.push_back(m_options[i]->key(name));
        VANTLE_THROW_EXCEPTION(ambiguous_option(partial));
    }

    const option_description* found = nullptr;
    std::vector<std::string> exact, partial;
    // The walk always covers all options, so that an ambiguity error can list each candidate and a
    // later exact match can still beat an earlier partial one.
    for (std::size_t i = 0; i < m_options.size(); ++i) {
        const option_description* d = m_options[i].get();
        const option_description::match_result r = d->match(name, approx, long_ignore_case, short_ignore_case);
        if (r == option_description::match_exact) {
            exact.push_back(d->key(name));
            found = d;
            at = i;
        } else if (r == option_description::match_partial) {
            partial.push_back(d->key(name));
            // Once an exact match is found, a partial one must not replace it.
            if (exact.empty()) {
                found = d;
                at = i;
            }
        }
    }
    if (exact.size() > 1)
        VANTLE_THROW_EXCEPTION(ambiguous_option(exact));
    // Several partial matches do no harm beside one exact match: "help" is found even when
    // "helper" exists.
    if (exact.empty() && partial.size() > 1)
        VANTLE_THROW_EXCEPTION(ambiguous_option(partial));
    return found;
}

namespace {

// The width calculation and the output both use this text, so they cannot drift apart. The names
// "help,h" without a parameter take 16 characters, including the two leading spaces and the
// trailing one.
std::string left_column(const option_description& opt) {
    return "  " + opt.format_name() + " " + opt.format_parameter();
}

// Writes one paragraph wrapped to line_length columns, continuation lines
// starting at column indent.
void format_paragraph(std::ostream& os, std::string par, std::uint32_t indent, std::uint32_t line_length) {
    // A tab marks where continuation lines start and is not printed itself. In "mode:\tfast or
    // slow" it sits at position 5, so later lines are indented by 5 more columns.
    std::uint32_t par_indent = 0;
    const std::string::size_type tab = par.find('\t');
    if (tab != std::string::npos) {
        if (par.find('\t', tab + 1) != std::string::npos)
            VANTLE_THROW_EXCEPTION(error("Only one tab per paragraph is allowed in the options description"));
        par.erase(tab, 1);
        par_indent = static_cast<std::uint32_t>(tab);
        // Keeps the subtraction after the first line from reaching zero or wrapping around, so
        // every pass of the loop can advance.
        if (par_indent >= line_length)
            par_indent = 0;
    }

    // No room left to back off into: wrapping would never advance.
    if (par.size() < line_length || line_length == 0) {
        os << par;
        return;
    }

    const std::size_t par_end = par.size();
    std::size_t line_begin = 0;
    bool first_line = true;
    while (line_begin < par_end) {
        // The single space at a line break is swallowed, while two or more are taken as intended
        // spacing and kept.
        if (!first_line && par[line_begin] == ' ' && line_begin + 1 < par_end && par[line_begin + 1] != ' ')
            ++line_begin;

        std::size_t line_end = line_begin + std::min<std::size_t>(par_end - line_begin, line_length);
        // Backing off is needed only when the cut falls inside a word, with a non-space on both
        // sides of it.
        if (par[line_end - 1] != ' ' && line_end < par_end && par[line_end] != ' ') {
            // Back off to the last space unless that leaves the line too short.
            std::size_t s = line_end - 1;
            while (s > line_begin && par[s] != ' ')
                --s;
            // Moves the cut word to the next line only if that gives up less than half the width.
            // At a width of 20, 9 characters of a word move down, but with 10 the word is split.
            if (par[s] == ' ' && line_end - (s + 1) < line_length / 2)
                line_end = s + 1;
        }

        os.write(par.data() + line_begin, static_cast<std::streamsize>(line_end - line_begin));

        if (first_line) {
            // Indent grows by what the width loses, so the right edge stays in the same column.
            indent += par_indent;
            line_length -= par_indent;
            first_line = false;
        }
        // No line break follows the last line; the caller decides what comes next.
        if (line_end != par_end)
            os << '\n' << std::string(indent, ' ');
        line_begin = line_end;
    }
}

void format_description(std::ostream& os, const std::string& desc, std::uint32_t first_column_width,
                        std::uint32_t line_length) {
    // One column stays free so a terminal of exactly line_length columns
    // does not wrap on its own.
    if (line_length > 1)
        --line_length;
    // With 80 columns and a first column of 24, 79 - 24 leaves 55 for the text.
    const std::uint32_t text_width = line_length - first_column_width;

    std::string::size_type begin = 0;
    for (;;) {
        // Each part between line breaks is wrapped separately, so each may carry its own tab.
        const std::string::size_type nl = desc.find('\n', begin);
        format_paragraph(os, desc.substr(begin, nl == std::string::npos ? std::string::npos : nl - begin),
                         first_column_width, text_width);
        if (nl == std::string::npos)
            break;
        os << '\n' << std::string(first_column_width, ' ');
        begin = nl + 1;
    }
}

void format_one(std::ostream& os, const option_description& opt, unsigned first_column_width, unsigned line_length) {
    const std::string left = left_column(opt);
    os << left;
    if (!opt.description().empty()) {
        // A left column that fills or exceeds its width pushes the description to the next line.
        // Otherwise it is padded, for example 16 characters with 8 spaces up to column 24.
        if (left.size() >= first_column_width)
            os << '\n' << std::string(first_column_width, ' ');
        else
            os << std::string(first_column_width - left.size(), ' ');
        format_description(os, opt.description(), first_column_width, line_length);
    }
}

}  // namespace

// Takes the widest left column, with a minimum of 23, and asks the groups as well because each
// applies its own limits.
unsigned options_description::get_option_column_width() const {
    unsigned width = 23;
    for (const auto& opt : m_options)
        width = std::max(width, static_cast<unsigned>(left_column(*opt).size()));
    for (const auto& g : groups)
        width = std::max(width, g->get_option_column_width());
    // Reserves room for descriptions. With a line of 80 and a minimum of 40 the bound is 39, so at
    // most 40 columns come back and 40 remain.
    const unsigned bound = m_line_length - m_min_description_length - 1u;
    width = std::min(width, bound);
    return width + 1;
}

void options_description::print(std::ostream& os, unsigned width) const {
    if (!m_caption.empty())
        os << m_caption << ":\n";
    // Zero asks for a computed width. The groups below receive the result, so the descriptions of
    // all of them start in the same column.
    if (!width)
        width = get_option_column_width();
    for (std::size_t i = 0; i < m_options.size(); ++i) {
        if (belong_to_group[i])
            continue;
        format_one(os, *m_options[i], width, m_line_length);
        os << '\n';
    }
    for (const auto& g : groups) {
        os << '\n';
        g->print(os, width);
    }
}

std::ostream& operator<<(std::ostream& os, const options_description& desc) {
    desc.print(os);
    return os;
}

}  // namespace program_options
}  // namespace vantle
