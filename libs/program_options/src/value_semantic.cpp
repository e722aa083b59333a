// The value semantics compiled into the library: the codecvt helpers, the
// untyped value, the boolean typed value and the boolean and text conversions.
#include <vantle/exception/wrapexcept.hpp>
#include <vantle/program_options/convert.hpp>
#include <vantle/program_options/value_semantic.hpp>

namespace vantle {
namespace program_options {

// Turns the tokens of one option into its stored value. The codecvt helpers bring the tokens to
// the character type of the semantic and pass them to xparse. The untyped value stores its text
// there directly, while the validate overloads convert to bool or text. These storing steps first
// refuse a value that is already filled, so an empty any is what marks a first occurrence.
std::string arg("arg");

value_semantic::~value_semantic() = default;

namespace {

// A token that cannot be converted is a bad value of the option being
// stored, so it reaches the caller as an option error with its name.
[[noreturn]] void unconvertible(const std::string& utf8_token) {
    std::wstring wide;
    try {
        wide = from_utf8(utf8_token);
    } catch (const std::exception&) {
        VANTLE_THROW_EXCEPTION(invalid_option_value(utf8_token));
    }
    VANTLE_THROW_EXCEPTION(invalid_option_value(wide));
}

}  // namespace

void value_semantic_codecvt_helper<char>::parse(vantle::any& value_store, const std::vector<std::string>& new_tokens,
                                                bool utf8) const {
    if (!utf8) {
        xparse(value_store, new_tokens);
        return;
    }
    std::vector<std::string> local;
    local.reserve(new_tokens.size());
    for (const auto& token : new_tokens) {
        try {
            local.push_back(to_local_8_bit(from_utf8(token)));
        } catch (const std::exception&) {
            unconvertible(token);
        }
    }
    xparse(value_store, local);
}

void value_semantic_codecvt_helper<wchar_t>::parse(vantle::any& value_store, const std::vector<std::string>& new_tokens,
                                                   bool utf8) const {
    std::vector<std::wstring> wide;
    wide.reserve(new_tokens.size());
    for (const auto& token : new_tokens) {
        try {
            wide.push_back(utf8 ? from_utf8(token) : from_local_8_bit(token));
        } catch (const std::exception&) {
            VANTLE_THROW_EXCEPTION(invalid_option_value(token));
        }
    }
    xparse(value_store, wide);
}

untyped_value::~untyped_value() = default;

std::string untyped_value::name() const {
    return arg;
}

void untyped_value::xparse(vantle::any& value_store, const std::vector<std::string>& new_tokens) const {
    if (!value_store.empty())
        VANTLE_THROW_EXCEPTION(multiple_occurrences());
    if (new_tokens.size() > 1)
        VANTLE_THROW_EXCEPTION(multiple_values());
    // No token stores an empty string rather than an empty any, so the option counts as present
    // and a repeat is still caught.
    value_store = new_tokens.empty() ? std::string() : new_tokens.front();
}

typed_value_base::~typed_value_base() = default;

template class typed_value<bool, char>;

typed_value<bool>* bool_switch() {
    return bool_switch(nullptr);
}

typed_value<bool>* bool_switch(bool* v) {
    typed_value<bool>* r = new typed_value<bool>(v);
    // The default stands for an absent switch. A present one brings no text, which bool_word reads
    // as true.
    r->default_value(false);
    r->zero_tokens();
    return r;
}

namespace validators {

void check_first_occurrence(const vantle::any& value) {
    if (!value.empty())
        VANTLE_THROW_EXCEPTION(multiple_occurrences());
}

}  // namespace validators

namespace {

// Shifts only A to Z and ignores the locale, so other characters pass unchanged: 'Y' is 89 - 65 +
// 97 = 121, 'y'.
template <class charT>
std::basic_string<charT> fold_ascii(std::basic_string<charT> s) {
    for (auto& c : s)
        if (c >= charT('A') && c <= charT('Z'))
            c = static_cast<charT>(c - charT('A') + charT('a'));
    return s;
}

template <class charT>
bool word_is(const std::basic_string<charT>& s, const char* word) {
    std::size_t i = 0;
    for (; word[i]; ++i)
        if (i >= s.size() || s[i] != charT(word[i]))
            return false;
    // The word has ended, so the string must end too: "one" against "on" stops at 2 with size 3
    // and fails.
    return i == s.size();
}

// 0 false, 1 true, -1 not a boolean word.
template <class charT>
int bool_word(const std::basic_string<charT>& s) {
    if (s.empty() || word_is(s, "on") || word_is(s, "yes") || word_is(s, "1") || word_is(s, "true"))
        return 1;
    if (word_is(s, "off") || word_is(s, "no") || word_is(s, "0") || word_is(s, "false"))
        return 0;
    return -1;
}

}  // namespace

// The bool pointer is not read; its type selects the overload.
void validate(vantle::any& v, const std::vector<std::string>& xs, bool*, int) {
    validators::check_first_occurrence(v);
    const std::string s = fold_ascii(validators::single_token(xs, true));
    // Lookup and error both use the folded text: "YES" is true, and "Maybe" is reported as
    // "maybe".
    const int b = bool_word(s);
    if (b < 0)
        VANTLE_THROW_EXCEPTION(invalid_bool_value(s));
    v = vantle::any(b == 1);
}

void validate(vantle::any& v, const std::vector<std::wstring>& xs, bool*, int) {
    validators::check_first_occurrence(v);
    const std::wstring s = fold_ascii(validators::single_token(xs, true));
    const int b = bool_word(s);
    if (b < 0) {
        std::string narrow;
        // The error carries narrow text. If the word cannot be converted, a placeholder keeps the
        // report about a bad boolean instead of letting the conversion error escape.
        try {
            narrow = to_local_8_bit(s);
        } catch (const std::exception&) {
            narrow = "<unrepresentable unicode string>";
        }
        VANTLE_THROW_EXCEPTION(invalid_bool_value(narrow));
    }
    v = vantle::any(b == 1);
}

void validate(vantle::any& v, const std::vector<std::string>& xs, std::string*, int) {
    validators::check_first_occurrence(v);
    v = vantle::any(validators::single_token(xs));
}

void validate(vantle::any& v, const std::vector<std::wstring>& xs, std::wstring*, int) {
    validators::check_first_occurrence(v);
    v = vantle::any(validators::single_token(xs));
}

}  // namespace program_options
}  // namespace vantle
