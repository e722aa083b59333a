// One parsed option: its key, position, values and the tokens it came from.
#ifndef VANTLE_PROGRAM_OPTIONS_OPTION_HPP
#define VANTLE_PROGRAM_OPTIONS_OPTION_HPP

#include <string>
#include <vector>

namespace vantle {
namespace program_options {

template <class charT>
class basic_option {
public:
    basic_option() = default;
    basic_option(const std::string& key, const std::vector<std::basic_string<charT>>& xvalues)
        : option_key(key), values(xvalues) {}

    // The option name; after matching, the description's key. Empty for a
    // positional token without a name.
    std::string option_key;
    // -1 for named options; the index of a positional token.
    int position = -1;
    std::vector<std::basic_string<charT>> values;
    std::vector<std::basic_string<charT>> source_tokens;
    // An undeclared option kept because unregistered options are allowed.
    bool is_unregistered = false;
    bool ignores_case = false;
};

using option = basic_option<char>;
using woption = basic_option<wchar_t>;

}  // namespace program_options
}  // namespace vantle

#endif
