// Wide parsed options, made from the narrow ones the parser produces.
#include <vantle/program_options/convert.hpp>
#include <vantle/program_options/parsers.hpp>

namespace vantle {
namespace program_options {

// Widens a finished narrow parse: values and source tokens go through from_utf8, so the narrow
// strings must hold UTF-8, while keys and positions are copied unchanged. The narrow result is
// also kept whole in utf8_options, and that copy is what the wide store overload reads.
basic_parsed_options<wchar_t>::basic_parsed_options(const basic_parsed_options<char>& po)
    : description(po.description), utf8_options(po), option_style(po.option_style) {
    options.reserve(po.options.size());
    for (const auto& narrow : po.options) {
        woption w;
        w.option_key = narrow.option_key;
        w.position = narrow.position;
        w.is_unregistered = narrow.is_unregistered;
        w.values.reserve(narrow.values.size());
        for (const auto& v : narrow.values)
            w.values.push_back(from_utf8(v));
        w.source_tokens.reserve(narrow.source_tokens.size());
        for (const auto& t : narrow.source_tokens)
            w.source_tokens.push_back(from_utf8(t));
        options.push_back(std::move(w));
    }
}

}  // namespace program_options
}  // namespace vantle
