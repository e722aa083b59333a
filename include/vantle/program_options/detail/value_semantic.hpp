// Definitions of the typed_value template and the generic conversions.
#ifndef VANTLE_PROGRAM_OPTIONS_DETAIL_VALUE_SEMANTIC_HPP
#define VANTLE_PROGRAM_OPTIONS_DETAIL_VALUE_SEMANTIC_HPP

#include <vantle/exception/wrapexcept.hpp>
#include <vantle/program_options/value_semantic.hpp>

#include <charconv>
#include <iterator>
#include <locale>
#include <sstream>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

namespace vantle {
namespace program_options {

namespace detail {

// Text form of a default or implicit value, for help output.
template <class T>
std::string to_text(const T& v) {
    // The stream starts with the global locale and default precision, so a double 0.1234567
    // becomes "0.123457". T needs an operator<<; the overloads of default_value and implicit_value
    // that take the text themselves avoid both points.
    std::ostringstream os;
    os << v;
    return os.str();
}

// Picks the types for which from_text refuses a leading '-'. One-byte and character types are left
// out because extraction reads them as a character, and for those '-' is an ordinary value. bool
// is left out as well.
template <class T>
struct is_unsigned_number
    : std::integral_constant<bool, std::is_integral<T>::value && std::is_unsigned<T>::value &&
                                       !std::is_same<T, bool>::value && (sizeof(T) > 1) &&
                                       !std::is_same<T, wchar_t>::value && !std::is_same<T, char16_t>::value &&
                                       !std::is_same<T, char32_t>::value> {};

// Types that std::from_chars can read with the same result as a stream. The char types are
// excluded because extraction takes one character: "7" gives the character '7', while from_chars
// would give the number 7.
template <class T>
struct is_plain_integer
    : std::integral_constant<bool, std::is_integral<T>::value && !std::is_same<T, bool>::value &&
                                       !std::is_same<T, char>::value && !std::is_same<T, signed char>::value &&
                                       !std::is_same<T, unsigned char>::value && !std::is_same<T, wchar_t>::value &&
                                       !std::is_same<T, char16_t>::value && !std::is_same<T, char32_t>::value> {};

// Reads the whole text into out by stream extraction.
template <class T, class charT>
bool extract(const std::basic_string<charT>& s, T& out) {
    // A new stream takes the global locale, so digit grouping follows whatever the program has set
    // there.
    std::basic_istringstream<charT> is(s);
    // Without this, " 5" would lose its blank and pass; now a leading space makes the extraction
    // fail.
    is.unsetf(std::ios_base::skipws);
    is >> out;
    // Must come before the peek below: peek also returns eof on a failed stream, so an unreadable
    // text would otherwise count as fully read.
    if (is.fail() || is.bad())
        return false;
    // The value counts only if nothing follows it: "12" ends at eof and passes, "12x" leaves the x
    // and is refused.
    return is.peek() == std::char_traits<charT>::eof();
}

// Integers in the classic locale read as extraction reads them ("+5", no
// spaces, no grouping), without building a stream.
template <class T>
bool extract_integer(const std::string& s, T& out, std::true_type) {
    // from_chars knows nothing of locales. A global locale with digit grouping may accept "1,000",
    // so any locale but the classic one goes through the stream.
    if (std::locale() != std::locale::classic())
        return extract(s, out);
    const char* first = s.data();
    const char* last = first + s.size();
    // from_chars does not accept a plus sign, so "+5" is read from the 5. In "+-5" the plus stays
    // and makes the parse fail; skipping it would yield -5. A lone "+" stays too and is refused.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+')
        ++first;
    // An empty text or one out of range sets ec, for example "40000" into a 16-bit short. Trailing
    // characters leave ptr short of last, so "12x" is refused as well.
    const std::from_chars_result r = std::from_chars(first, last, out);
    return r.ec == std::errc() && r.ptr == last;
}

// Chosen for wide text and for types that are not plain integers. Because the choice is made by
// tag type, the from_chars body is never instantiated for a T it cannot take.
template <class T, class charT>
bool extract_integer(const std::basic_string<charT>& s, T& out, std::false_type) {
    return extract(s, out);
}

template <class T, class charT>
bool from_text(const std::basic_string<charT>& s, T& out) {
    // Extraction into an unsigned type wraps a leading minus sign around to
    // a huge value; refuse it.
    if (is_unsigned_number<T>::value && !s.empty() && s[0] == charT('-'))
        return false;
    // The tag is true_type only for a plain integer in narrow text; since from_chars reads char
    // alone, wide integers take the stream.
    return extract_integer(s, out, std::integral_constant < bool,
                           is_plain_integer<T>::value&& std::is_same<charT, char>::value > ());
}

}  // namespace detail

namespace validators {

// Returns a reference into tokens, or to a shared empty string when there are none and allow_empty
// is set. The caller must keep tokens alive while it uses the result.
template <class charT>
const std::basic_string<charT>& single_token(const std::vector<std::basic_string<charT>>& tokens, bool allow_empty) {
    static const std::basic_string<charT> empty;
    if (tokens.size() > 1)
        VANTLE_THROW_EXCEPTION(validation_error(validation_error::too_many_values));
    if (tokens.size() == 1)
        return tokens.front();
    if (!allow_empty)
        VANTLE_THROW_EXCEPTION(validation_error(validation_error::no_value));
    return empty;
}

}  // namespace validators

// Callers pass 0, an int, as the last argument. This overload needs a conversion to long, so one
// that ends in int, such as the vector form below, is preferred. T must be default constructible.
template <class T, class charT>
void validate(vantle::any& v, const std::vector<std::basic_string<charT>>& xs, T*, long) {
    validators::check_first_occurrence(v);
    const std::basic_string<charT>& s = validators::single_token(xs);
    T value{};
    if (!detail::from_text(s, value))
        VANTLE_THROW_EXCEPTION(invalid_option_value(s));
    // Reached only after the whole text has converted, so a bad value throws before v is assigned.
    v = vantle::any(std::move(value));
}

// Appends to the vector already in v or creates one there. With {1, 2} stored and the tokens "3"
// and "x" for ints, the x throws and {1, 2} remains. An empty token list still leaves a vector in
// v, possibly an empty one.
template <class T, class charT>
void validate(vantle::any& v, const std::vector<std::basic_string<charT>>& xs, std::vector<T>*, int) {
    // Each token is converted before anything is stored, so a bad token
    // leaves the stored values untouched; they grow in place, never copied,
    // so many sources or positions for one option stay linear.
    std::vector<T>* values = v.empty() ? nullptr : &vantle::any_cast<std::vector<T>&>(v);
    // The common case of one token hands xs straight on and saves the token copy and the temporary
    // vector of the loop below.
    if (xs.size() == 1) {
        vantle::any one;
        validate(one, xs, static_cast<T*>(nullptr), 0);
        T& converted = vantle::any_cast<T&>(one);
        if (values)
            values->push_back(std::move(converted));
        else
            v = vantle::any(std::vector<T>(1, std::move(converted)));
        return;
    }
    std::vector<T> converted;
    converted.reserve(xs.size());
    // The element validate expects a list of tokens, so each token is passed as a list of one; the
    // list is reused between rounds.
    std::vector<std::basic_string<charT>> single(1);
    for (const auto& token : xs) {
        vantle::any one;
        single.front() = token;
        // A new empty any goes in each time, so an earlier element is never taken for a previous
        // occurrence. The call goes through overload resolution for T, so a validate written for
        // the element type applies here too.
        validate(one, single, static_cast<T*>(nullptr), 0);
        converted.push_back(std::move(vantle::any_cast<T&>(one)));
    }
    if (!values)
        v = vantle::any(std::move(converted));
    else if (values->empty())
        *values = std::move(converted);
    else
        values->insert(values->end(), std::make_move_iterator(converted.begin()),
                       std::make_move_iterator(converted.end()));
}

// store_to may be null, in which case deliver skips the assignment. The pointer is not owned, and
// its target must still exist when deliver runs.
template <class T, class charT>
typed_value<T, charT>::typed_value(T* store_to)
    : m_store_to(store_to), m_composing(false), m_multitoken(false), m_zero_tokens(false), m_required(false) {}

template <class T, class charT>
typed_value<T, charT>* typed_value<T, charT>::default_value(const T& v) {
    m_default_value = vantle::any(v);
    m_default_value_as_text = detail::to_text(v);
    return this;
}

// For a T without operator<<, or where the printed form should differ from the value. An empty
// text keeps the default in force but hides it from name().
template <class T, class charT>
typed_value<T, charT>* typed_value<T, charT>::default_value(const T& v, const std::string& textual) {
    m_default_value = vantle::any(v);
    m_default_value_as_text = textual;
    return this;
}

// Setting an implicit value also lowers min_tokens to 0, so the option may then stand without a
// value.
template <class T, class charT>
typed_value<T, charT>* typed_value<T, charT>::implicit_value(const T& v) {
    m_implicit_value = vantle::any(v);
    m_implicit_value_as_text = detail::to_text(v);
    return this;
}

template <class T, class charT>
typed_value<T, charT>* typed_value<T, charT>::implicit_value(const T& v, const std::string& textual) {
    m_implicit_value = vantle::any(v);
    m_implicit_value_as_text = textual;
    return this;
}

template <class T, class charT>
typed_value<T, charT>* typed_value<T, charT>::value_name(const std::string& name) {
    m_value_name = name;
    return this;
}

template <class T, class charT>
typed_value<T, charT>* typed_value<T, charT>::notifier(std::function<void(const T&)> f) {
    m_notifier = std::move(f);
    return this;
}

template <class T, class charT>
typed_value<T, charT>* typed_value<T, charT>::composing() {
    m_composing = true;
    return this;
}

template <class T, class charT>
typed_value<T, charT>* typed_value<T, charT>::multitoken() {
    m_multitoken = true;
    return this;
}

template <class T, class charT>
typed_value<T, charT>* typed_value<T, charT>::zero_tokens() {
    m_zero_tokens = true;
    return this;
}

template <class T, class charT>
typed_value<T, charT>* typed_value<T, charT>::required() {
    m_required = true;
    return this;
}

// Builds the help text. With the value name n, implicit text 5 and default text 10 the result is
// "[=n(=5)] (=10)"; with only the default it is "n (=10)", and with neither "n".
template <class T, class charT>
std::string typed_value<T, charT>::name() const {
    const std::string& var = m_value_name.empty() ? arg : m_value_name;
    if (!m_implicit_value.empty() && !m_implicit_value_as_text.empty()) {
        std::string msg = "[=" + var + "(=" + m_implicit_value_as_text + ")]";
        if (!m_default_value.empty() && !m_default_value_as_text.empty())
            msg += " (=" + m_default_value_as_text + ")";
        return msg;
    }
    if (!m_default_value.empty() && !m_default_value_as_text.empty())
        return var + " (=" + m_default_value_as_text + ")";
    return var;
}

template <class T, class charT>
unsigned typed_value<T, charT>::min_tokens() const {
    return (m_zero_tokens || !m_implicit_value.empty()) ? 0u : 1u;
}

// multitoken is tested first and so wins over zero_tokens; its limit is the largest 32-bit
// unsigned value. An implicit value does not change the maximum, so such an option takes 0 or 1
// token.
template <class T, class charT>
unsigned typed_value<T, charT>::max_tokens() const {
    if (m_multitoken)
        return 4294967295u;
    return m_zero_tokens ? 0u : 1u;
}

template <class T, class charT>
bool typed_value<T, charT>::composes() const {
    return m_composing;
}

template <class T, class charT>
bool typed_value<T, charT>::must_appear() const {
    return m_required;
}

// Returns false and leaves value_store alone when no default was set, so the caller can tell the
// two cases apart.
template <class T, class charT>
bool typed_value<T, charT>::fill_default(vantle::any& value_store) const {
    if (m_default_value.empty())
        return false;
    value_store = m_default_value;
    return true;
}

// value_store must hold a T. The variable is assigned before the notifier runs, so a notifier that
// reads it sees the new value.
template <class T, class charT>
void typed_value<T, charT>::deliver(const vantle::any& value_store) const {
    const T& value = vantle::any_cast<const T&>(value_store);
    if (m_store_to)
        *m_store_to = value;
    if (m_notifier)
        m_notifier(value);
}

// The implicit value replaces whatever value_store holds, while validate may add to it, as the
// vector form does. The null T* carries no data and only selects the overload.
template <class T, class charT>
void typed_value<T, charT>::xparse(vantle::any& value_store,
                                   const std::vector<std::basic_string<charT>>& new_tokens) const {
    if (new_tokens.empty() && !m_implicit_value.empty())
        value_store = m_implicit_value;
    else
        validate(value_store, new_tokens, static_cast<T*>(nullptr), 0);
}

template <class T, class charT>
const std::type_info& typed_value<T, charT>::value_type_info() const {
    return typeid(T);
}

// Returns a bare new object so the setters can be chained on it; the option_description it is
// given to takes ownership.
template <class T>
typed_value<T>* value(T* v) {
    return new typed_value<T>(v);
}

template <class T>
typed_value<T, wchar_t>* wvalue(T* v) {
    return new typed_value<T, wchar_t>(v);
}

// The boolean instance lives in the library.
extern template class VANTLE_PROGRAM_OPTIONS_DECL typed_value<bool, char>;

}  // namespace program_options
}  // namespace vantle

#endif
