// Names for positional command-line tokens.
#include <vantle/exception/wrapexcept.hpp>
#include <vantle/program_options/errors.hpp>
#include <vantle/program_options/positional_options.hpp>

namespace vantle {
namespace program_options {

// Maps the index of a positional token to an option name. add appends one list entry per allowed
// token, so counted calls must come in positional order, while a count of -1 sets a trailing name
// for positions past the list.
positional_options_description::positional_options_description() = default;

positional_options_description& positional_options_description::add(const char* name, int max_count) {
    // A count below -1 would shrink the list and lose earlier positions.
    if (max_count < -1)
        VANTLE_THROW_EXCEPTION(error("positional_options_description::add: max_count must be -1 or at least 0"));
    const std::string n = name ? name : "";
    // Adding "first" twice and "second" once gives first, first, second; a count of 0 adds
    // nothing.
    if (max_count == -1)
        m_trailing = n;
    else
        m_names.resize(m_names.size() + static_cast<std::size_t>(max_count), n);
    return *this;
}

unsigned positional_options_description::max_total_count() const {
    return m_trailing.empty() ? static_cast<unsigned>(m_names.size()) : 4294967295u;
}

const std::string& positional_options_description::name_for_position(unsigned position) const {
    // Past the list an unset trailing name gives the empty string.
    return position < m_names.size() ? m_names[position] : m_trailing;
}

}  // namespace program_options
}  // namespace vantle
