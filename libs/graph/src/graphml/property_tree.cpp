// The flat document tree and the small, lax XML reader that fills it: one
// pass over the text with an explicit stack of open elements.
#include "property_tree.hpp"

#include <vantle/exception/wrapexcept.hpp>
#include <vantle/graph/property_tree_error.hpp>

#include <cstring>
#include <stdexcept>

namespace vantle {
namespace property_tree {
namespace detail {

namespace {
// Holds an XML document as one vector of nodes linked by child and sibling indexes, with names
// replaced by ids and values kept as spans of the source text or of a side buffer.
// read_xml_internal loads the stream into the text, reserves nodes and runs xml_reader, which
// fills the tree through intern, add_child and append_value. The parser reports errors as
// syntax_error, which is turned into xml_parser_error with a line number at that boundary. Queries
// come after the parse: compile turns a path into ids, and get_child or get follows them. The text
// must stay alive and unchanged as long as values are read.
const char attr_key[] = "<xmlattr>";
}  // namespace

ptree::ptree(const std::string& text) : text_(text) {
    // The first node is the root, which has no name; top-level elements become its children.
    nodes_.push_back(node{none, none, none, 0, 0});
    // Interned before any document name, so its id is 0 whatever the document holds. The -1 drops
    // the terminating zero.
    intern(attr_key, sizeof attr_key - 1);
}

ptree::key_id ptree::intern(const char* name, std::size_t size) {
    const name_ref ref{std::string_view(name, size)};
    auto found = keys_.find(ref);
    if (found != keys_.end())
        return found->second;
    // The id is the number of names known before this one, so the third distinct name gets 2.
    return keys_.emplace(ref, static_cast<key_id>(keys_.size())).first->second;
}

// Unlike intern this adds nothing; a name the document does not use gives none.
ptree::key_id ptree::lookup(std::string_view name) const {
    auto it = keys_.find(name_ref{name});
    return it == keys_.end() ? none : it->second;
}

// The caller keeps the last child, so appending needs no walk along the siblings. It starts as
// none, which makes the new node the parent's first child, and is updated here.
ptree::index ptree::add_child(index parent, index& last, key_id key) {
    // Indexes must stay below none, which marks the absence of a node.
    if (nodes_.size() >= none)
        VANTLE_THROW_EXCEPTION(std::length_error("document too large"));
    index n = static_cast<index>(nodes_.size());
    nodes_.push_back(node{key, none, none, 0, 0});
    if (last == none)
        nodes_[parent].first_child = n;
    else
        nodes_[last].next = n;
    last = n;
    return n;
}

// With from_text set, bytes must point into text_, because just the offset is stored. For
// <a>x<b/>y</a> the value of a starts as a span over "x"; when "y" arrives, "x" is copied to the
// buffer and "y" added after it, giving "xy".
void ptree::append_value(index n, const char* bytes, std::size_t size, bool from_text) {
    if (size == 0)
        return;
    node& x = nodes_[n];
    // The sum is taken in size_t because the stored size has 32 bits and could wrap.
    if (std::size_t(x.value_size) + size > 0xFFFFFFFFu)
        VANTLE_THROW_EXCEPTION(std::length_error("document value too large"));
    if (x.value_size == 0 && from_text) {
        x.value_offset = static_cast<std::uint64_t>(bytes - text_.data());
        x.value_size = static_cast<std::uint32_t>(size);
        return;
    }
    // Pieces of one value must be contiguous: unless the value already ends
    // the buffer, move what it has to the buffer's end first.
    const bool ends_buffer = (x.value_offset & in_buffer) && x.value_size != 0 &&
                             (x.value_offset & ~in_buffer) + x.value_size == buffer_.size();
    if (!ends_buffer) {
        // Copy the old bytes before changing the offset, since value() depends on it, and before
        // growing buffer_, which may be where they live.
        std::string old(value(n));
        x.value_offset = in_buffer | buffer_.size();
        buffer_ += old;
    }
    buffer_.append(bytes, size);
    x.value_size += static_cast<std::uint32_t>(size);
}

// A view into the buffer is good until a later append_value makes the buffer grow.
std::string_view ptree::value(index n) const {
    const node& x = nodes_[n];
    if (x.value_size == 0)
        return std::string_view();
    if (x.value_offset & in_buffer)
        return std::string_view(buffer_.data() + (x.value_offset & ~in_buffer), x.value_size);
    return std::string_view(text_.data() + x.value_offset, x.value_size);
}

// Looks at direct children in document order, so the first of several with the same name wins.
ptree::index ptree::find(index n, key_id key) const {
    for (index c = nodes_[n].first_child; c != none; c = nodes_[c].next)
        if (nodes_[c].key == key)
            return c;
    return none;
}

// "<xmlattr>/id" becomes two steps. Ids are fixed at this moment, so a path compiled before the
// parse would miss names interned later. The text is kept for get_child's error message.
ptree::path ptree::compile(const std::string& text) const {
    path p{text, {}};
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = text.find('/', start);
        std::size_t end = slash == std::string::npos ? text.size() : slash;
        p.steps.push_back({lookup(std::string_view(text).substr(start, end - start))});
        if (slash == std::string::npos)
            return p;
        start = slash + 1;
    }
}

ptree::index ptree::find_path(index n, const path& p) const {
    for (step s : p.steps) {
        // The document has no such name, so no walk is needed.
        if (s.key == none)
            return none;
        n = find(n, s.key);
        if (n == none)
            return none;
    }
    return n;
}

ptree::index ptree::get_child(index n, const path& p) const {
    index found = find_path(n, p);
    if (found == none)
        VANTLE_THROW_EXCEPTION(ptree_bad_path("No such node", p.text));
    return found;
}

// The fallback stands in for a missing node only; a node with an empty value gives an empty
// string.
std::string ptree::get(index n, const path& p, const std::string& fallback) const {
    index found = find_path(n, p);
    return found == none ? fallback : std::string(value(found));
}

namespace {

// A syntax error found by the parser; read_xml_internal turns it into the
// public exception.
struct syntax_error {
    // Just the pointer is kept, so messages must be string literals or live as long.
    const char* message;
    // Points into the document text; line_at turns it into a line number.
    const char* where;
};

// An element whose content is being read, and its last child so far. (A type
// of this file, so the stack's template code is not exported.)
struct open_element {
    ptree::index index;
    ptree::index last_child;
};

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Names end at these delimiters and any other byte is accepted, so UTF-8 names pass without being
// decoded.
bool is_name_char(char c) {
    switch (c) {
        case ' ':
        case '\t':
        case '\r':
        case '\n':
        case '/':
        case '>':
        case '?':
        case '!':
        case '<':
        case '=':
        case '"':
        case '\'':
            return false;
        default:
            return true;
    }
}

// Expects a code of at most 0x10FFFF, which reference() ensures. 0x20AC takes the three-byte
// branch: 0xE0|2, 0x80|2 and 0x80|0x2C give E2 82 AC.
void append_utf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// All methods share the cursor p_ and work on raw pointers into the text, so the string must be
// complete before the reader is built.
class xml_reader {
public:
    xml_reader(const std::string& text, ptree& tree)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), tree_(tree) {}

    // Outside any element, white space and markup alone are accepted, and the end of data is a
    // normal finish. Inside one, a text run and then a tag are read in turn, and the end of data
    // is an error raised by text_run.
    void parse() {
        if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0)
            p_ += 3;
        std::vector<open_element> open;
        ptree::index last_top = ptree::none;
        for (;;) {
            if (open.empty()) {
                while (p_ != end_ && is_space(*p_))
                    ++p_;
                if (p_ == end_)
                    return;
                if (*p_ != '<')
                    fail("expected <", p_);
                ++p_;
                open_content(markup(ptree::root, last_top), open);
                continue;
            }
            text_run(open.back().index);
            ++p_;  // the '<' that ended the run
            if (p_ != end_ && *p_ == '/') {
                ++p_;
                // The closing name is skipped without comparing it; the tag closes whichever
                // element is innermost.
                while (p_ != end_ && is_name_char(*p_))
                    ++p_;
                skip_space();
                expect_char('>', "expected >");
                open.pop_back();
            } else {
                open_content(markup(open.back().index, open.back().last_child), open);
            }
        }
    }

private:
    [[noreturn]] void fail(const char* message, const char* where) { throw syntax_error{message, where}; }

    // Has to come before reading *p_ wherever the cursor may have reached the end.
    void need_more() {
        if (p_ == end_)
            fail("unexpected end of data", p_);
    }

    void skip_space() {
        while (p_ != end_ && is_space(*p_))
            ++p_;
    }

    void expect_char(char c, const char* message) {
        need_more();
        if (*p_ != c)
            fail(message, p_);
        ++p_;
    }

    bool starts_with(const char* s, std::size_t n) const {
        return static_cast<std::size_t>(end_ - p_) >= n && std::memcmp(p_, s, n) == 0;
    }

    // Moves past the next occurrence of s; none is the end of the data.
    void skip_past(const char* s, std::size_t n) {
        // Jumps to each possible first character and compares there. Looking for "-->" in "a--->",
        // the dash at offset 1 fails, the one at 2 matches, and p_ moves to offset 5.
        for (const char* q = p_; static_cast<std::size_t>(end_ - q) >= n; ++q) {
            const void* hit = std::memchr(q, s[0], static_cast<std::size_t>(end_ - q));
            if (!hit)
                break;
            q = static_cast<const char*>(hit);
            if (static_cast<std::size_t>(end_ - q) < n)
                break;
            if (std::memcmp(q, s, n) == 0) {
                p_ = q + n;
                return;
            }
        }
        fail("unexpected end of data", end_);
    }

    static void open_content(const open_element& element, std::vector<open_element>& open) {
        if (element.index != ptree::none)
            open.push_back(element);
    }

    // After a '<' that is not a closing tag: a declaration, comment, CDATA
    // section or element. Returns an element whose content follows, for the
    // caller to push (last may refer into the stack), or none.
    open_element markup(ptree::index parent, ptree::index& last) {
        const open_element nothing{ptree::none, ptree::none};
        need_more();
        if (*p_ == '?') {
            ++p_;
            skip_past("?>", 2);
            return nothing;
        }
        if (*p_ == '!') {
            if (starts_with("!--", 3)) {
                // The opening dashes are passed first, so that they cannot serve as part of the
                // closing "-->".
                p_ += 3;
                skip_past("-->", 3);
            } else if (starts_with("![CDATA[", 8)) {
                p_ += 8;
                const char* start = p_;
                skip_past("]]>", 3);
                // CDATA goes in as written, without trimming or decoding references. Since p_ is
                // already past "]]>", the 3 takes the terminator off again.
                tree_.append_value(parent, start, static_cast<std::size_t>(p_ - 3 - start), true);
            } else if (starts_with("!DOCTYPE", 8)) {
                p_ += 8;
                skip_doctype();
            } else {
                skip_past(">", 1);
            }
            return nothing;
        }
        const char* name = p_;
        while (p_ != end_ && is_name_char(*p_))
            ++p_;
        if (p_ == name) {
            // Checked first so that text ending right after '<' is reported as the end of data.
            need_more();
            fail("expected element name", p_);
        }
        ptree::index element = tree_.add_child(parent, last, tree_.intern(name, static_cast<std::size_t>(p_ - name)));
        ptree::index last_child = ptree::none;
        ptree::index attributes = ptree::none;
        ptree::index last_attribute = ptree::none;
        for (;;) {
            skip_space();
            need_more();
            if (!is_name_char(*p_))
                break;
            const char* attr_name = p_;
            while (p_ != end_ && is_name_char(*p_))
                ++p_;
            std::size_t attr_size = static_cast<std::size_t>(p_ - attr_name);
            skip_space();
            expect_char('=', "expected =");
            skip_space();
            need_more();
            char quote = *p_;
            if (quote != '"' && quote != '\'')
                fail("expected ' or \"", p_);
            ++p_;
            // The attribute list is made on the first attribute and so precedes any content. <n
            // id="a"><d/></n> gives n the children <xmlattr> and d, with id below <xmlattr>.
            if (attributes == ptree::none)
                attributes = tree_.add_child(element, last_child, ptree::attributes_key);
            ptree::index attr = tree_.add_child(attributes, last_attribute, tree_.intern(attr_name, attr_size));
            attribute_value(quote, attr);
        }
        if (*p_ == '/') {
            ++p_;
            expect_char('>', "expected >");
            // A self-closed element is already in the tree and has no content to read, so it is
            // not put on the stack.
            return nothing;
        }
        if (*p_ != '>')
            fail("expected >", p_);
        ++p_;
        // Hands last_child on so that nested elements are linked after the attribute list.
        return open_element{element, last_child};
    }

    // The internal subset in brackets may hold '>' of its own.
    void skip_doctype() {
        long depth = 0;
        for (; p_ != end_; ++p_) {
            if (*p_ == '[') {
                ++depth;
            } else if (*p_ == ']') {
                --depth;
            } else if (*p_ == '>' && depth <= 0) {
                ++p_;
                return;
            }
        }
        fail("unexpected end of data", p_);
    }

    // A value without references is a span of the text; others are decoded.
    void attribute_value(char quote, ptree::index attr) {
        const char* start = p_;
        const char* q = p_;
        while (q != end_ && *q != quote && *q != '&')
            ++q;
        // If a reference or the end of data stopped the scan, p_ has not moved, and the loop below
        // starts again from the first character.
        if (q != end_ && *q == quote) {
            tree_.append_value(attr, start, static_cast<std::size_t>(q - start), true);
            p_ = q + 1;
            return;
        }
        std::string& out = scratch_;
        out.clear();
        for (;;) {
            const char* run = p_;
            while (p_ != end_ && *p_ != quote && *p_ != '&')
                ++p_;
            out.append(run, p_);
            need_more();
            if (*p_ == quote) {
                ++p_;
                break;
            }
            reference(out);
        }
        // scratch_ is reused for the next value, so these bytes have to be copied into the tree's
        // buffer.
        tree_.append_value(attr, out.data(), out.size(), false);
    }

    // Character data up to the next '<', trimmed, with inner runs of white
    // space made one space, appended to the element's value. A run that needs
    // no change stays a span of the text.
    void text_run(ptree::index element) {
        const char* run_end = static_cast<const char*>(std::memchr(p_, '<', static_cast<std::size_t>(end_ - p_)));
        if (!run_end)
            run_end = end_;
        const char* b = p_;
        while (b != run_end && is_space(*b))
            ++b;
        const char* e = run_end;
        while (e != b && is_space(e[-1]))
            --e;
        bool verbatim = true;
        for (const char* q = b; q != e && verbatim; ++q) {
            // Reading q[1] stays inside the run: trimming left a non-space last, so a space always
            // has a character after it. "a b" stays a span, while "a", newline, "b" has to be
            // rewritten.
            if (*q == '&' || (is_space(*q) && (*q != ' ' || is_space(q[1]))))
                verbatim = false;
        }
        if (verbatim) {
            tree_.append_value(element, b, static_cast<std::size_t>(e - b), true);
            p_ = run_end;
        } else {
            std::string& out = scratch_;
            out.clear();
            bool pending_space = false;
            p_ = b;
            while (p_ < e) {
                char c = *p_;
                if (is_space(c)) {
                    pending_space = true;
                    ++p_;
                    continue;
                }
                // A whole run of white space turns into one space when the next character is
                // written. White space that comes from a reference such as &#32; skips this
                // folding and is kept.
                if (pending_space) {
                    out += ' ';
                    pending_space = false;
                }
                if (c == '&') {
                    reference(out);
                    continue;
                }
                out += c;
                ++p_;
            }
            tree_.append_value(element, out.data(), out.size(), false);
            p_ = run_end;
        }
        // A run must stop at '<', which parse() then steps over. Reaching the end here means an
        // element was left open.
        need_more();
    }

    // At '&': a known reference is replaced, anything else stays as written.
    void reference(std::string& out) {
        static const struct {
            const char* text;
            std::size_t size;
            char replacement;
        } named[] = {{"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&amp;", 5, '&'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''}};
        for (const auto& n : named) {
            if (starts_with(n.text, n.size)) {
                out += n.replacement;
                p_ += n.size;
                return;
            }
        }
        if (!starts_with("&#", 2)) {
            // Only the ampersand is consumed; the caller copies the rest as plain characters, so
            // "&foo;" comes out unchanged.
            out += '&';
            ++p_;
            return;
        }
        p_ += 2;
        const unsigned long limit = 0x10FFFF;
        unsigned long code = 0;
        bool overflow = false;
        if (p_ != end_ && *p_ == 'x') {
            ++p_;
            for (; p_ != end_; ++p_) {
                int digit;
                char c = *p_;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                else
                    break;
                // "20AC" builds up as 0x2, 0x20, 0x20A, 0x20AC. Because code is held at limit + 1,
                // the largest product plus digit is 0x110000F, which fits even a 32-bit unsigned
                // long.
                code = code * 16 + static_cast<unsigned long>(digit);
                if (code > limit) {
                    overflow = true;
                    code = limit + 1;  // saturate instead of wrapping
                }
            }
        } else {
            for (; p_ != end_ && *p_ >= '0' && *p_ <= '9'; ++p_) {
                code = code * 10 + static_cast<unsigned long>(*p_ - '0');
                if (code > limit) {
                    overflow = true;
                    code = limit + 1;
                }
            }
        }
        need_more();
        if (*p_ != ';')
            fail("expected ;", p_);
        // Tested after the semicolon, so an oversized number that also lacks its ';' is reported
        // as "expected ;".
        if (overflow)
            fail("invalid numeric character entity", p_);
        ++p_;
        append_utf8(out, code);
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    ptree& tree_;
    std::string scratch_;

public:
    unsigned long line_at(const char* where) const {
        unsigned long line = 1;
        for (const char* q = begin_; q != where; ++q)
            line += *q == '\n';
        return line;
    }
};

}  // namespace

// The string passed as text must be the one the tree was built on, since spans are stored as
// offsets into it. New data is appended to what it already holds.
void read_xml_internal(std::istream& in, std::string& text, ptree& tree) {
    in.unsetf(std::ios_base::skipws);
    // Read through the buffer: extraction would set eofbit at the end and
    // make every complete read look like a failure.
    if (std::streambuf* buf = in.rdbuf()) {
        char chunk[65536];
        for (;;) {
            std::streamsize n = buf->sgetn(chunk, sizeof chunk);
            if (n <= 0)
                break;
            text.append(chunk, static_cast<std::size_t>(n));
        }
    }
    if (!in.good())
        VANTLE_THROW_EXCEPTION(xml_parser::xml_parser_error("read error", std::string(), 0));

    // Every element and attribute is a tree node and holds a '<' or an '=';
    // twice that covers the attribute lists, and pages of the reserve that
    // are never used are never touched.
    std::size_t estimate = 1;
    for (char c : text)
        estimate += c == '<' || c == '=';
    // For <a b="c"/> the count is 1 + 2, so 6 slots are reserved for 4 nodes: the root, a, its
    // attribute list and b.
    tree.reserve(2 * estimate);

    // Built outside the try block because the handler needs it for line_at, and after loading
    // because appending could move the text.
    xml_reader parser(text, tree);
    try {
        parser.parse();
    } catch (const syntax_error& e) {
        VANTLE_THROW_EXCEPTION(xml_parser::xml_parser_error(e.message, std::string(), parser.line_at(e.where)));
    }
}

}  // namespace detail
}  // namespace property_tree
}  // namespace vantle
