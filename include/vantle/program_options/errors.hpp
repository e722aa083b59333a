// The exceptions of the option library. Most carry a message template whose
// placeholders are filled when the message is read, so parsers up the call
// chain can attach the option name and the token as typed.
#ifndef VANTLE_PROGRAM_OPTIONS_ERRORS_HPP
#define VANTLE_PROGRAM_OPTIONS_ERRORS_HPP

#include <vantle/program_options/config.hpp>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vantle {
namespace program_options {

// Common base of the library's option errors, so a handler for error, or for std::logic_error,
// also catches the types derived from it below.
class VANTLE_PROGRAM_OPTIONS_DECL error : public std::logic_error {
public:
    explicit error(const std::string& what);
    // On platforms with the Itanium C++ ABI this first non-inline virtual function decides where
    // the vtable and type information are emitted. Keeping the body out of the header gives one
    // copy, which helps handlers in other modules match the type.
    ~error() noexcept override;
};

class VANTLE_PROGRAM_OPTIONS_DECL too_many_positional_options_error : public error {
public:
    too_many_positional_options_error();
    ~too_many_positional_options_error() noexcept override;
};

class VANTLE_PROGRAM_OPTIONS_DECL invalid_command_line_style : public error {
public:
    explicit invalid_command_line_style(const std::string& msg);
    ~invalid_command_line_style() noexcept override;
};

class VANTLE_PROGRAM_OPTIONS_DECL reading_file : public error {
public:
    explicit reading_file(const char* filename);
    ~reading_file() noexcept override;
};

// Code that knows only the value can throw one of these without a name, and a caller can fill in
// the rest. Such a handler must catch by reference and rethrow with a plain throw, or the added
// context goes to a copy.
class VANTLE_PROGRAM_OPTIONS_DECL error_with_option_name : public error {
public:
    error_with_option_name(const std::string& template_, const std::string& option_name = "",
                           const std::string& original_token = "", int option_style = 0);
    ~error_with_option_name() noexcept override;

    // Rebuilt on every call; the text stays valid until the next call.
    const char* what() const noexcept override;

    // Virtual so that a derived class can refuse the name; attach_context goes through it.
    virtual void assign_option_name(const std::string& option_name) { set_placeholder("option", option_name); }
    // Takes the template as an argument instead of reading m_error_template, so an override can
    // pass a changed text on to this version.
    virtual void substitute_placeholders(const std::string& error_template) const;

    // A later value for the same key replaces the earlier one. Only the map changes here; the
    // message shows it when what() next builds the text.
    void set_placeholder(const std::string& key, const std::string& value) { m_substitutions[key] = value; }
    // Keeps one pair of texts per key, so a second call for the same key discards the first pair.
    void set_placeholder_default(const std::string& key, const std::string& from, const std::string& to) {
        m_substitution_defaults[key] = std::make_pair(from, to);
    }

    // Replaces name, token and style together, including any given to the constructor. Empty
    // arguments overwrite too, so a caller must pass on the values it wants to keep.
    void attach_context(const std::string& option_name, const std::string& original_token, int option_style) {
        assign_option_name(option_name);
        assign_original_token(original_token);
        set_option_style(option_style);
    }
    void assign_original_token(const std::string& original_token) { set_placeholder("original_token", original_token); }
    void set_option_style(int option_style) { m_option_style = option_style; }
    int option_style() const noexcept { return m_option_style; }

    // The option name as the description knows it (may be empty).
    std::string get_option_name() const;

    std::string get_canonical_option_prefix() const;
    std::string get_canonical_option_name() const;
    // Being const, this can change only m_message, the one mutable member; the stored template
    // stays whole for the next rebuild.
    void replace_token(const std::string& from, const std::string& to) const;

protected:
    int m_option_style;
    std::map<std::string, std::string> m_substitutions;
    std::map<std::string, std::pair<std::string, std::string>> m_substitution_defaults;
    std::string m_error_template;
    // Mutable because what() is const yet builds its text here. The pointer it returns needs
    // storage that outlives the call.
    mutable std::string m_message;
};

// Still an error_with_option_name, so the same handlers can call attach_context on it. For an
// unknown_option, attaching the name "size" and the token "--size" sets the token and style and
// drops the name.
class VANTLE_PROGRAM_OPTIONS_DECL error_with_no_option_name : public error_with_option_name {
public:
    error_with_no_option_name(const std::string& template_, const std::string& original_token = "");
    ~error_with_no_option_name() noexcept override;
    // The option name of these errors never comes from added context.
    void assign_option_name(const std::string&) override {}
};

class VANTLE_PROGRAM_OPTIONS_DECL unknown_option : public error_with_no_option_name {
public:
    explicit unknown_option(const std::string& original_token = "");
    ~unknown_option() noexcept override;
};

class VANTLE_PROGRAM_OPTIONS_DECL ambiguous_option : public error_with_no_option_name {
public:
    explicit ambiguous_option(const std::vector<std::string>& xalternatives);
    ~ambiguous_option() noexcept override;
    // The reference is into the exception object; copy the list to keep it beyond the handler.
    const std::vector<std::string>& alternatives() const noexcept { return m_alternatives; }
    void substitute_placeholders(const std::string& error_template) const override;

private:
    std::vector<std::string> m_alternatives;
};

class VANTLE_PROGRAM_OPTIONS_DECL invalid_syntax : public error_with_option_name {
public:
    // Stored as a 32-bit integer: any value is a kind, unknown ones have the
    // fallback template.
    enum kind_t : int {
        // The kinds count up from here, so missing_argument is 34 and invalid_config_line is 36.
        // Inserting one in the middle would shift the later numbers under callers already built;
        // add new kinds at the end.
        unabbreviated_not_valid = 30,
        long_adjacent_rejected,
        short_adjacent_rejected,
        empty_adjacent_value,
        missing_argument,
        unexpected_argument,
        invalid_config_line,
    };

    invalid_syntax(kind_t kind, const std::string& option_name = "", const std::string& original_token = "",
                   int option_style = 0);
    ~invalid_syntax() noexcept override;

    kind_t kind() const noexcept { return m_kind; }
    // Virtual because a configuration line and a command-line token are reported differently. A
    // call from this class's constructor would still reach this version, not the override.
    virtual std::string offending_tokens() const;
    // Static, so a constructor can fetch the template for its base class before the object exists.
    static std::string get_template(kind_t kind);

protected:
    kind_t m_kind;
};

// Adds no data or behaviour of its own to invalid_syntax; the separate type lets a handler tell a
// command-line mistake from one in a configuration file.
class VANTLE_PROGRAM_OPTIONS_DECL invalid_command_line_syntax : public invalid_syntax {
public:
    invalid_command_line_syntax(kind_t kind, const std::string& option_name = "",
                                const std::string& original_token = "", int option_style = 0);
    ~invalid_command_line_syntax() noexcept override;
};

class VANTLE_PROGRAM_OPTIONS_DECL invalid_config_file_syntax : public invalid_syntax {
public:
    // Takes the line first and the kind second, the reverse of the other syntax errors, and has no
    // parameter for an option name.
    invalid_config_file_syntax(const std::string& invalid_line, kind_t kind);
    ~invalid_config_file_syntax() noexcept override;
    std::string offending_tokens() const override;
};

class VANTLE_PROGRAM_OPTIONS_DECL multiple_occurrences : public error_with_option_name {
public:
    // Takes no arguments, since the code that detects this may not know the option; attach_context
    // can supply the name and token later.
    multiple_occurrences();
    ~multiple_occurrences() noexcept override;
};

class VANTLE_PROGRAM_OPTIONS_DECL multiple_values : public error_with_option_name {
public:
    multiple_values();
    ~multiple_values() noexcept override;
};

class VANTLE_PROGRAM_OPTIONS_DECL required_option : public error_with_option_name {
public:
    // The name is shown exactly as given.
    explicit required_option(const std::string& option_name);
    ~required_option() noexcept override;
};

class VANTLE_PROGRAM_OPTIONS_DECL validation_error : public error_with_option_name {
public:
    // Stored as a 32-bit integer: any value is a kind, unknown ones have the
    // fallback template.
    enum kind_t : int {
        // Numbered from 30 like invalid_syntax::kind_t, but with other meanings: 34 is bad_option
        // here and missing_argument there. Compare a kind only with the enumerators of its own
        // class.
        too_many_values = 30,
        no_value,
        bad_bool_value,
        bad_option_value,
        bad_option,
    };

    validation_error(kind_t kind, const std::string& option_name = "", const std::string& original_token = "",
                     int option_style = 0);
    ~validation_error() noexcept override;

    kind_t kind() const noexcept { return m_kind; }
    static std::string get_template(kind_t kind);

protected:
    kind_t m_kind;
};

class VANTLE_PROGRAM_OPTIONS_DECL invalid_option_value : public validation_error {
public:
    explicit invalid_option_value(const std::string& value);
    // The generic validate throws this with the text in its own character type, so wide options
    // need this form beside the narrow one.
    explicit invalid_option_value(const std::wstring& value);
    ~invalid_option_value() noexcept override;
};

class VANTLE_PROGRAM_OPTIONS_DECL invalid_bool_value : public validation_error {
public:
    explicit invalid_bool_value(const std::string& value);
    ~invalid_bool_value() noexcept override;
};

// A bad escape in a text cut by split_unix.
class VANTLE_PROGRAM_OPTIONS_DECL escaped_list_error : public std::runtime_error {
public:
    // Derives from std::runtime_error, so a handler for error or std::logic_error does not catch
    // it; code that splits text needs a handler of its own.
    explicit escaped_list_error(const std::string& what);
    ~escaped_list_error() noexcept override;
};

}  // namespace program_options
}  // namespace vantle

#endif
