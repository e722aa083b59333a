// Names for nameless command-line tokens, by position.
#ifndef VANTLE_PROGRAM_OPTIONS_POSITIONAL_OPTIONS_HPP
#define VANTLE_PROGRAM_OPTIONS_POSITIONAL_OPTIONS_HPP

#include <vantle/program_options/config.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace vantle {
namespace program_options {

class VANTLE_PROGRAM_OPTIONS_DECL positional_options_description {
public:
    positional_options_description();

    // max_count -1 makes name take every remaining position.
    positional_options_description& add(const char* name, int max_count);
    positional_options_description& add(const std::string& name, int max_count) { return add(name.c_str(), max_count); }
    positional_options_description& add(std::string_view name, int max_count) {
        return add(std::string(name).c_str(), max_count);
    }

    // 4294967295 when a trailing name is set.
    unsigned max_total_count() const;

    const std::string& name_for_position(unsigned position) const;

private:
    std::vector<std::string> m_names;
    std::string m_trailing;
};

}  // namespace program_options
}  // namespace vantle

#endif
