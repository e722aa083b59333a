// The escaping the DOT and GraphML writers share across graph types.
#include <vantle/exception/wrapexcept.hpp>
#include <vantle/graph/write.hpp>

#include <stdexcept>

namespace vantle {
namespace detail {
namespace graph {

void write_dot_string(std::ostream& out, std::string_view text) {
    // The reader takes a backslash and the byte after it as a pair, so the
    // text is walked in the same pairs. A backslash before a quote or a
    // newline, or the last one, cannot be carried alone: it is doubled.
    std::string s;
    s.reserve(text.size() + 2);
    s += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            s += "\\\"";
        } else if (c == '\\') {
            const char next = i + 1 < text.size() ? text[i + 1] : '"';
            if (next == '"' || next == '\n') {
                s += "\\\\";
            } else {
                s += c;
                s += next;
                ++i;
            }
        } else {
            s += c;
        }
    }
    s += '"';
    out.write(s.data(), static_cast<std::streamsize>(s.size()));
}

void write_xml_text(std::ostream& out, std::string_view text) {
    std::size_t run = 0;
    auto flush = [&](std::size_t i, const char* replacement) {
        out.write(text.data() + run, static_cast<std::streamsize>(i - run));
        out << replacement;
        run = i + 1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '&':
                flush(i, "&amp;");
                break;
            case '<':
                flush(i, "&lt;");
                break;
            case '>':
                flush(i, "&gt;");
                break;
            case '"':
                flush(i, "&quot;");
                break;
            case '\t':
                flush(i, "&#9;");
                break;
            case '\n':
                flush(i, "&#10;");
                break;
            case '\r':
                flush(i, "&#13;");
                break;
            case ' ':
                // Only a single space between other characters survives
                // trimming and folding as it is.
                if (i == 0 || i + 1 == text.size() || text[i - 1] == ' ' || text[i + 1] == ' ')
                    flush(i, "&#32;");
                break;
            default:
                if (c < 0x20)
                    VANTLE_THROW_EXCEPTION(std::invalid_argument("write_graphml: a control character XML cannot hold"));
                break;
        }
    }
    out.write(text.data() + run, static_cast<std::streamsize>(text.size() - run));
}

}  // namespace graph
}  // namespace detail
}  // namespace vantle
