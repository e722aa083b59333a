// Parsed options and the command-line parser builders a program calls.
#ifndef VANTLE_PROGRAM_OPTIONS_PARSERS_HPP
#define VANTLE_PROGRAM_OPTIONS_PARSERS_HPP

#include <vantle/exception/wrapexcept.hpp>
#include <vantle/program_options/cmdline.hpp>
#include <vantle/program_options/config.hpp>
#include <vantle/program_options/convert.hpp>
#include <vantle/program_options/detail/cmdline.hpp>
#include <vantle/program_options/option.hpp>
#include <vantle/program_options/options_description.hpp>
#include <vantle/program_options/positional_options.hpp>

#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {
namespace program_options {

// Turns command-line arguments into lists of parsed options, for narrow and for wide programs. The
// parser converts its input to narrow strings, its setters configure the private detail::cmdline
// base and return the parser for chaining, and run() parses in narrow text and converts the result
// only at the end if the program is wide. Results point to the options_description without owning
// it, so it must outlive them. The primary template has no definition, which limits results to the
// two character types specialized below.
template <class charT>
class basic_parsed_options;

template <>
class VANTLE_PROGRAM_OPTIONS_DECL basic_parsed_options<char> {
public:
    explicit basic_parsed_options(const options_description* xdescription, int xoption_style = 0)
        : description(xdescription), option_style(xoption_style) {}

    std::vector<option> options;
    // Not owned.
    const options_description* description;
    // The prefix style later errors show option names with.
    int option_style;
};

template <>
class VANTLE_PROGRAM_OPTIONS_DECL basic_parsed_options<wchar_t> {
public:
    // Values and tokens are decoded from UTF-8.
    explicit basic_parsed_options(const basic_parsed_options<char>& po);

    std::vector<woption> options;
    // Not owned here either: the description must live as long as this pointer is used.
    const options_description* description;
    // The narrow options these were made from, all text in UTF-8.
    basic_parsed_options<char> utf8_options;
    int option_style;
};

using parsed_options = basic_parsed_options<char>;
using wparsed_options = basic_parsed_options<wchar_t>;

template <class charT>
class basic_command_line_parser : private detail::cmdline {
public:
    // Wide arguments are handed to the parser as UTF-8.
    basic_command_line_parser(const std::vector<std::basic_string<charT>>& args)
        : detail::cmdline(to_internal_list(args)) {}
    // Drops argv[0]. The vector constructors drop nothing, so their caller must leave the program
    // name out.
    basic_command_line_parser(int argc, const charT* const argv[])
        : detail::cmdline(to_internal_list(argv_list(argc, argv))) {}
    // For char the strings are moved through without copying. For wchar_t the moved vector binds
    // to the const overload and is converted, so the source keeps its contents.
    basic_command_line_parser(std::vector<std::basic_string<charT>>&& args)
        : detail::cmdline(to_internal_list(std::move(args))) {}

    // Keeps the address for the result as well as configuring the base. A temporary description
    // would be gone before the result is used.
    basic_command_line_parser& options(const options_description& desc) {
        detail::cmdline::set_options_description(desc);
        m_desc = &desc;
        return *this;
    }
    basic_command_line_parser& positional(const positional_options_description& desc) {
        detail::cmdline::set_positional_options(desc);
        return *this;
    }
    basic_command_line_parser& style(int xstyle) {
        detail::cmdline::style(xstyle);
        return *this;
    }
    basic_command_line_parser& extra_parser(ext_parser ext) {
        detail::cmdline::set_additional_parser(std::move(ext));
        return *this;
    }
    basic_command_line_parser& extra_style_parser(detail::style_parser s) {
        detail::cmdline::extra_style_parser(std::move(s));
        return *this;
    }
    // The base must be named in the call: the unqualified name finds this function first and would
    // recurse without end.
    basic_command_line_parser& allow_unregistered() {
        detail::cmdline::allow_unregistered();
        return *this;
    }

    // Configure before calling this: the prefix is read from the base first, then the arguments
    // are parsed. The null pointer is never dereferenced; its type alone selects the finish
    // overload.
    basic_parsed_options<charT> run() {
        basic_parsed_options<char> result(m_desc, detail::cmdline::get_canonical_option_prefix());
        result.options = detail::cmdline::run();
        return finish(std::move(result), static_cast<charT*>(nullptr));
    }

private:
    static basic_parsed_options<char> finish(basic_parsed_options<char>&& r, char*) { return std::move(r); }
    static basic_parsed_options<wchar_t> finish(basic_parsed_options<char>&& r, wchar_t*) {
        return basic_parsed_options<wchar_t>(r);
    }

    static std::vector<std::basic_string<charT>> argv_list(int argc, const charT* const argv[]) {
        if (argc < 0)
            VANTLE_THROW_EXCEPTION(error("the command line has a negative argument count"));
        if (argc > 0 && !argv)
            VANTLE_THROW_EXCEPTION(error("the command line has no argument vector"));
        std::vector<std::basic_string<charT>> args;
        if (argc > 1)
            args.reserve(static_cast<std::size_t>(argc) - 1);
        for (int i = 1; i < argc; ++i) {
            if (!argv[i])
                VANTLE_THROW_EXCEPTION(error("the command line holds a null argument"));
            args.emplace_back(argv[i]);
        }
        return args;
    }
    static std::vector<std::string> to_internal_list(std::vector<std::string>&& args) { return std::move(args); }
    static std::vector<std::string> to_internal_list(const std::vector<std::string>& args) { return args; }
    static std::vector<std::string> to_internal_list(const std::vector<std::wstring>& args) {
        std::vector<std::string> r;
        r.reserve(args.size());
        for (const auto& a : args) {
            try {
                r.push_back(to_internal(a));
            } catch (const std::exception&) {
                // A wide character with no UTF-8 form (a value past 31
                // bits) is a bad command line, not a program fault.
                VANTLE_THROW_EXCEPTION(error("the command line holds a character that has no UTF-8 form"));
            }
        }
        return r;
    }

    // Stays null if options() is never called, and the result then carries a null description.
    const options_description* m_desc = nullptr;
};

using command_line_parser = basic_command_line_parser<char>;
using wcommand_line_parser = basic_command_line_parser<wchar_t>;

// The temporary parser lives until run() has returned its result by value, so only desc has to
// stay alive afterwards.
template <class charT>
basic_parsed_options<charT> parse_command_line(int argc, const charT* const argv[], const options_description& desc,
                                               int style = 0, ext_parser ext = ext_parser()) {
    return basic_command_line_parser<charT>(argc, argv).options(desc).style(style).extra_parser(std::move(ext)).run();
}

// All options of a configuration source, in file order. Wide streams are
// read as UTF-8 internally. The description's options need long names; the
// result's option_style is 0.
template <class charT>
VANTLE_PROGRAM_OPTIONS_DECL basic_parsed_options<charT> parse_config_file(std::basic_istream<charT>& is,
                                                                          const options_description& desc,
                                                                          bool allow_unregistered = false);

// The named file, opened as a narrow or wide file stream; reading_file when
// it cannot be opened or read.
template <class charT = char>
VANTLE_PROGRAM_OPTIONS_DECL basic_parsed_options<charT> parse_config_file(const char* filename,
                                                                          const options_description& desc,
                                                                          bool allow_unregistered = false);

template <class charT = char>
basic_parsed_options<charT> parse_config_file(const std::string& filename, const options_description& desc,
                                              bool allow_unregistered = false) {
    return parse_config_file<charT>(filename.c_str(), desc, allow_unregistered);
}

// Options from the process environment: each variable whose name the
// mapper turns into a non-empty option name. Names are checked by store.
VANTLE_PROGRAM_OPTIONS_DECL parsed_options
parse_environment(const options_description& desc, const std::function<std::string(std::string)>& name_mapper);
// Variables starting with prefix, named by the rest with 'A'-'Z' folded
// to lower case: APP_LOG_LEVEL under "APP_" is log_level.
VANTLE_PROGRAM_OPTIONS_DECL parsed_options parse_environment(const options_description& desc,
                                                             const std::string& prefix);
VANTLE_PROGRAM_OPTIONS_DECL parsed_options parse_environment(const options_description& desc, const char* prefix);
inline parsed_options parse_environment(const options_description& desc, std::string_view prefix) {
    return parse_environment(desc, std::string(prefix));
}

// Cuts a command-line text into tokens as a shell does for quotes and
// escapes (escaped_list_error on a bad escape); empty tokens are dropped.
VANTLE_PROGRAM_OPTIONS_DECL std::vector<std::string> split_unix(const std::string& cmdline,
                                                                const std::string& separator = " \t",
                                                                const std::string& quote = "'\"",
                                                                const std::string& escape = "\\");
VANTLE_PROGRAM_OPTIONS_DECL std::vector<std::wstring> split_unix(const std::wstring& cmdline,
                                                                 const std::wstring& separator = L" \t",
                                                                 const std::wstring& quote = L"'\"",
                                                                 const std::wstring& escape = L"\\");

enum collect_unrecognized_mode { include_positional, exclude_positional };

// The tokens of unregistered options (and of positional ones on request),
// for passing on to another parser.
template <class charT>
std::vector<std::basic_string<charT>> collect_unrecognized(const std::vector<basic_option<charT>>& options,
                                                           collect_unrecognized_mode mode) {
    // Suppose an unregistered option has the tokens {"--foo", "1"} and a positional one has
    // {"file"}. include_positional gives {"--foo", "1", "file"} and exclude_positional gives
    // {"--foo", "1"}. Input order is kept, and an option that meets both conditions is added once.
    std::vector<std::basic_string<charT>> result;
    for (const auto& opt : options)
        if (opt.is_unregistered || (mode == include_positional && opt.position != -1))
            result.insert(result.end(), opt.source_tokens.begin(), opt.source_tokens.end());
    return result;
}

}  // namespace program_options
}  // namespace vantle

#endif
