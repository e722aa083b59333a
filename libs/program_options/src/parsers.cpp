// Wide parsed options made from the narrow ones, options from the process
// environment, and split_unix, which cuts one text into argument tokens.
#include <vantle/exception/wrapexcept.hpp>
#include <vantle/program_options/convert.hpp>
#include <vantle/program_options/errors.hpp>
#include <vantle/program_options/parsers.hpp>

#include <unistd.h>

#include <cstring>

namespace vantle {
namespace program_options {

basic_parsed_options<wchar_t>::basic_parsed_options(const basic_parsed_options<char>& po)
    : description(po.description), utf8_options(po), option_style(po.option_style) {
    options.reserve(po.options.size());
    for (const auto& narrow : po.options) {
        woption w;
        w.option_key = narrow.option_key;
        w.position = narrow.position;
        w.is_unregistered = narrow.is_unregistered;
        try {
            w.values.reserve(narrow.values.size());
            for (const auto& v : narrow.values)
                w.values.push_back(from_utf8(v));
            w.source_tokens.reserve(narrow.source_tokens.size());
            for (const auto& t : narrow.source_tokens)
                w.source_tokens.push_back(from_utf8(t));
        } catch (const std::exception&) {
            // Short options are cut by octets, so a token such as "-\u00e9"
            // leaves pieces of one character in the name and the value.
            // The whole token as typed names it.
            invalid_option_value e(std::string("<unrepresentable unicode string>"));
            e.attach_context("", narrow.source_tokens.empty() ? narrow.option_key : narrow.source_tokens.front(),
                             po.option_style);
            VANTLE_THROW_EXCEPTION(e);
        }
        options.push_back(std::move(w));
    }
}

namespace {

// The option name of a variable under a prefix, or nothing.
class prefix_name_mapper {
public:
    explicit prefix_name_mapper(const std::string& prefix) : m_prefix(prefix) {}
    std::string operator()(const std::string& name) const {
        std::string result;
        if (name.compare(0, m_prefix.size(), m_prefix) != 0)
            return result;
        result.assign(name, m_prefix.size(), std::string::npos);
        for (char& c : result)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return result;
    }

private:
    std::string m_prefix;
};

}  // namespace

parsed_options parse_environment(const options_description& desc,
                                 const std::function<std::string(std::string)>& name_mapper) {
    parsed_options result(&desc, 0);
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* text = *entry;
        const char* eq = std::strchr(text, '=');
        // Without '=' the entry holds no value; taking it whole as one
        // would invent an option.
        if (!eq)
            continue;
        std::string key = name_mapper(std::string(text, static_cast<std::size_t>(eq - text)));
        if (key.empty())
            continue;
        option opt;
        opt.option_key = std::move(key);
        opt.values.emplace_back(eq + 1);
        result.options.push_back(std::move(opt));
    }
    return result;
}

parsed_options parse_environment(const options_description& desc, const std::string& prefix) {
    return parse_environment(desc, prefix_name_mapper(prefix));
}

parsed_options parse_environment(const options_description& desc, const char* prefix) {
    return parse_environment(desc, std::string(prefix ? prefix : ""));
}

namespace {

template <class charT>
std::vector<std::basic_string<charT>> split(const std::basic_string<charT>& text,
                                            const std::basic_string<charT>& separator,
                                            const std::basic_string<charT>& quote,
                                            const std::basic_string<charT>& escape) {
    using string = std::basic_string<charT>;
    const auto one_of = [](const string& set, charT c) { return set.find(c) != string::npos; };
    std::vector<string> result;
    string token;
    bool in_quote = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const charT c = text[i];
        if (one_of(escape, c)) {
            if (++i == text.size())
                VANTLE_THROW_EXCEPTION(escaped_list_error("cannot end with escape"));
            const charT n = text[i];
            if (n == charT('n'))
                token += charT('\n');
            else if (one_of(quote, n) || one_of(separator, n) || one_of(escape, n))
                token += n;
            else
                VANTLE_THROW_EXCEPTION(escaped_list_error("unknown escape sequence"));
        } else if (one_of(separator, c) && !in_quote) {
            if (!token.empty())
                result.push_back(std::move(token));
            token.clear();
        } else if (one_of(quote, c)) {
            in_quote = !in_quote;
        } else {
            token += c;
        }
    }
    if (!token.empty())
        result.push_back(std::move(token));
    return result;
}

}  // namespace

std::vector<std::string> split_unix(const std::string& cmdline, const std::string& separator, const std::string& quote,
                                    const std::string& escape) {
    return split(cmdline, separator, quote, escape);
}

std::vector<std::wstring> split_unix(const std::wstring& cmdline, const std::wstring& separator,
                                     const std::wstring& quote, const std::wstring& escape) {
    return split(cmdline, separator, quote, escape);
}

}  // namespace program_options
}  // namespace vantle
