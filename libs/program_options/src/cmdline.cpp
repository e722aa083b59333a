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

cmdline::cmdline(const std::vector<std::string>& args) {
    init(args);
}

// The defaults are set first because init overwrites m_args; the tokens are then moved in, so no
// string is copied.
cmdline::cmdline(std::vector<std::string>&& args) {
    init(std::vector<std::string>());
    m_args = std::move(args);
}

// Builds the list from argv[1] on, leaving out the program name. An argc of 0 or 1 gives an empty
// list, and a null argv is accepted only when argc is 0.
cmdline::cmdline(int argc, const char* const* argv) {
    if (argc < 0)
        VANTLE_THROW_EXCEPTION(error("the command line has a negative argument count"));
    if (argc > 0 && !argv)
        VANTLE_THROW_EXCEPTION(error("the command line has no argument vector"));
    std::vector<std::string> args;
    // The guard keeps the unsigned subtraction from wrapping: with argc 0 it would ask for a huge
    // reservation.
    if (argc > 1)
        args.reserve(static_cast<std::size_t>(argc) - 1);
    for (int i = 1; i < argc; ++i) {
        if (!argv[i])
            VANTLE_THROW_EXCEPTION(error("the command line holds a null argument"));
        args.push_back(argv[i]);
    }
    init(args);
}

// Leaves both description pointers null. run refuses to start until set_options_description has
// been called, while positional names stay optional.
void cmdline::init(const std::vector<std::string>& args) {
    m_args = args;
    m_style = standard_style;
    m_allow_unregistered = false;
    m_desc = nullptr;
    m_positional = nullptr;
}

// Zero stands for standard_style. The check comes before the assignment, so a rejected style
// leaves the earlier one in force.
void cmdline::style(int style) {
    if (style == 0)
        style = standard_style;
    check_style(style);
    m_style = style;
}

void cmdline::allow_unregistered() {
    m_allow_unregistered = true;
}

// Throws for the first rule that is broken; the later tests are skipped once a message is set.
// Each enabled kind of option needs at least one way to receive its value, and short options also
// need a prefix character.
void cmdline::check_style(int style) const {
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

// True when at least one of the given bits is set, so an argument that combines several flags asks
// for any of them, not for all.
bool cmdline::is_style_active(int style) const {
    return (static_cast<unsigned>(m_style) & static_cast<unsigned>(style)) != 0;
}

// Only the address is kept. The description must stay alive, at the same place, for as long as
// this parser uses it.
void cmdline::set_options_description(const options_description& desc) {
    m_desc = &desc;
}

// All name lookups of the parser go through here. During run the state of the name index has been
// established once, and lookup receives it as m_index_ok; outside run find_nothrow is used
// instead. m_desc must be set by then.
const option_description* cmdline::find(const std::string& name, bool approx, bool long_ignore_case,
                                        bool short_ignore_case) const {
    if (!m_index_checked)
        return m_desc->find_nothrow(name, approx, long_ignore_case, short_ignore_case);
    return m_desc->lookup(name, approx, long_ignore_case, short_ignore_case, m_index_ok);
}

namespace {

// Marks the name index as checked for the length of one run.
class index_check {
public:
    // Holds a reference to the parser's own flag, so the parser must outlive this object. The
    // result of the freshness test is stored once and not changed again by this class.
    index_check(bool& checked, bool& ok, bool fresh) : m_checked(checked) {
        m_checked = true;
        ok = fresh;
    }
    // Runs on exceptions too, so after a failed run find no longer relies on an index state that
    // may have become outdated.
    ~index_check() { m_checked = false; }
    // A copy would clear the shared flag when it is destroyed, while the first object still needs
    // it set.
    index_check(const index_check&) = delete;
    index_check& operator=(const index_check&) = delete;

private:
    bool& m_checked;
};

}  // namespace

// Keeps the address only, as set_options_description does, so the same lifetime rule holds.
void cmdline::set_positional_options(const positional_options_description& positional) {
    m_positional = &positional;
}

void cmdline::set_additional_parser(additional_parser p) {
    m_additional_parser = std::move(p);
}

void cmdline::extra_style_parser(style_parser s) {
    m_style_parser = std::move(s);
}

// Picks the one prefix style that error messages should show when several are active: long before
// disguised, disguised before short, dash before slash. Zero means that no option style is active.
int cmdline::get_canonical_option_prefix() const {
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

// The order decides who wins, since run stops at the first recogniser that claims a token. The
// caller's own parsers come first and so can override the built-in syntax.
std::vector<cmdline::recogniser> cmdline::chain() const {
    std::vector<recogniser> c;
    // Seven is the number of recognisers that can be pushed below when every style is active.
    c.reserve(7);
    if (m_style_parser)
        c.push_back(extra);
    if (m_additional_parser)
        c.push_back(additional);
    if (is_style_active(allow_long))
        c.push_back(long_option);
    // Must stand before the short form: "-foo" is first tried as the long name foo, and only if
    // that is not found does it reach short_token as "-f" with "oo" behind it.
    if (is_style_active(allow_long_disguise))
        c.push_back(disguised);
    if (is_style_active(allow_short) && is_style_active(allow_dash_for_short))
        c.push_back(short_option);
    if (is_style_active(allow_short) && is_style_active(allow_slash_for_short))
        c.push_back(dos);
    c.push_back(terminator);
    return c;
}

// Tests one token on its own, without touching the argument list. run calls it for the plain
// recognisers and also, through probe, to ask whether a token looks like an option.
bool cmdline::recognise(recogniser r, const std::string& tok, std::vector<option>& out) {
    switch (r) {
        case extra: {
            // The caller's parser may erase from the list it gets, so it is given a throwaway copy
            // with a single token.
            std::vector<std::string> one(1, tok);
            out = m_style_parser(one);
            return !out.empty();
        }
        case additional:
            return additional_token(tok, out);
        case long_option:
            return long_token(tok, out);
        case disguised:
            return disguised_token(tok, out);
        case short_option:
            return short_token(tok, out);
        case dos:
            return dos_token(tok, out);
        case terminator:
            // A lone "--" yields nothing: no tokens follow it here.
            return false;
    }
    return false;
}

// Works in passes: split the tokens into options, let options take optional extra tokens, number
// the nameless ones, then give those their positional names. The argument list is used up, so a
// second run on the same object returns nothing.
std::vector<option> cmdline::run() {
    if (!m_desc)
        VANTLE_THROW_EXCEPTION(error("the command-line parser has no options description"));
    // The freshness test is made once here instead of at every lookup. The object must live until
    // the end of run, because the merging pass below calls find as well.
    const index_check checked(m_index_checked, m_index_ok, m_desc->index_fresh());

    const std::vector<recogniser> recognisers = chain();
    const bool approx = is_style_active(allow_abbreviation);
    const bool long_case = is_style_active(long_ignore_case);
    const bool short_case = is_style_active(short_ignore_case);

    // Whether some recogniser claims a token, for finish.
    const auto probe = [this, &recognisers](const std::string& tok) {
        std::vector<option> probed;
        // A lone "--" is claimed by none of the built-in recognisers, so an option that still
        // needs a value can take "--" as that value.
        for (recogniser r : recognisers)
            if (recognise(r, tok, probed))
                return true;
        return false;
    };

    std::vector<option> result;
    result.reserve(m_args.size());
    // The description each option of result was finished against, where a
    // new lookup of its key would find the same; else null.
    std::vector<const option_description*> described;
    // Runs parallel to result: every option added there has its entry here at the same index,
    // which the merging pass depends on.
    described.reserve(m_args.size());
    std::vector<std::string>& args = m_args;
    // The remaining tokens are args[pos...].
    std::size_t pos = 0;
    std::vector<option> next;
    next.reserve(8);
    // Each turn handles the token at pos, either through a recogniser or as a nameless value.
    // Advancing pos instead of erasing from the front avoids shifting the remaining strings for
    // every token.
    while (pos < args.size()) {
        bool consumed = false;
        for (recogniser r : recognisers) {
            next.clear();
            bool claimed = false;
            std::size_t taken = 0;
            // The caller's parser expects its list to begin with the current token, so the tokens
            // already handled are erased first and pos goes back to 0.
            if (r == extra) {
                // The caller's recogniser works on the list itself.
                if (pos) {
                    args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(pos));
                    pos = 0;
                }
                const std::size_t before = args.size();
                next = m_style_parser(args);
                // A change in size, not a returned option, marks the claim: the parser may swallow
                // tokens without producing anything.
                claimed = args.size() != before;
            } else if (r == terminator) {
                if (args[pos] == "--") {
                    // The strings are moved out since the rest of the list is consumed here. The
                    // source token is copied from the stored value because args[i] is empty or
                    // unspecified after the move.
                    for (std::size_t i = pos + 1; i < args.size(); ++i) {
                        option opt;
                        opt.values.push_back(std::move(args[i]));
                        opt.source_tokens.push_back(opt.values.back());
                        opt.position = after_terminator;
                        next.push_back(std::move(opt));
                    }
                    // Counts the "--" itself, which produces no option of its own.
                    taken = args.size() - pos;
                    claimed = true;
                }
            } else {
                claimed = recognise(r, args[pos], next);
                if (claimed)
                    taken = 1;
            }
            // Must happen before finish is called, so that args.data() + pos points at the tokens
            // behind the option and not at the option itself.
            pos += taken;
            if (!next.empty()) {
                // Only the last option of a group may take following tokens.
                const std::size_t first_new = described.size();
                // Grown in one step before any address is handed out, because a later resize could
                // move the entries finish writes to. New entries start as null.
                described.resize(first_new + next.size());
                // Earlier members of a group see no following tokens, so one that still lacks a
                // required value fails with a missing argument.
                for (std::size_t k = 0; k + 1 < next.size(); ++k)
                    finish(next[k], nullptr, 0, probe, &described[first_new + k]);
                // The return value is the number of tokens used as values. For "--out x", where
                // out needs one token, pos is 1 at the call, finish returns 1 and pos moves on to
                // 2.
                const std::size_t more =
                    finish(next.back(), args.data() + pos, args.size() - pos, probe, &described.back());
                // The caller's parser may return an option without shrinking the list. Once finish
                // has taken tokens for it, pos has moved, and the other recognisers must not go on
                // with this turn.
                if (more)
                    claimed = true;
                pos += more;
                for (auto& o : next)
                    result.push_back(std::move(o));
            }
            if (claimed) {
                consumed = true;
                break;
            }
        }
        // No recogniser wanted the token, so it becomes a nameless value. Its null entry in
        // described keeps the two lists in step.
        if (!consumed) {
            option opt;
            opt.values.push_back(std::move(args[pos]));
            opt.source_tokens.push_back(opt.values.back());
            result.push_back(std::move(opt));
            described.push_back(nullptr);
            ++pos;
        }
    }
    args.clear();

    // Options that accept more tokens than they need take the nameless
    // tokens right behind them; the list is compacted in place.
    std::size_t kept = 0;
    // kept is where the next surviving option goes and never passes i. With "--in a b c", where in
    // needs one token and accepts three, the option starts with a, takes b and c, and the loop
    // goes on behind c.
    for (std::size_t i = 0; i < result.size(); ++i) {
        // Skips the move while nothing has been dropped yet, since it would assign the element to
        // itself.
        if (kept != i)
            result[kept] = std::move(result[i]);
        option& opt = result[kept++];
        if (opt.option_key.empty())
            continue;
        // Uses i, not kept, because described is not compacted along with result.
        const option_description* xd = described[i];
        if (!xd)
            try {
                xd = find(opt.option_key, approx, long_case, short_case);
            } catch (error_with_option_name& e) {
                e.attach_context(opt.option_key, opt.source_tokens.empty() ? opt.option_key : opt.source_tokens.front(),
                                 get_canonical_option_prefix());
                throw;
            }
        // Reached for options let through as unregistered. There is no token limit to go by, so
        // they keep what they have.
        if (!xd)
            continue;
        const unsigned min_tokens = xd->semantic()->min_tokens();
        const unsigned max_tokens = xd->semantic()->max_tokens();
        // Options with a fixed number of tokens already got them in finish; only those with an
        // optional remainder go on.
        if (min_tokens < max_tokens && opt.values.size() < max_tokens) {
            std::size_t can_take_more = max_tokens - opt.values.size();
            std::size_t j = i + 1;
            for (; can_take_more && j < result.size(); --can_take_more, ++j) {
                option& follower = result[j];
                // Stops at the next named option, and also at tokens from behind "--": in "--in a
                // -- b" the b stays positional even if in could take more.
                if (!follower.option_key.empty() || follower.position == after_terminator)
                    break;
                for (auto& v : follower.values)
                    opt.values.push_back(std::move(v));
                for (auto& t : follower.source_tokens)
                    opt.source_tokens.push_back(std::move(t));
            }
            // The loop's own increment then lands on j, the first element not taken. The emptied
            // followers are skipped and later overwritten or cut off.
            i = j - 1;
        }
    }
    // Cuts off the leftover elements behind the last kept option.
    result.resize(kept);

    // Numbering waits until the merge is done, so tokens taken as values leave no gaps. This also
    // replaces the after_terminator marks with real positions.
    int position = 0;
    for (auto& opt : result)
        if (opt.option_key.empty())
            opt.position = position++;

    // k counts the positional options seen so far. With a limit of 2, the third one finds k equal
    // to 2 and throws.
    if (m_positional) {
        const unsigned limit = m_positional->max_total_count();
        unsigned k = 0;
        for (auto& opt : result) {
            if (opt.position == -1)
                continue;
            if (k >= limit)
                VANTLE_THROW_EXCEPTION(too_many_positional_options_error());
            // Given last on purpose: the passes above recognise nameless tokens by their empty
            // key.
            opt.option_key = m_positional->name_for_position(k);
            ++k;
        }
    }

    for (auto& opt : result) {
        const std::string& key = opt.option_key;
        // Short options are stored with their dash, so "-x" has two characters and counts as
        // short, while a two-letter long name such as "ab" is told apart by its first character.
        const bool is_long = key.size() > 2 || (key.size() == 2 && key[0] != '-');
        opt.ignores_case = is_long ? long_case : short_case;
    }
    return result;
}

// The form for callers that keep their own token list: finish only reports how many tokens it
// used, and they are erased here. If finish throws, other_tokens is left as it was.
void cmdline::finish_option(option& opt, std::vector<std::string>& other_tokens,
                            const std::vector<style_parser>& style_parsers) {
    const auto probe = [&style_parsers](const std::string& tok) {
        for (const auto& parser : style_parsers) {
            // Each parser gets a fresh copy, so one that erases its token affects neither the next
            // parser nor other_tokens.
            std::vector<std::string> one(1, tok);
            if (!parser(one).empty())
                return true;
        }
        return false;
    };
    const std::size_t taken = finish(opt, other_tokens.data(), other_tokens.size(), probe, nullptr);
    other_tokens.erase(other_tokens.begin(), other_tokens.begin() + static_cast<std::ptrdiff_t>(taken));
}

// Looks up the description, replaces the key by the one the description gives, checks the token
// counts and copies in the values still required. Returns how many tokens from first were used;
// removing or skipping them is left to the caller. Options without a key are left alone.
template <class Probe>
std::size_t cmdline::finish(option& opt, const std::string* first, std::size_t available, Probe probe,
                            const option_description** found) {
    if (opt.option_key.empty())
        return 0;

    // The token quoted in errors: the first source token, else the key as
    // given (kept only when there is no source token), else a probed token.
    const bool has_source = !opt.source_tokens.empty();
    // Copied now because the key may be replaced below, and errors should quote what was typed.
    const std::string key_as_given = has_source ? std::string() : opt.option_key;
    const std::string* probed_token = nullptr;
    const bool approx = is_style_active(allow_abbreviation);
    const bool long_case = is_style_active(long_ignore_case);
    const bool short_case = is_style_active(short_ignore_case);
    bool probe_failed = false;
    std::size_t taken = 0;

    try {
        const option_description* xd = find(opt.option_key, approx, long_case, short_case);
        // An unregistered option takes no following tokens, as nothing says how many it needs;
        // those tokens are then parsed on their own.
        if (!xd) {
            if (m_allow_unregistered) {
                opt.is_unregistered = true;
                return 0;
            }
            VANTLE_THROW_EXCEPTION(unknown_option());
        }
        const option_description& d = *xd;
        const std::string& key = d.key(opt.option_key);
        // The address test settles the case where key returned its own argument, without comparing
        // characters. If the key changes, found stays null and run looks the new key up again.
        if (&key == &opt.option_key || key == opt.option_key) {
            // Looking the same key up again finds the same description.
            if (found)
                *found = xd;
        } else {
            opt.option_key = key;
        }

        const unsigned min_tokens = d.semantic()->min_tokens();
        const unsigned max_tokens = d.semantic()->max_tokens();
        const std::size_t present = opt.values.size() + available;
        // Counts every following token, whether or not it is an option. Passing this test is what
        // keeps first[taken] within bounds in the loop below.
        if (present < min_tokens)
            VANTLE_THROW_EXCEPTION(invalid_command_line_syntax(invalid_syntax::missing_argument));
        // Catches a value attached to an option that takes none, such as "--flag=x".
        if (!opt.values.empty() && max_tokens == 0)
            VANTLE_THROW_EXCEPTION(invalid_command_line_syntax(invalid_syntax::unexpected_argument));

        // Only the required minimum is fetched here; run adds optional tokens later. With a
        // minimum of 2 and one adjacent value, need is 1. The comparison keeps the unsigned
        // difference from wrapping.
        std::size_t need = min_tokens > opt.values.size() ? min_tokens - opt.values.size() : 0;
        for (; need > 0; --need, ++taken) {
            const std::string& tok = first[taken];
            // A token that some recogniser claims and that names a declared
            // option is not taken as a value.
            bool claimed = false;
            try {
                claimed = probe(tok);
            } catch (error_with_option_name&) {
                // The error is about the probed token and already names
                // it; the option waiting for a value must not take over.
                probe_failed = true;
                throw;
            }
            if (claimed) {
                // Set before the lookup, so an error thrown by find also quotes this token. A
                // claimed token that names no option is still a value: "-5" can serve as a number
                // if no such option is declared.
                probed_token = &tok;
                if (find(tok, approx, long_case, short_case))
                    VANTLE_THROW_EXCEPTION(invalid_command_line_syntax(invalid_syntax::missing_argument));
            }
            opt.values.push_back(tok);
            opt.source_tokens.push_back(tok);
        }
    } catch (error_with_option_name& e) {
        if (!probe_failed)
            e.attach_context(opt.option_key,
                             probed_token ? *probed_token
                             : has_source ? opt.source_tokens.front()
                                          : key_as_given,
                             get_canonical_option_prefix());
        // Rethrows the same object, so its real type and the context just attached both reach the
        // caller.
        throw;
    }
    return taken;
}

namespace {

// The public recognisers take from the front of the list they are given.
template <class Fun>
std::vector<option> take_front(std::vector<std::string>& args, Fun fun) {
    std::vector<option> result;
    if (args.empty())
        return result;
    // Erased only after fun has returned, because fun works on a reference to that first string.
    // An unclaimed token stays in the list.
    if (fun(args.front(), result))
        args.erase(args.begin());
    return result;
}

}  // namespace

std::vector<option> cmdline::parse_long_option(std::vector<std::string>& args) {
    return take_front(args, [this](const std::string& t, std::vector<option>& o) { return long_token(t, o); });
}

std::vector<option> cmdline::parse_disguised_long_option(std::vector<std::string>& args) {
    return take_front(args, [this](const std::string& t, std::vector<option>& o) { return disguised_token(t, o); });
}

std::vector<option> cmdline::parse_short_option(std::vector<std::string>& args) {
    return take_front(args, [this](const std::string& t, std::vector<option>& o) { return short_token(t, o); });
}

std::vector<option> cmdline::parse_dos_option(std::vector<std::string>& args) {
    return take_front(args, [this](const std::string& t, std::vector<option>& o) { return dos_token(t, o); });
}

std::vector<option> cmdline::handle_additional_parser(std::vector<std::string>& args) {
    return take_front(args, [this](const std::string& t, std::vector<option>& o) { return additional_token(t, o); });
}

// Does what the terminator branch of run does, but on a caller's list, which it empties. The
// options keep the after_terminator mark, as numbering is done only in run.
std::vector<option> cmdline::parse_terminator(std::vector<std::string>& args) {
    std::vector<option> result;
    if (args.empty() || args.front() != "--")
        return result;
    for (std::size_t i = 1; i < args.size(); ++i) {
        option opt;
        opt.values.push_back(args[i]);
        opt.source_tokens.push_back(args[i]);
        opt.position = after_terminator;
        result.push_back(std::move(opt));
    }
    args.clear();
    return result;
}

// Claims everything that starts with two dashes and has more behind them, known or not; unknown
// names are reported later by finish. The length test leaves the lone "--" to the terminator.
bool cmdline::long_token(const std::string& tok, std::vector<option>& out) {
    if (tok.size() < 3 || tok[0] != '-' || tok[1] != '-')
        return false;
    option opt;
    // In "--name=value" eq is 6, so the key is the 4 characters from index 2 and the value starts
    // at index 7. Later '=' signs belong to the value.
    const std::string::size_type eq = tok.find('=', 2);
    if (eq != std::string::npos) {
        opt.option_key.assign(tok, 2, eq - 2);
        // "--name=" is an error instead of an empty value.
        if (eq + 1 == tok.size())
            VANTLE_THROW_EXCEPTION(invalid_command_line_syntax(invalid_syntax::empty_adjacent_value, opt.option_key,
                                                               opt.option_key, get_canonical_option_prefix()));
        opt.values.emplace_back(tok, eq + 1);
    } else {
        opt.option_key.assign(tok, 2, std::string::npos);
        // Room for the value token finish may add.
        opt.source_tokens.reserve(2);
    }
    opt.source_tokens.push_back(tok);
    out.push_back(std::move(opt));
    return true;
}

// Accepts a long name behind a single dash, or behind a slash if that style is active. Unlike
// long_token it claims the token only if the name is declared, so that the short forms can still
// have it.
bool cmdline::disguised_token(const std::string& tok, std::vector<option>& out) {
    if (tok.size() < 2)
        return false;
    if (!((tok[0] == '-' && tok[1] != '-') || (tok[0] == '/' && is_style_active(allow_slash_for_short))))
        return false;
    const std::string::size_type eq = tok.find('=');
    // The name starts at index 1, hence the length eq - 1: "-foo=1" has eq at 4 and gives the
    // three characters of foo.
    const std::string name = tok.substr(1, eq == std::string::npos ? std::string::npos : eq - 1);
    const option_description* d = nullptr;
    try {
        d = find(name, is_style_active(allow_abbreviation), is_style_active(long_ignore_case),
                 is_style_active(short_ignore_case));
    } catch (error_with_option_name& e) {
        // Only the search is about the token as typed; errors of the long
        // option syntax name the option.
        e.attach_context(tok, tok, get_canonical_option_prefix());
        throw;
    }
    if (!d)
        return false;
    // Turns "-foo=1" into "--foo=1" and "/foo" into "--foo", so that long_token can do the
    // splitting.
    std::string rewritten = "-" + tok;
    if (rewritten[1] == '/')
        rewritten[1] = '-';
    return long_token(rewritten, out);
}

// Splits a token such as "-aofile": if a takes no tokens and groups are allowed, "-a" is stored
// alone, then "-o" is looked up and, if it takes a value, gets "file".
bool cmdline::short_token(const std::string& tok, std::vector<option>& out) {
    if (tok.size() < 2 || tok[0] != '-' || tok[1] == '-')
        return false;

    char name_buf[2] = {'-', tok[1]};
    std::string name(name_buf, 2);
    std::size_t adjacent = 2;  // start of the adjacent text in tok
    for (;;) {
        const option_description* d = nullptr;
        try {
            // Approximate matching is switched off, since a single letter must name its option
            // exactly.
            d = find(name, false, false, is_style_active(short_ignore_case));
        } catch (error_with_option_name& e) {
            e.attach_context(name, name, get_canonical_option_prefix());
            throw;
        }
        // A zero-token option with more text behind it starts a group.
        if (d && is_style_active(allow_short_groups) && d->semantic()->max_tokens() == 0 && adjacent < tok.size()) {
            // Group members other than the last get no source token; the whole token is recorded
            // once, with the last option. Errors about the others quote their key.
            option opt;
            opt.option_key = name;
            out.push_back(std::move(opt));
            name[1] = tok[adjacent++];
        } else {
            break;
        }
    }

    option opt;
    opt.option_key = std::move(name);
    // An undeclared letter ends the loop too, so "-xyz" becomes "-x" with the value "yz", and
    // finish decides whether the name is acceptable.
    if (adjacent < tok.size())
        opt.values.emplace_back(tok, adjacent);
    else
        opt.source_tokens.reserve(2);  // room for a value token
    opt.source_tokens.push_back(tok);
    out.push_back(std::move(opt));
    return true;
}

bool cmdline::dos_token(const std::string& tok, std::vector<option>& out) {
    if (tok.size() < 2 || tok[0] != '/')
        return false;
    option opt;
    // Stored with a dash so that lookups and the case rule in run treat it like any other short
    // option: "/ofile" gives "-o" and "file". There is no grouping here.
    opt.option_key = std::string("-") + tok[1];
    if (tok.size() > 2)
        opt.values.emplace_back(tok, 2);
    opt.source_tokens.push_back(tok);
    out.push_back(std::move(opt));
    return true;
}

bool cmdline::additional_token(const std::string& tok, std::vector<option>& out) {
    if (!m_additional_parser)
        return false;
    std::pair<std::string, std::string> r = m_additional_parser(tok);
    // An empty name is how the caller's parser declines a token. An empty second string means no
    // value, so finish may still take one from the tokens that follow.
    if (r.first.empty())
        return false;
    option opt;
    opt.option_key = std::move(r.first);
    if (!r.second.empty())
        opt.values.push_back(std::move(r.second));
    out.push_back(std::move(opt));
    return true;
}

}  // namespace detail
}  // namespace program_options
}  // namespace vantle
