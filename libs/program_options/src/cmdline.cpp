// The command-line parser: style checks, the recogniser chain, finishing
// each option against its description, value merging and positional names.
#include <vantle/exception/wrapexcept.hpp>
#include <vantle/program_options/detail/cmdline.hpp>

#include <climits>

namespace vantle {
namespace program_options {
namespace detail {

using namespace command_line_style;

namespace {

// Marks a token that came after "--" until positions are numbered.
constexpr int after_terminator = INT_MAX;

}  // namespace

// The tokens are taken as they are, so the caller must leave out the program name; the argc/argv
// form skips it itself.
cmdline::cmdline(const std::vector<std::string>& args) {
    init(args);
}

cmdline::cmdline(std::vector<std::string>&& args) {
    // init runs on an empty list to set the defaults without copying the tokens. It overwrites
    // m_args, so the move has to come after it.
    init(std::vector<std::string>());
    m_args = std::move(args);
}

cmdline::cmdline(int argc, const char* const* argv) {
    if (argc < 0)
        VANTLE_THROW_EXCEPTION(error("the command line has a negative argument count"));
    // An argc of 0 is accepted with a null argv and gives an empty token list.
    if (argc > 0 && !argv)
        VANTLE_THROW_EXCEPTION(error("the command line has no argument vector"));
    std::vector<std::string> args;
    // With argc 0 the unsigned subtraction would wrap to a huge size, hence the test; argc 1 has
    // nothing to reserve.
    if (argc > 1)
        args.reserve(static_cast<std::size_t>(argc) - 1);
    // Starts at 1 to skip the program name in argv[0].
    for (int i = 1; i < argc; ++i) {
        if (!argv[i])
            VANTLE_THROW_EXCEPTION(error("the command line holds a null argument"));
        args.push_back(argv[i]);
    }
    init(args);
}

void cmdline::init(const std::vector<std::string>& args) {
    m_args = args;
    m_style = standard_style;
    m_allow_unregistered = false;
    // With no description set, run throws; with no positional description, nameless values keep an
    // empty key.
    m_desc = nullptr;
    m_positional = nullptr;
}

void cmdline::style(int style) {
    // 0 stands for standard_style. The check comes before the store, so a rejected style leaves
    // the previous one in force.
    if (style == 0)
        style = standard_style;
    check_style(style);
    m_style = style;
}

void cmdline::allow_unregistered() {
    m_allow_unregistered = true;
}

void cmdline::check_style(int style) const {
    // Each enabled kind of option needs at least one way to receive its value, and short options
    // also need a lead character. The first test that fails picks the message: allow_short with
    // allow_dash_for_short alone is rejected by the second one.
    const unsigned s = static_cast<unsigned>(style);
    const char* message = nullptr;
    if ((s & (allow_long | allow_long_disguise)) && !(s & (long_allow_adjacent | long_allow_next)))
        message =
            "vantle::program_options misconfiguration: choose one or other of 'command_line_style::long_allow_next' "
            "(whitespace separated arguments) or 'command_line_style::long_allow_adjacent' ('=' separated "
            "arguments) for long options.";
    if (!message && (s & allow_short) && !(s & (short_allow_adjacent | short_allow_next)))
        message =
            "vantle::program_options misconfiguration: choose one or other of 'command_line_style::short_allow_next' "
            "(whitespace separated arguments) or 'command_line_style::short_allow_adjacent' ('=' separated "
            "arguments) for short options.";
    if (!message && (s & allow_short) && !(s & (allow_dash_for_short | allow_slash_for_short)))
        message =
            "vantle::program_options misconfiguration: choose one or other of "
            "'command_line_style::allow_slash_for_short' (slashes) or 'command_line_style::allow_dash_for_short' "
            "(dashes) for short options.";
    if (message)
        VANTLE_THROW_EXCEPTION(invalid_command_line_style(message));
}

bool cmdline::is_style_active(style_t style) const {
    // True if at least one bit of style is set, so a condition on two flags takes two calls, as in
    // run.
    return (static_cast<unsigned>(m_style) & style) != 0;
}

void cmdline::set_options_description(const options_description& desc) {
    // The address is kept and not a copy, so desc must stay alive until run has finished.
    m_desc = &desc;
}

const option_description* cmdline::find(const std::string& name, bool approx, bool long_ignore_case,
                                        bool short_ignore_case) const {
    // During a run, lookup is told the result of a freshness test made once at its start; outside
    // a run, find_nothrow is used. m_desc must be set. Callers catch error_with_option_name to add
    // the token they were working on.
    if (!m_index_checked)
        return m_desc->find_nothrow(name, approx, long_ignore_case, short_ignore_case);
    return m_desc->lookup(name, approx, long_ignore_case, short_ignore_case, m_index_ok);
}

namespace {

// Marks the name index as checked for the length of one run.
class index_check {
public:
    // ok keeps its value after the run, but find reads it only while checked is true.
    index_check(bool& checked, bool& ok, bool fresh) : m_checked(checked) {
        m_checked = true;
        ok = fresh;
    }
    // This also runs when parsing throws, so the next run tests the index again and a description
    // changed in between is noticed.
    ~index_check() { m_checked = false; }
    index_check(const index_check&) = delete;
    index_check& operator=(const index_check&) = delete;

private:
    bool& m_checked;
};

}  // namespace

void cmdline::set_positional_options(const positional_options_description& positional) {
    // As with the options description, the object must outlive run.
    m_positional = &positional;
}

void cmdline::set_additional_parser(additional_parser p) {
    m_additional_parser = std::move(p);
}

void cmdline::extra_style_parser(style_parser s) {
    m_style_parser = std::move(s);
}

int cmdline::get_canonical_option_prefix() const {
    // The order decides which style error messages use when several are active: long, disguised
    // long, dash, slash. 0 means that no option style is active.
    if (is_style_active(allow_long))
        return allow_long;
    if (is_style_active(allow_long_disguise))
        return allow_long_disguise;
    if (is_style_active(allow_short) && is_style_active(allow_dash_for_short))
        return allow_dash_for_short;
    if (is_style_active(allow_short) && is_style_active(allow_slash_for_short))
        return allow_slash_for_short;
    return 0;
}

std::vector<option> cmdline::run() {
    if (!m_desc)
        VANTLE_THROW_EXCEPTION(error("the command-line parser has no options description"));
    // Must stay in scope for the whole run, since the recognisers and finish_option look names up
    // through find.
    const index_check checked(m_index_checked, m_index_ok, m_desc->index_fresh());

    // The order is the priority, because the first recogniser that shortens the list ends the
    // round. The caller's own parsers come first. Disguised long options come before short ones,
    // so "-help" is tried as a name before it could be read as -h with the value "elp".
    std::vector<style_parser> style_parsers;
    if (m_style_parser)
        style_parsers.push_back(m_style_parser);
    if (m_additional_parser)
        style_parsers.push_back([this](std::vector<std::string>& a) { return handle_additional_parser(a); });
    if (is_style_active(allow_long))
        style_parsers.push_back([this](std::vector<std::string>& a) { return parse_long_option(a); });
    if (is_style_active(allow_long_disguise))
        style_parsers.push_back([this](std::vector<std::string>& a) { return parse_disguised_long_option(a); });
    if (is_style_active(allow_short) && is_style_active(allow_dash_for_short))
        style_parsers.push_back([this](std::vector<std::string>& a) { return parse_short_option(a); });
    if (is_style_active(allow_short) && is_style_active(allow_slash_for_short))
        style_parsers.push_back([this](std::vector<std::string>& a) { return parse_dos_option(a); });
    style_parsers.push_back([this](std::vector<std::string>& a) { return parse_terminator(a); });

    const bool approx = is_style_active(allow_abbreviation);
    const bool long_case = is_style_active(long_ignore_case);
    const bool short_case = is_style_active(short_ignore_case);

    std::vector<option> result;
    result.reserve(m_args.size());
    // The parser works on m_args itself and uses it up, so a second run on the same object finds
    // no tokens.
    std::vector<std::string>& args = m_args;
    // A round ends as soon as a recogniser has changed the list's length; failing that, the front
    // token is removed as a nameless value.
    while (!args.empty()) {
        bool consumed = false;
        for (const auto& parser : style_parsers) {
            // The length, not the returned options, shows whether tokens were used: a lone "--"
            // returns no options yet empties the list.
            const std::size_t current_size = args.size();
            std::vector<option> next = parser(args);
            if (!next.empty()) {
                // Only the last option of a group may take following tokens.
                std::vector<std::string> none;
                for (std::size_t k = 0; k + 1 < next.size(); ++k)
                    finish_option(next[k], none, style_parsers);
                finish_option(next.back(), args, style_parsers);
                for (auto& o : next)
                    result.push_back(std::move(o));
            }
            if (args.size() != current_size) {
                consumed = true;
                break;
            }
        }
        if (!consumed) {
            // A token that no recogniser took becomes a value with an empty key, which may later
            // go to an option in front of it or be numbered as positional.
            option opt;
            opt.values.push_back(args.front());
            opt.source_tokens.push_back(args.front());
            result.push_back(std::move(opt));
            args.erase(args.begin());
        }
    }

    // Options that accept more tokens than they need take the nameless
    // tokens right behind them; the list is compacted in place.
    std::size_t kept = 0;
    // i reads and kept writes, and kept never passes i. Take an option with min 1 and max 3 that
    // holds one value and is followed by two nameless entries: can_take_more is 2, both are
    // appended, and i jumps to the second so that the loop goes on behind it.
    for (std::size_t i = 0; i < result.size(); ++i) {
        // Skips moving an element onto itself, which could empty its strings and vectors.
        if (kept != i)
            result[kept] = std::move(result[i]);
        option& opt = result[kept++];
        if (opt.option_key.empty())
            continue;
        const option_description* xd = nullptr;
        try {
            xd = find(opt.option_key, approx, long_case, short_case);
        } catch (error_with_option_name& e) {
            e.attach_context(opt.option_key, opt.source_tokens.empty() ? opt.option_key : opt.source_tokens.front(),
                             get_canonical_option_prefix());
            throw;
        }
        // An unregistered option has no description to say how many tokens it accepts, so it takes
        // none of the entries behind it.
        if (!xd)
            continue;
        const unsigned min_tokens = xd->semantic()->min_tokens();
        const unsigned max_tokens = xd->semantic()->max_tokens();
        if (min_tokens < max_tokens && opt.values.size() < max_tokens) {
            std::size_t can_take_more = max_tokens - opt.values.size();
            std::size_t j = i + 1;
            for (; can_take_more && j < result.size(); --can_take_more, ++j) {
                option& follower = result[j];
                // Taking stops at the next named option and at values from behind "--", which stay
                // positional.
                if (!follower.option_key.empty() || follower.position == after_terminator)
                    break;
                opt.values.insert(opt.values.end(), follower.values.begin(), follower.values.end());
                opt.source_tokens.insert(opt.source_tokens.end(), follower.source_tokens.begin(),
                                         follower.source_tokens.end());
            }
            i = j - 1;
        }
    }
    result.resize(kept);

    // Numbering waits until options have taken their extra values, so positions run 0, 1, 2
    // without gaps. It also replaces the after_terminator marks.
    int position = 0;
    for (auto& opt : result)
        if (opt.option_key.empty())
            opt.position = position++;

    if (m_positional) {
        // k counts the entries that have a position; with a limit of 2, the third one throws. Each
        // gets its key from the positional description and keeps its position, which still tells
        // it apart from an option given by name.
        const unsigned limit = m_positional->max_total_count();
        unsigned k = 0;
        for (auto& opt : result) {
            if (opt.position == -1)
                continue;
            if (k >= limit)
                VANTLE_THROW_EXCEPTION(too_many_positional_options_error());
            opt.option_key = m_positional->name_for_position(k);
            ++k;
        }
    }

    for (auto& opt : result) {
        // Short keys carry their dash, so "-v" is short while the two-character "io" is long; a
        // key of one character counts as short. The flag chosen tells later code whether to
        // compare this key without regard to case.
        const std::string& key = opt.option_key;
        const bool is_long = key.size() > 2 || (key.size() == 2 && key[0] != '-');
        opt.ignores_case = is_long ? long_case : short_case;
    }
    return result;
}

void cmdline::finish_option(option& opt, std::vector<std::string>& other_tokens,
                            const std::vector<style_parser>& style_parsers) {
    // Nameless values have no description to be checked against.
    if (opt.option_key.empty())
        return;

    // The token quoted in errors.
    std::string original_token = opt.source_tokens.empty() ? opt.option_key : opt.source_tokens.front();
    const bool approx = is_style_active(allow_abbreviation);
    const bool long_case = is_style_active(long_ignore_case);
    const bool short_case = is_style_active(short_ignore_case);
    bool probe_failed = false;

    try {
        const option_description* xd = find(opt.option_key, approx, long_case, short_case);
        if (!xd) {
            if (m_allow_unregistered) {
                // An unregistered option keeps its key as typed and the values it already has; no
                // following tokens are taken for it here.
                opt.is_unregistered = true;
                return;
            }
            VANTLE_THROW_EXCEPTION(unknown_option());
        }
        const option_description& d = *xd;
        // From here on the description's own key replaces the one typed, and later lookups and
        // errors use it.
        opt.option_key = d.key(opt.option_key);

        const unsigned min_tokens = d.semantic()->min_tokens();
        const unsigned max_tokens = d.semantic()->max_tokens();
        // Adjacent values and remaining tokens are counted together. Once this check has passed,
        // other_tokens holds enough entries for the loop below, so front() is never called on an
        // empty list there. Members of a group other than the last get an empty list, so one that
        // needs a value fails here.
        const std::size_t present = opt.values.size() + other_tokens.size();
        if (present < min_tokens)
            VANTLE_THROW_EXCEPTION(invalid_command_line_syntax(invalid_syntax::missing_argument));
        if (!opt.values.empty() && max_tokens == 0)
            VANTLE_THROW_EXCEPTION(invalid_command_line_syntax(invalid_syntax::unexpected_argument));

        // The comparison keeps the unsigned subtraction from wrapping. With min 2 and one adjacent
        // value, need is 1; tokens beyond the minimum are left for the second pass in run.
        std::size_t need = min_tokens > opt.values.size() ? min_tokens - opt.values.size() : 0;
        for (; need > 0; --need) {
            // A token that some recogniser claims and that names a declared
            // option is not taken as a value.
            for (const auto& parser : style_parsers) {
                // Recognisers erase what they accept, so each works on a one-token copy and the
                // real list stays untouched. A caller's parser can therefore see the same token
                // more than once and should not count its calls.
                std::vector<std::string> probe(1, other_tokens.front());
                std::vector<option> probed;
                try {
                    probed = parser(probe);
                } catch (error_with_option_name&) {
                    // The error is about the probed token and already names
                    // it; the option waiting for a value must not take over.
                    probe_failed = true;
                    throw;
                }
                if (!probed.empty()) {
                    original_token = other_tokens.front();
                    // A token that merely looks like an option is still taken: "-5" is claimed by
                    // parse_short_option, but if no option matches it, it becomes the value.
                    if (find(other_tokens.front(), approx, long_case, short_case))
                        VANTLE_THROW_EXCEPTION(invalid_command_line_syntax(invalid_syntax::missing_argument));
                    break;
                }
            }
            opt.values.push_back(other_tokens.front());
            opt.source_tokens.push_back(other_tokens.front());
            other_tokens.erase(other_tokens.begin());
        }
    } catch (error_with_option_name& e) {
        if (!probe_failed)
            e.attach_context(opt.option_key, original_token, get_canonical_option_prefix());
        throw;
    }
}

std::vector<option> cmdline::parse_long_option(std::vector<std::string>& args) {
    std::vector<option> result;
    if (args.empty())
        return result;
    const std::string tok = args.front();
    // A bare "--" has two characters and is left for parse_terminator.
    if (tok.size() < 3 || tok[0] != '-' || tok[1] != '-')
        return result;

    option opt;
    const std::string::size_type eq = tok.find('=');
    if (eq != std::string::npos) {
        // In "--level=5" eq is 7, so the key is the 5 characters from index 2, "level", and the
        // value is "5". The first '=' splits, so "--a=b=c" gives the value "b=c".
        opt.option_key = tok.substr(2, eq - 2);
        std::string adjacent = tok.substr(eq + 1);
        // "--level=" raises an error; it is not read as an empty value, nor does the option go on
        // to take the next token.
        if (adjacent.empty())
            VANTLE_THROW_EXCEPTION(invalid_command_line_syntax(invalid_syntax::empty_adjacent_value, opt.option_key,
                                                               opt.option_key, get_canonical_option_prefix()));
        opt.values.push_back(std::move(adjacent));
    } else {
        opt.option_key = tok.substr(2);
    }
    opt.source_tokens.push_back(tok);
    args.erase(args.begin());
    result.push_back(std::move(opt));
    return result;
}

std::vector<option> cmdline::parse_disguised_long_option(std::vector<std::string>& args) {
    if (args.empty())
        return {};
    const std::string tok = args.front();
    if (tok.size() < 2)
        return {};
    // Tokens with two dashes are left for parse_long_option, and a leading slash counts only if
    // the slash style is active.
    if (!((tok[0] == '-' && tok[1] != '-') || (tok[0] == '/' && is_style_active(allow_slash_for_short))))
        return {};
    const std::string::size_type eq = tok.find('=');
    const std::string name = tok.substr(1, eq == std::string::npos ? std::string::npos : eq - 1);
    try {
        // The token is claimed only if the name is found. Otherwise it stays unchanged, so "-abc"
        // can still be read as short options.
        if (find(name, is_style_active(allow_abbreviation), is_style_active(long_ignore_case),
                 is_style_active(short_ignore_case))) {
            // Rewrites the token into the form parse_long_option expects: "-name=1" becomes
            // "--name=1", while "/name" turns into "-/name" and then, with the slash replaced,
            // "--name".
            args.front().insert(0, "-");
            if (args.front()[1] == '/')
                args.front()[1] = '-';
            return parse_long_option(args);
        }
    } catch (error_with_option_name& e) {
        e.attach_context(tok, tok, get_canonical_option_prefix());
        throw;
    }
    return {};
}

std::vector<option> cmdline::parse_short_option(std::vector<std::string>& args) {
    std::vector<option> result;
    if (args.empty())
        return result;
    const std::string tok = args.front();
    // A lone "-" is too short to be an option and stays a plain value.
    if (tok.size() < 2 || tok[0] != '-' || tok[1] == '-')
        return result;

    std::string name = tok.substr(0, 2);
    std::string adjacent = tok.substr(2);
    // Splits a group from the left. For "-abc" with -a and -b taking no value, the first pass
    // stores -a and leaves name "-b" with "c"; the second stores -b and leaves "-c" with nothing
    // behind it, which ends the loop.
    for (;;) {
        const option_description* d = nullptr;
        try {
            // Abbreviations are off here, so a single letter cannot match the start of a longer
            // name.
            d = find(name, false, false, is_style_active(short_ignore_case));
        } catch (error_with_option_name& e) {
            e.attach_context(name, name, get_canonical_option_prefix());
            throw;
        }
        // A zero-token option with more text behind it starts a group.
        if (d && is_style_active(allow_short_groups) && d->semantic()->max_tokens() == 0 && !adjacent.empty()) {
            option opt;
            opt.option_key = name;
            result.push_back(std::move(opt));
            name = std::string("-") + adjacent[0];
            adjacent.erase(0, 1);
        } else {
            break;
        }
    }

    option opt;
    // Text still left becomes the value: "-o5" gives -o the value "5". If the option takes no
    // value and groups are off, finish_option rejects that text as an unexpected argument.
    opt.option_key = name;
    // The last option of a group records the whole token. Those before it have no source token, so
    // errors about them quote their key.
    opt.source_tokens.push_back(tok);
    if (!adjacent.empty())
        opt.values.push_back(adjacent);
    result.push_back(std::move(opt));
    args.erase(args.begin());
    return result;
}

std::vector<option> cmdline::parse_dos_option(std::vector<std::string>& args) {
    std::vector<option> result;
    if (args.empty())
        return result;
    const std::string tok = args.front();
    if (tok.size() < 2 || tok[0] != '/')
        return result;
    option opt;
    // The slash becomes a dash, so "/f" and "-f" look up the same name. Text behind the letter is
    // the value: "/fout" gives -f the value "out".
    opt.option_key = std::string("-") + tok[1];
    if (tok.size() > 2)
        opt.values.push_back(tok.substr(2));
    opt.source_tokens.push_back(tok);
    result.push_back(std::move(opt));
    args.erase(args.begin());
    return result;
}

std::vector<option> cmdline::parse_terminator(std::vector<std::string>& args) {
    std::vector<option> result;
    if (args.empty() || args.front() != "--")
        return result;
    // Starts at 1 to drop the "--" itself. What follows is stored as nameless values even if it
    // looks like options, so "-- -v" yields the plain value "-v".
    for (std::size_t i = 1; i < args.size(); ++i) {
        option opt;
        opt.values.push_back(args[i]);
        opt.source_tokens.push_back(args[i]);
        opt.position = after_terminator;
        result.push_back(std::move(opt));
    }
    // The whole list is used up, which also ends the main loop in run.
    args.clear();
    return result;
}

std::vector<option> cmdline::handle_additional_parser(std::vector<std::string>& args) {
    std::vector<option> result;
    if (args.empty() || !m_additional_parser)
        return result;
    const std::pair<std::string, std::string> r = m_additional_parser(args.front());
    // An empty first string means the token was not recognised, and it stays for the next
    // recogniser. An empty second string means no value was given, so the option may still take
    // the tokens behind it. No source token is recorded, so errors quote the key.
    if (!r.first.empty()) {
        option opt;
        opt.option_key = r.first;
        if (!r.second.empty())
            opt.values.push_back(r.second);
        result.push_back(std::move(opt));
        args.erase(args.begin());
    }
    return result;
}

}  // namespace detail
}  // namespace program_options
}  // namespace vantle
