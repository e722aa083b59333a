// Fuzzes split_unix: the input is cut with the default character sets and
// with sets taken from its first bytes. Only escaped_list_error may come
// out, and no token may be empty.
#include <vantle/program_options.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace po = vantle::program_options;

namespace {

void check(const std::vector<std::string>& tokens, std::size_t text_size) {
    std::size_t total = 0;
    for (const auto& t : tokens) {
        if (t.empty())
            std::abort();
        total += t.size();
    }
    // Escapes and quotes only ever drop characters.
    if (total > text_size)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        check(po::split_unix(text), text.size());
    } catch (const po::escaped_list_error& e) {
        (void)e.what();
    }
    if (size >= 3) {
        // Sets may overlap; the escape test comes first, then separators,
        // then quotes.
        const std::string sep(1, text[0]), quote(1, text[1]), escape(1, text[2]);
        const std::string rest = text.substr(3);
        try {
            check(po::split_unix(rest, sep, quote, escape), rest.size());
        } catch (const po::escaped_list_error& e) {
            (void)e.what();
        }
        try {
            std::wstring wide(rest.begin(), rest.end());
            const std::vector<std::wstring> w =
                po::split_unix(wide, std::wstring(1, wchar_t(data[0])), std::wstring(1, wchar_t(data[1])), L"");
            for (const auto& t : w)
                if (t.empty())
                    std::abort();
        } catch (const po::escaped_list_error& e) {
            (void)e.what();
        }
    }
    return 0;
}
