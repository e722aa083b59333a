// Iterating over the options of a configuration source: "name = value"
// lines grouped in [sections], with '#' comments.
#ifndef VANTLE_PROGRAM_OPTIONS_DETAIL_CONFIG_FILE_HPP
#define VANTLE_PROGRAM_OPTIONS_DETAIL_CONFIG_FILE_HPP

#include <vantle/exception/wrapexcept.hpp>
#include <vantle/program_options/config.hpp>
#include <vantle/program_options/convert.hpp>
#include <vantle/program_options/errors.hpp>
#include <vantle/program_options/option.hpp>

#include <cstddef>
#include <istream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <type_traits>

namespace vantle {
namespace program_options {
namespace detail {

// An input iterator over the options of one source; the source itself is
// read through read_line, which this class leaves empty.
class VANTLE_PROGRAM_OPTIONS_DECL common_config_file_iterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = option;
    using difference_type = std::ptrdiff_t;
    using pointer = const option*;
    using reference = const option&;

    // The end iterator.
    common_config_file_iterator() : found_eof(true), m_allow_unregistered(false) {}
    // Names ending in '*' accept every name they begin; does not read.
    common_config_file_iterator(const std::set<std::string>& allowed_options, bool allow_unregistered = false);
    virtual ~common_config_file_iterator();

    common_config_file_iterator(const common_config_file_iterator&) = default;
    common_config_file_iterator& operator=(const common_config_file_iterator&) = default;

    const option& operator*() const { return value; }
    const option* operator->() const { return &value; }
    common_config_file_iterator& operator++() {
        get();
        return *this;
    }

    // Iterators compare equal only at the end: an input iterator has no
    // other position anyone can come back to.
    bool operator==(const common_config_file_iterator& other) const { return found_eof && other.found_eof; }
    bool operator!=(const common_config_file_iterator& other) const { return !(*this == other); }

    // Reads lines until one gives an option, or marks the end.
    void get();

    // Whether name is accepted: literally, or under a wildcard prefix.
    bool allowed_option(const std::string& name) const;

protected:
    // One line without its newline; false at the end of the source.
    virtual bool read_line(std::string& s);

    void add_option(const char* name);

    bool found_eof;

private:
    option value;
    std::set<std::string> allowed_options;
    // No prefix of the set is a prefix of another.
    std::set<std::string> allowed_prefixes;
    std::string m_prefix;
    bool m_allow_unregistered;
};

template <class charT>
class basic_config_file_iterator : public common_config_file_iterator {
public:
    basic_config_file_iterator() { found_eof = true; }
    // The stream is the caller's and must outlive the iterator.
    basic_config_file_iterator(std::basic_istream<charT>& is, const std::set<std::string>& allowed_options,
                               bool allow_unregistered = false)
        : common_config_file_iterator(allowed_options, allow_unregistered),
          is(std::shared_ptr<std::basic_istream<charT>>(&is, [](std::basic_istream<charT>*) {})) {
        get();
    }

    basic_config_file_iterator& operator++() {
        get();
        return *this;
    }

private:
    bool read_line(std::string& s) override {
        if (!is)
            return false;
        if constexpr (std::is_same<charT, char>::value) {
            return static_cast<bool>(std::getline(*is, s, '\n'));
        } else {
            std::basic_string<charT> line;
            if (!std::getline(*is, line, is->widen('\n')))
                return false;
            try {
                s = to_internal(line);
            } catch (const std::exception&) {
                // A character with no UTF-8 form is bad input, not a fault.
                VANTLE_THROW_EXCEPTION(
                    error("the options configuration file holds a character that has no UTF-8 form"));
            }
            return true;
        }
    }

    std::shared_ptr<std::basic_istream<charT>> is;
};

}  // namespace detail
}  // namespace program_options
}  // namespace vantle

#endif
