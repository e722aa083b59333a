// How an option's tokens become a value: the value_semantic interface, the
// untyped and typed implementations, and the validate conversions.
#ifndef VANTLE_PROGRAM_OPTIONS_VALUE_SEMANTIC_HPP
#define VANTLE_PROGRAM_OPTIONS_VALUE_SEMANTIC_HPP

#include <vantle/any.hpp>
#include <vantle/program_options/config.hpp>
#include <vantle/program_options/errors.hpp>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace vantle {
namespace program_options {

// The value name shown in help when an option names none.
VANTLE_PROGRAM_OPTIONS_DECL extern std::string arg;

// The contract between an option and its value. All operations are const and the value lives in an
// any supplied by the caller, so a semantic holds only the declaration and can be shared by copies
// of an option_description. Tokens arrive as narrow strings whatever the program's character type;
// the codecvt helpers below adapt them and pass them to xparse, which implementations supply.
class VANTLE_PROGRAM_OPTIONS_DECL value_semantic {
public:
    virtual std::string name() const = 0;
    // Forms a range with max_tokens: untyped_value returns 0 and 0 for a switch, or 1 and 1 for an
    // option that takes exactly one token.
    virtual unsigned min_tokens() const = 0;
    // 4294967295 means unlimited.
    virtual unsigned max_tokens() const = 0;
    virtual bool composes() const = 0;
    virtual bool must_appear() const = 0;
    virtual void parse(vantle::any& value_store, const std::vector<std::string>& new_tokens, bool utf8) const = 0;
    // The result tells whether a default was stored; untyped_value has none, so it returns false
    // and leaves the store alone.
    virtual bool fill_default(vantle::any& value_store) const = 0;
    virtual void deliver(const vantle::any& value_store) const = 0;
    // Virtual because option_description holds semantics as pointers to this base and destroys
    // them through it.
    virtual ~value_semantic();
};

// Defined only for char and wchar_t, so a typed_value with another character type does not
// compile.
template <class charT>
class value_semantic_codecvt_helper;

template <>
class VANTLE_PROGRAM_OPTIONS_DECL value_semantic_codecvt_helper<char> : public value_semantic {
public:
    // Deals with the utf8 flag here, so that xparse implementations never see it.
    void parse(vantle::any& value_store, const std::vector<std::string>& new_tokens, bool utf8) const override;

protected:
    virtual void xparse(vantle::any& value_store, const std::vector<std::string>& new_tokens) const = 0;
};

template <>
class VANTLE_PROGRAM_OPTIONS_DECL value_semantic_codecvt_helper<wchar_t> : public value_semantic {
public:
    // The tokens are still narrow at this point and must be widened before xparse; utf8 tells how
    // they are encoded.
    void parse(vantle::any& value_store, const std::vector<std::string>& new_tokens, bool utf8) const override;

protected:
    virtual void xparse(vantle::any& value_store, const std::vector<std::wstring>& new_tokens) const = 0;
};

// Stores the token as text; the semantic of switches declared without one.
class VANTLE_PROGRAM_OPTIONS_DECL untyped_value : public value_semantic_codecvt_helper<char> {
public:
    // Minimum and maximum both follow this flag, so they are equal: no token when true, exactly
    // one when false.
    explicit untyped_value(bool zero_tokens = false) : m_zero_tokens(zero_tokens) {}
    ~untyped_value() override;

    std::string name() const override;
    unsigned min_tokens() const override { return m_zero_tokens ? 0u : 1u; }
    unsigned max_tokens() const override { return m_zero_tokens ? 0u : 1u; }
    bool composes() const override { return false; }
    bool must_appear() const override { return false; }
    bool fill_default(vantle::any&) const override { return false; }
    void deliver(const vantle::any&) const override {}

    void xparse(vantle::any& value_store, const std::vector<std::string>& new_tokens) const override;

private:
    bool m_zero_tokens;
};

// Lets code ask for the value type without knowing T. It is not related to value_semantic, so
// reaching it from a value_semantic pointer takes a dynamic_cast.
class VANTLE_PROGRAM_OPTIONS_DECL typed_value_base {
public:
    virtual const std::type_info& value_type_info() const = 0;
    virtual ~typed_value_base();
};

template <class T, class charT = char>
class typed_value : public value_semantic_codecvt_helper<charT>, public typed_value_base {
public:
    // The pointer is not owned, and value() and wvalue() let it default to null. A variable passed
    // here must outlive the semantic's use of it.
    explicit typed_value(T* store_to);

    // Setters return this object so declarations chain.
    typed_value* default_value(const T& v);
    typed_value* default_value(const T& v, const std::string& textual);
    typed_value* implicit_value(const T& v);
    typed_value* implicit_value(const T& v, const std::string& textual);
    typed_value* value_name(const std::string& name);
    typed_value* notifier(std::function<void(const T&)> f);
    typed_value* composing();
    typed_value* multitoken();
    typed_value* zero_tokens();
    typed_value* required();

    std::string name() const override;
    unsigned min_tokens() const override;
    unsigned max_tokens() const override;
    bool composes() const override;
    bool must_appear() const override;
    bool fill_default(vantle::any& value_store) const override;
    void deliver(const vantle::any& value_store) const override;
    void xparse(vantle::any& value_store, const std::vector<std::basic_string<charT>>& new_tokens) const override;

    const std::type_info& value_type_info() const override;

private:
    T* m_store_to;
    std::string m_value_name;
    // An any can be empty, so having no default stays distinct from a default such as 0 or false.
    vantle::any m_default_value;
    std::string m_default_value_as_text;
    vantle::any m_implicit_value;
    std::string m_implicit_value_as_text;
    // These have no initializers here, so any constructor must set all four; otherwise the getters
    // would read indeterminate values.
    bool m_composing, m_multitoken, m_zero_tokens, m_required;
    std::function<void(const T&)> m_notifier;
};

// T is deduced from a pointer argument, but value() without one needs it spelled out, as in
// value<int>(). An option_description adopts the semantic it is given, so hand each returned
// pointer to one description only.
template <class T>
typed_value<T>* value(T* v = nullptr);

template <class T>
typed_value<T, wchar_t>* wvalue(T* v = nullptr);

// A switch: no token, default false.
VANTLE_PROGRAM_OPTIONS_DECL typed_value<bool>* bool_switch();
VANTLE_PROGRAM_OPTIONS_DECL typed_value<bool>* bool_switch(bool* v);

namespace validators {

// Gets a const value and returns nothing, so it can only object by throwing. Call it before
// storing, while the any still shows whether an earlier occurrence filled it.
VANTLE_PROGRAM_OPTIONS_DECL void check_first_occurrence(const vantle::any& value);

// The one token of a single-value option; no token gives an empty text only
// when allow_empty is set.
template <class charT>
const std::basic_string<charT>& single_token(const std::vector<std::basic_string<charT>>& tokens,
                                             bool allow_empty = false);

}  // namespace validators

// Conversion by stream extraction; the whole token must be read.
template <class T, class charT>
void validate(vantle::any& v, const std::vector<std::basic_string<charT>>& xs, T*, long);

// The pointer only carries the target type, and the last parameter ranks the overloads. A call
// ending in the int 0 matches this one exactly, while the generic template needs a conversion to
// long and loses. An overload for another type should end in int as well to be preferred.
VANTLE_PROGRAM_OPTIONS_DECL void validate(vantle::any& v, const std::vector<std::string>& xs, bool*, int);
VANTLE_PROGRAM_OPTIONS_DECL void validate(vantle::any& v, const std::vector<std::wstring>& xs, bool*, int);
// Needed because stream extraction stops at white space: for "two words" the generic version would
// read "two" and leave the rest of the token unread.
VANTLE_PROGRAM_OPTIONS_DECL void validate(vantle::any& v, const std::vector<std::string>& xs, std::string*, int);
// Text targets pair with tokens of their own character type; no overload here mixes narrow tokens
// with a wide string.
VANTLE_PROGRAM_OPTIONS_DECL void validate(vantle::any& v, const std::vector<std::wstring>& xs, std::wstring*, int);

// Each token becomes one more element.
template <class T, class charT>
void validate(vantle::any& v, const std::vector<std::basic_string<charT>>& xs, std::vector<T>*, int);

}  // namespace program_options
}  // namespace vantle

#include <vantle/program_options/detail/value_semantic.hpp>

#endif
