// The command-line parser: a chain of token recognisers, then matching of
// each option against its description, value merging and positional names.
#ifndef VANTLE_PROGRAM_OPTIONS_DETAIL_CMDLINE_HPP
#define VANTLE_PROGRAM_OPTIONS_DETAIL_CMDLINE_HPP

#include <vantle/program_options/cmdline.hpp>
#include <vantle/program_options/config.hpp>
#include <vantle/program_options/option.hpp>
#include <vantle/program_options/options_description.hpp>
#include <vantle/program_options/positional_options.hpp>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vantle {
namespace program_options {

// One token in, (name, value) out; an empty name declines the token.
using ext_parser = std::function<std::pair<std::string, std::string>(const std::string&)>;

namespace detail {

// Takes tokens from the front of the list it is given and returns the
// options made of them, or leaves the list alone and returns none.
using style_parser = std::function<std::vector<option>(std::vector<std::string>&)>;

class VANTLE_PROGRAM_OPTIONS_DECL cmdline {
public:
    using style_t = command_line_style::style_t;
    using additional_parser = ext_parser;

    explicit cmdline(const std::vector<std::string>& args);
    explicit cmdline(std::vector<std::string>&& args);
    // The program name argv[0] is skipped.
    cmdline(int argc, const char* const* argv);

    void style(int style);
    int get_canonical_option_prefix() const;
    void allow_unregistered();

    void set_options_description(const options_description& desc);
    void set_positional_options(const positional_options_description& m_positional);

    std::vector<option> run();

    std::vector<option> parse_long_option(std::vector<std::string>& args);
    std::vector<option> parse_short_option(std::vector<std::string>& args);
    std::vector<option> parse_dos_option(std::vector<std::string>& args);
    std::vector<option> parse_disguised_long_option(std::vector<std::string>& args);
    std::vector<option> parse_terminator(std::vector<std::string>& args);
    std::vector<option> handle_additional_parser(std::vector<std::string>& args);

    void set_additional_parser(additional_parser p);
    void extra_style_parser(style_parser s);

    // A style word or single bit, as int like style(): a combined word
    // needs no cast.
    void check_style(int style) const;
    bool is_style_active(int style) const;

    void init(const std::vector<std::string>& args);

    void finish_option(option& opt, std::vector<std::string>& other_tokens,
                       const std::vector<style_parser>& style_parsers);

private:
    enum recogniser : unsigned char { extra, additional, long_option, disguised, short_option, dos, terminator };

    // The recognisers of run work on the remaining tokens m_args[pos...]
    // without erasing from the front, so a run stays linear.
    VANTLE_PROGRAM_OPTIONS_LOCAL std::vector<recogniser> chain() const;
    VANTLE_PROGRAM_OPTIONS_LOCAL bool recognise(recogniser r, const std::string& tok, std::vector<option>& out);
    VANTLE_PROGRAM_OPTIONS_LOCAL bool long_token(const std::string& tok, std::vector<option>& out);
    VANTLE_PROGRAM_OPTIONS_LOCAL bool disguised_token(const std::string& tok, std::vector<option>& out);
    VANTLE_PROGRAM_OPTIONS_LOCAL bool short_token(const std::string& tok, std::vector<option>& out);
    VANTLE_PROGRAM_OPTIONS_LOCAL bool dos_token(const std::string& tok, std::vector<option>& out);
    VANTLE_PROGRAM_OPTIONS_LOCAL bool additional_token(const std::string& tok, std::vector<option>& out);
    // finish_option on the tokens [first, first + available); returns how
    // many it took. probe(token) says whether some recogniser claims it.
    // found, when given, receives the description if the key stayed as it
    // was (so a new lookup would find the same one).
    template <class Probe>
    VANTLE_PROGRAM_OPTIONS_LOCAL std::size_t finish(option& opt, const std::string* first, std::size_t available,
                                                    Probe probe, const option_description** found);

    // find_nothrow on the description; during run the name index is
    // checked once, not on every lookup.
    VANTLE_PROGRAM_OPTIONS_LOCAL const option_description* find(const std::string& name, bool approx,
                                                                bool long_ignore_case, bool short_ignore_case) const;

    std::vector<std::string> m_args;
    int m_style;
    bool m_allow_unregistered;
    const options_description* m_desc;
    const positional_options_description* m_positional;
    additional_parser m_additional_parser;
    style_parser m_style_parser;
    bool m_index_checked = false;
    bool m_index_ok = false;
};

}  // namespace detail
}  // namespace program_options
}  // namespace vantle

#endif
