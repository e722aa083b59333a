// Typed option values keyed by option name: store fills them from parsed
// options, notify checks required options and hands values to the program.
#ifndef VANTLE_PROGRAM_OPTIONS_VARIABLES_MAP_HPP
#define VANTLE_PROGRAM_OPTIONS_VARIABLES_MAP_HPP

#include <vantle/any.hpp>
#include <vantle/program_options/config.hpp>
#include <vantle/program_options/parsers.hpp>
#include <vantle/program_options/value_semantic.hpp>

#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace vantle {
namespace program_options {

class variables_map;

namespace detail {

// Raises error naming the requested type, and the held one when there is
// a value (held null for an empty value).
[[noreturn]] VANTLE_PROGRAM_OPTIONS_DECL void throw_bad_value_type(const std::type_info& requested,
                                                                   const std::type_info* held);

}  // namespace detail

// Later sources do not override an ordinary option an earlier one gave.
VANTLE_PROGRAM_OPTIONS_DECL void store(const basic_parsed_options<char>& options, variables_map& m, bool utf8 = false);
VANTLE_PROGRAM_OPTIONS_DECL void store(const basic_parsed_options<wchar_t>& options, variables_map& m);

VANTLE_PROGRAM_OPTIONS_DECL void notify(variables_map& m);

class VANTLE_PROGRAM_OPTIONS_DECL variable_value {
public:
    variable_value() : m_defaulted(false) {}
    variable_value(const vantle::any& xv, bool xdefaulted) : v(xv), m_defaulted(xdefaulted) {}
    variable_value(vantle::any&& xv, bool xdefaulted) : v(std::move(xv)), m_defaulted(xdefaulted) {}

    // Raises error, naming the type asked for, when the value is empty or
    // of another type.
    template <class T>
    const T& as() const {
        if (const T* p = vantle::any_cast<T>(&v))
            return *p;
        detail::throw_bad_value_type(typeid(T), v.empty() ? nullptr : &v.type());
    }
    template <class T>
    T& as() {
        if (T* p = vantle::any_cast<T>(&v))
            return *p;
        detail::throw_bad_value_type(typeid(T), v.empty() ? nullptr : &v.type());
    }

    bool empty() const { return v.empty(); }
    // The value came from the option's default, not from a source.
    bool defaulted() const { return m_defaulted; }
    const vantle::any& value() const { return v; }
    vantle::any& value() { return v; }

private:
    vantle::any v;
    bool m_defaulted;
    // An earlier store fixed this entry; later stores skip its key. Kept
    // here rather than in a set of names beside the map, which cost an
    // allocation per stored key.
    bool m_final = false;
    std::shared_ptr<const value_semantic> m_value_semantic;

    friend VANTLE_PROGRAM_OPTIONS_DECL void store(const basic_parsed_options<char>& options, variables_map& m,
                                                  bool utf8);
    friend class variables_map;
};

class VANTLE_PROGRAM_OPTIONS_DECL abstract_variables_map {
public:
    abstract_variables_map();
    explicit abstract_variables_map(const abstract_variables_map* next);
    virtual ~abstract_variables_map();

    // A value given in a parent map beats a default in this one.
    const variable_value& operator[](const std::string& name) const;

    void next(abstract_variables_map* next);

    virtual const variable_value& get(const std::string& name) const = 0;

private:
    const abstract_variables_map* m_next;
};

class VANTLE_PROGRAM_OPTIONS_DECL variables_map : public abstract_variables_map,
                                                  public std::map<std::string, variable_value> {
public:
    variables_map();
    explicit variables_map(const abstract_variables_map* next);
    ~variables_map() override;

    // The chained lookup, chosen over the map's own operator[].
    const variable_value& operator[](const std::string& name) const { return abstract_variables_map::operator[](name); }

    void clear();
    void notify();

    // The entry for name, or a shared empty value.
    const variable_value& get(const std::string& name) const override;

private:
    // Key to the name shown when the required option is missing.
    std::map<std::string, std::string> required_names;

    friend VANTLE_PROGRAM_OPTIONS_DECL void store(const basic_parsed_options<char>& options, variables_map& xm,
                                                  bool utf8);
};

}  // namespace program_options
}  // namespace vantle

#endif
