// The DOT reader: a hand-written tokenizer, a recursive-descent parser whose
// only recursion is bounded by the subgraph nesting limit, and the
// translation that replays the parse result on the caller's graph.
#include <vantle/exception/wrapexcept.hpp>
#include <vantle/graph/detail/read_graphviz_new.hpp>
#include <vantle/graph/graphviz.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <locale>
#include <ostream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vantle {
namespace read_graphviz_detail {

namespace {
// Turns DOT text into calls on the caller's graph in two stages, so text that fails to parse
// leaves that graph untouched. The tokenizer feeds the parser one token at a time, and the parser
// fills a result with nodes, edges and root attributes. In that result nodes are known by index,
// and subgraphs serve just to supply defaults and to expand edge endpoints. Once the closing brace
// and end of input have been seen, the entry point replays vertices in name order, then edges in
// the order they were made, then graph attributes. Attribute lists stay unsorted until they are
// read or copied.
const char* const token_kind_names[] = {
    "<strict>",      "<graph>",       "<digraph>",      "<node>",          "<edge>",         "<subgraph>",
    "<left_brace>",  "<right_brace>", "<semicolon>",    "<equal>",         "<left_bracket>", "<right_bracket>",
    "<comma>",       "<colon>",       "<dash-greater>", "<dash-dash>",     "<plus>",         "<left_paren>",
    "<right_paren>", "<at>",          "<identifier>",   "<quoted_string>", "<eof>"};
}  // namespace

std::string to_string(const token& t) {
    // The enumerator's value is the index into the name table, so the table must follow the order
    // of the enum. Values from token::invalid upward, and negative ones, get the fallback text
    // instead of an out-of-range read. An identifier abc prints as <identifier> 'abc'.
    int kind = static_cast<int>(t.type);
    const char* printed =
        kind >= 0 && kind < static_cast<int>(token::invalid) ? token_kind_names[kind] : "<invalid type>";
    std::string out(printed);
    out += " '";
    out += t.normalized_value;
    out += '\'';
    return out;
}

std::ostream& operator<<(std::ostream& out, const token& t) {
    return out << to_string(t);
}

namespace {

// The byte classes of the locale in force when the read starts, looked up
// once per read instead of once per character.
class char_classes {
public:
    explicit char_classes(const std::locale& loc) {
        const auto& ct = std::use_facet<std::ctype<char>>(loc);
        for (int i = 0; i < 256; ++i) {
            char c = static_cast<char>(i);
            unsigned char f = 0;
            if (ct.is(std::ctype_base::space, c))
                f |= space_bit;
            if (ct.is(std::ctype_base::alpha, c))
                f |= alpha_bit;
            if (ct.is(std::ctype_base::alnum, c) || c == '_')
                f |= word_bit;
            if (ct.is(std::ctype_base::digit, c))
                f |= digit_bit;
            // Bytes of multi-byte characters (UTF-8 names) are letters
            // whatever the locale says, as Graphviz reads them.
            if (i >= 0x80)
                f = alpha_bit | word_bit;
            flags_[i] = f;
            lower_[i] = i >= 0x80 ? c : ct.tolower(c);
        }
    }
    bool space(char c) const { return flags_[static_cast<unsigned char>(c)] & space_bit; }
    bool alpha(char c) const { return flags_[static_cast<unsigned char>(c)] & alpha_bit; }
    bool word(char c) const { return flags_[static_cast<unsigned char>(c)] & word_bit; }
    bool digit(char c) const { return flags_[static_cast<unsigned char>(c)] & digit_bit; }
    char lower(char c) const { return lower_[static_cast<unsigned char>(c)]; }

private:
    static constexpr unsigned char space_bit = 1, alpha_bit = 2, word_bit = 4, digit_bit = 8;
    unsigned char flags_[256];
    char lower_[256];
};

class tokenizer {
public:
    // Keeps pointers into text and a reference to classes without copying either, so both must
    // outlive the tokenizer and the text must not change meanwhile.
    tokenizer(const std::string& text, const char_classes& classes)
        : pos_(text.data()), end_(text.data() + text.size()), cls_(classes) {}

    // The next token for the parser, into out (whose storage is reused, so
    // a token costs one copy of its text): quoted strings, joined across
    // '+', become identifiers.
    void get(token& out) {
        get_raw(out);
        if (out.type != token::quoted_string)
            return;
        while (peek_raw().type == token::plus) {
            have_raw_ = false;
            token next;
            get_raw(next);
            if (next.type != token::quoted_string)
                lex_error("Must have quoted string after string concatenation");
            out.normalized_value += next.normalized_value;
        }
        out.type = token::identifier;
    }

private:
    const token& peek_raw() {
        if (!have_raw_) {
            scan(raw_);
            have_raw_ = true;
        }
        return raw_;
    }

    void get_raw(token& out) {
        if (have_raw_) {
            have_raw_ = false;
            std::swap(out, raw_);
            return;
        }
        scan(out);
    }

    static void set(token& out, token::token_type type, const char* b, const char* e) {
        out.type = type;
        out.normalized_value.assign(b, e);
    }

    [[noreturn]] void lex_error(const char* literal) const {
        std::string message(literal);
        // The message shows the byte at the scan position, not the start of a token. The end test
        // comes first because *pos_ may not be read at end_; a NUL byte is reported as end of
        // input too.
        if (pos_ == end_ || *pos_ == '\0') {
            message += " (at end of input)";
        } else {
            message += " (char is '";
            message += *pos_;
            message += "')";
        }
        VANTLE_THROW_EXCEPTION(bad_graphviz_syntax(std::move(message)));
    }

    bool at(const char* p, char c) const { return p != end_ && *p == c; }

    // White space, // and /* */ comments, '#' lines and backslash-newline.
    void skip() {
        // Remembers where this run of skipping began. The '#' test below compares against it
        // before looking at pos_[-1], so the byte before the text is not read when the text itself
        // starts with '#'.
        const char* const start = pos_;
        while (pos_ != end_) {
            char c = *pos_;
            if (cls_.space(c)) {
                ++pos_;
                while (pos_ != end_ && cls_.space(*pos_))
                    ++pos_;
            } else if (c == '/' && at(pos_ + 1, '/')) {
                // Stops on the newline rather than after it. The next turn consumes it as white
                // space, and a '#' on the following line then finds the '\n' it needs just before
                // it.
                pos_ = find_char(pos_ + 2, '\n');
            } else if (c == '/' && at(pos_ + 1, '*')) {
                const char* close = find_text(pos_ + 2, "*/", 2);
                if (close == end_)
                    return;  // unterminated: the '/' is then an invalid character
                pos_ = close + 2;
            } else if (c == '#' && (pos_ == start || pos_[-1] == '\n')) {
                pos_ = find_char(pos_ + 1, '\n');
            } else if (c == '\\' && at(pos_ + 1, '\n')) {
                pos_ += 2;
            } else {
                return;
            }
        }
    }

    const char* find_char(const char* from, char c) const {
        // An absent byte gives end_, not null, so callers can assign the result straight to a
        // position. An empty range, with from equal to end_, gives end_ as well.
        const void* hit = std::memchr(from, c, static_cast<std::size_t>(end_ - from));
        return hit ? static_cast<const char*>(hit) : end_;
    }

    const char* find_text(const char* from, const char* needle, std::size_t n) const {
        for (const char* p = from; static_cast<std::size_t>(end_ - p) >= n; ++p) {
            // Jumps to the next place where the first byte of the needle occurs and compares
            // there. The remaining length is tested again after the jump because the hit may lie
            // closer to end_ than n bytes, and memcmp would then read past the text.
            p = find_char(p, needle[0]);
            if (static_cast<std::size_t>(end_ - p) < n)
                break;
            if (std::memcmp(p, needle, n) == 0)
                return p;
        }
        return end_;
    }

    void scan(token& out) {
        skip();
        if (pos_ == end_)
            return set(out, token::eof, pos_, pos_);
        const char* const start = pos_;
        char c = *pos_;
        if (cls_.alpha(c) || c == '_') {
            ++pos_;
            while (pos_ != end_ && cls_.word(*pos_))
                ++pos_;
            return set(out, keyword_kind(start, pos_), start, pos_);
        }
        switch (c) {
            case '[':
                return punct(out, token::left_bracket, 1);
            case ']':
                return punct(out, token::right_bracket, 1);
            case '{':
                return punct(out, token::left_brace, 1);
            case '}':
                return punct(out, token::right_brace, 1);
            case ';':
                return punct(out, token::semicolon, 1);
            case '=':
                return punct(out, token::equal, 1);
            case ',':
                return punct(out, token::comma, 1);
            case ':':
                return punct(out, token::colon, 1);
            case '+':
                return punct(out, token::plus, 1);
            case '(':
                return punct(out, token::left_paren, 1);
            case ')':
                return punct(out, token::right_paren, 1);
            case '@':
                return punct(out, token::at, 1);
            case '-':
                if (at(pos_ + 1, '>'))
                    return punct(out, token::dash_greater, 2);
                if (at(pos_ + 1, '-'))
                    return punct(out, token::dash_dash, 2);
                break;
            default:
                break;
        }
        if (const char* number_end = match_number(pos_)) {
            pos_ = number_end;
            return set(out, token::identifier, start, pos_);
        }
        if (c == '"') {
            if (const char* close = match_quoted(pos_)) {
                pos_ = close + 1;
                out.type = token::quoted_string;
                out.normalized_value = unescape(start + 1, close);
                return;
            }
        } else if (c == '<') {
            scan_html();
            return set(out, token::identifier, start, pos_);
        }
        lex_error("Invalid character");
    }

    // Punctuation carries no text while parsing (a string per token is most
    // of the work on a large graph); an error message spells it out again.
    void punct(token& out, token::token_type type, int length) {
        pos_ += length;
        out.type = type;
        out.normalized_value.clear();
    }

    token::token_type keyword_kind(const char* b, const char* e) const {
        static const struct {
            const char* word;
            std::size_t size;
            token::token_type type;
        } keywords[] = {{"strict", 6, token::kw_strict},   {"graph", 5, token::kw_graph},
                        {"digraph", 7, token::kw_digraph}, {"node", 4, token::kw_node},
                        {"edge", 4, token::kw_edge},       {"subgraph", 8, token::kw_subgraph}};
        std::size_t n = static_cast<std::size_t>(e - b);
        if (n < 4 || n > 8)
            return token::identifier;
        for (const auto& k : keywords) {
            if (k.size != n)
                continue;
            std::size_t i = 0;
            while (i < n && cls_.lower(b[i]) == k.word[i])
                ++i;
            if (i == n)
                return k.type;
        }
        return token::identifier;
    }

    // An optional '-', then ".digits" or "digits[.digits]"; null if none.
    const char* match_number(const char* p) const {
        // The caller guarantees one readable byte at p. After a '-' the text may have ended, so
        // the reads that follow check against end_ first.
        if (*p == '-')
            ++p;
        if (at(p, '.') && p + 1 != end_ && cls_.digit(p[1])) {
            p += 2;
            while (p != end_ && cls_.digit(*p))
                ++p;
            return p;
        }
        if (p != end_ && cls_.digit(*p)) {
            while (p != end_ && cls_.digit(*p))
                ++p;
            // A point after digits is taken even with no digit behind it: 5. is one token, as is
            // 5.25. A lone point is not a number, because the first form asks for a digit right
            // after it.
            if (at(p, '.')) {
                ++p;
                while (p != end_ && cls_.digit(*p))
                    ++p;
            }
            return p;
        }
        return nullptr;
    }

    // The closing quote of a string starting at p; a backslash escapes any
    // one character. Null if the string never closes.
    const char* match_quoted(const char* p) const {
        for (++p; p != end_;) {
            if (*p == '"')
                return p;
            if (*p == '\\') {
                // A backslash as the last byte has nothing to escape, so the string cannot close.
                // Otherwise both bytes are stepped over together, which is why the middle quote in
                // "a\"b" does not end the string.
                if (p + 1 == end_)
                    return nullptr;
                p += 2;
            } else {
                ++p;
            }
        }
        return nullptr;
    }

    // One left-to-right pass over escape pairs: \" gives ", backslash-newline
    // vanishes, every other pair stays as written.
    static std::string unescape(const char* b, const char* e) {
        // Text without a backslash is copied in one go. Otherwise the part before the first
        // backslash is copied whole and the loop starts there; the result is never longer than the
        // input, so a single reserve is enough.
        const void* first = std::memchr(b, '\\', static_cast<std::size_t>(e - b));
        if (!first)
            return std::string(b, e);
        std::string out(b, static_cast<const char*>(first));
        out.reserve(static_cast<std::size_t>(e - b));
        for (const char* p = static_cast<const char*>(first); p != e;) {
            // Taking bytes in pairs keeps a doubled backslash from escaping what follows it: in
            // \\\" the first pair is copied as written and the second becomes a plain quote. A
            // backslash followed by the letter n also stays as two bytes, since only a real
            // newline is removed.
            if (*p == '\\' && p + 1 != e) {
                if (p[1] == '"')
                    out += '"';
                else if (p[1] != '\n')
                    out.append(p, 2);
                p += 2;
            } else {
                out += *p++;
            }
        }
        return out;
    }

    // <...> with nested tags; leaves pos_ after the string.
    void scan_html() {
        if (at(pos_ + 1, '<')) {
            scan_html_brackets();
            return;
        }
        long depth = 0;
        do {
            if (pos_ == end_)
                lex_error("Unclosed HTML string");
            if (*pos_ != '<') {
                ++pos_;
                continue;
            }
            bool closing = false, self_closing = false;
            if (const char* after = match_tag(pos_, closing, self_closing)) {
                pos_ = after;
                if (closing)
                    --depth;
                else if (!self_closing)
                    ++depth;
            } else if (const char* after_cdata = match_cdata(pos_)) {
                pos_ = after_cdata;
            } else {
                lex_error("Invalid contents in HTML string");
            }
        } while (depth != 0);
    }

    // Graphviz's own form <<...>>: markup inside one outer pair, read as
    // Graphviz does by counting angle brackets until they balance.
    void scan_html_brackets() {
        std::size_t depth = 0;
        do {
            if (pos_ == end_)
                lex_error("Unclosed HTML string");
            if (*pos_ == '<')
                ++depth;
            else if (*pos_ == '>')
                --depth;
            ++pos_;
        } while (depth != 0);
    }

    // <(/?)(?:[^!?'"]|'[^']*?'|"[^"]*?")*?(/?)> at p; the body is
    // deterministic, so the lazy loop simply stops at the first '>' or "/>"
    // outside quotes.
    const char* match_tag(const char* p, bool& closing, bool& self_closing) const {
        ++p;
        closing = at(p, '/');
        if (closing)
            ++p;
        while (p != end_) {
            char c = *p;
            // Tested before the plain '>' so that the slash in <br/> marks the tag as
            // self-closing; a slash elsewhere is ordinary body text.
            if (c == '/' && at(p + 1, '>')) {
                self_closing = true;
                return p + 2;
            }
            if (c == '>') {
                self_closing = false;
                return p + 1;
            }
            if (c == '!' || c == '?')
                return nullptr;
            if (c == '\'' || c == '"') {
                // Jumps to the matching quote, so the '>' in <a title="x>y"> does not end the tag.
                // A quote left open makes the whole match fail.
                const char* close = find_char(p + 1, c);
                if (close == end_)
                    return nullptr;
                p = close + 1;
            } else {
                ++p;
            }
        }
        return nullptr;
    }

    const char* match_cdata(const char* p) const {
        static const char open[] = "<![CDATA[";
        const std::size_t n = sizeof open - 1;
        // The length is compared first so that memcmp stays inside the text; n leaves out the
        // terminating NUL of the literal. Everything up to the first ]]> is skipped, so tags
        // inside the section do not change the depth.
        if (static_cast<std::size_t>(end_ - p) < n || std::memcmp(p, open, n) != 0)
            return nullptr;
        const char* close = find_text(p + n, "]]>", 3);
        return close == end_ ? nullptr : close + 3;
    }

    const char* pos_;
    const char* end_;
    const char_classes& cls_;
    bool have_raw_ = false;
    token raw_;
};

// Attributes of one node, edge, default set or graph. Pairs are appended as
// they are read and put in name order (the last value of a name winning) only
// when the map is read or copied; then only the part after the sorted prefix
// is sorted and merged in, so a text that sets one map's attributes one
// statement at a time stays n log n instead of n squared.
// (Containers here hold types of this file only, so none of their template
// code is exported from the library.)
struct attribute {
    std::string first;   // name
    std::string second;  // value
};

class attr_map {
public:
    using item = attribute;

    attr_map() = default;
    // The comma expression sorts the source before its vector is copied. Defaults handed to many
    // nodes or edges are therefore put in order once, and the copies start out sorted.
    attr_map(const attr_map& other) : items_((other.normalize(), other.items_)) {}
    attr_map(attr_map&&) = default;
    attr_map& operator=(const attr_map& other) {
        if (this != &other) {
            other.normalize();
            items_ = other.items_;
        }
        return *this;
    }
    // Moves carry the pairs over as they stand, without sorting; the new owner sorts when it is
    // read.
    attr_map& operator=(attr_map&&) = default;

    void append(std::string name, std::string value) {
        if (items_.empty())
            items_.reserve(4);  // one allocation for the usual short list
        items_.push_back(item{std::move(name), std::move(value)});
    }

    // The reference is valid until the map is next changed. Reading a const map may still reorder
    // its vector, so two threads must not make the first read of one map at the same time.
    const std::vector<item>& items() const {
        normalize();
        return items_;
    }

private:
    using iterator = std::vector<item>::iterator;

    static bool by_name(const item& a, const item& b) { return a.first < b.first; }

    // Keeps the last of each run of equal names in [b, e); returns the new end.
    static iterator keep_last(iterator b, iterator e) {
        // Needs equal names side by side in the order they were appended: a=1, a=2, b=3 becomes
        // a=2, b=3. The test against i avoids moving an element onto itself, which could empty its
        // strings.
        iterator out = b;
        for (iterator i = b; i != e; ++i) {
            if (i + 1 != e && i->first == (i + 1)->first)
                continue;
            if (out != i)
                *out = std::move(*i);
            ++out;
        }
        return out;
    }

    void normalize() const {
        // Measures the prefix whose names strictly increase. Equal neighbours end it, so a
        // duplicate is never taken for finished order. Names b, d, a give 2; a list of zero or one
        // item returns at once because the count starts at 1.
        std::size_t sorted = 1;
        while (sorted < items_.size() && items_[sorted - 1].first < items_[sorted].first)
            ++sorted;
        if (sorted >= items_.size())
            return;
        if (items_.size() <= 16) {
            // The common short list: a stable insertion sort, no allocation.
            for (std::size_t i = sorted; i < items_.size(); ++i) {
                item x = std::move(items_[i]);
                std::size_t j = i;
                // The strict comparison stops behind an equal name, leaving the later pair after
                // the earlier one. keep_last depends on that order to retain the newer value.
                for (; j > 0 && x.first < items_[j - 1].first; --j)
                    items_[j] = std::move(items_[j - 1]);
                items_[j] = std::move(x);
            }
            items_.erase(keep_last(items_.begin(), items_.end()), items_.end());
            return;
        }
        const iterator mid = items_.begin() + static_cast<std::ptrdiff_t>(sorted);
        // Stability is required here, not just order: equal names must stay in the order they were
        // appended for keep_last to keep the newest.
        std::stable_sort(mid, items_.end(), by_name);
        items_.erase(keep_last(mid, items_.end()), items_.end());
        // Merge the strictly sorted prefix with the sorted rest; on a tie the
        // later pair wins.
        std::vector<item> merged;
        merged.reserve(items_.size());
        // Positions are computed again from the sorted count, because the erase above changed the
        // end. Both ranges now hold strictly increasing names, so a name occurs at most once in
        // each.
        iterator a = items_.begin(), b = items_.begin() + static_cast<std::ptrdiff_t>(sorted);
        const iterator a_end = b, b_end = items_.end();
        while (a != a_end && b != b_end) {
            if (a->first < b->first) {
                merged.push_back(std::move(*a++));
            } else {
                // Neither name is smaller, so they are equal and the prefix's pair is skipped.
                // With prefix a=1, c=1 and rest a=2, b=5, the result is a=2, b=5, c=1.
                if (!(b->first < a->first))
                    ++a;
                merged.push_back(std::move(*b++));
            }
        }
        merged.insert(merged.end(), std::make_move_iterator(a), std::make_move_iterator(a_end));
        merged.insert(merged.end(), std::make_move_iterator(b), std::make_move_iterator(b_end));
        items_.swap(merged);
    }

    // Mutable so that const reads can sort lazily; the sequence of pairs may change under const,
    // but not the final value of a name.
    mutable std::vector<item> items_;
};

const char* const root_name = "___root___";
// Bounds the recursion from statement to subgraph and back. The depth is raised before it is
// compared, so 255 nested levels are accepted and the 256th is an error.
constexpr int max_subgraph_depth = 255;

struct subgraph_record;

// A node (by index into the node table) or a subgraph (by record).
struct endpoint {
    // Decides which member counts: when it is set, node is 0 and carries no meaning.
    const subgraph_record* subgraph;  // null for a node
    std::uint32_t node;
};
using member = endpoint;

struct member_key {
    // Node indexes have 32 bits, so they leave the top bit clear and cannot equal a marked
    // address.
    std::uint64_t value;  // a node index, or a record address with the top bit set
    bool operator==(const member_key& o) const { return value == o.value; }
};

struct member_key_hash {
    std::size_t operator()(const member_key& k) const noexcept { return std::hash<std::uint64_t>()(k.value); }
};

struct subgraph_record {
    // Copied into a node when it is first named while this subgraph is current. The edge defaults
    // are copied for each edge statement instead.
    attr_map node_defaults;
    attr_map edge_defaults;
    std::vector<member> members;
    // Each member is kept once: expansion yields a set anyway, and a node
    // named over and over in one subgraph would otherwise be walked and
    // sorted again by every edge statement that uses the subgraph.
    std::unordered_set<member_key, member_key_hash> member_keys;

    // The subgraphs holding this one as a member, and this subgraph's node
    // endpoints in name order as last expanded. Every edge statement using
    // the subgraph reads that list instead of walking the members again,
    // which made many references to a subgraph quadratic.
    std::vector<subgraph_record*> parents;
    std::vector<std::uint32_t> expansion;
    bool expansion_valid = false;
    // Set when a subgraph holding this one expanded while this one's list
    // was out of date, so a later change here must still reach it.
    bool valid_ancestor = false;
    std::uint64_t stamp = 0;
};

struct node_entry {
    std::string name;
    attr_map attributes;
};

struct node_ref {
    std::uint32_t node;
};

// Every node named anywhere, by name: an open-addressing index of (hash,
// position) pairs over a vector of entries. One probe is one cache line,
// which matters when a large graph names its nodes a million times.
class node_table {
public:
    node_table() : slots_(64, slot{0, empty, 0}), mask_(63) {}

    // The node's index, and whether it was created by this call.
    // Takes the name's text only when the node is new.
    std::pair<std::uint32_t, bool> insert(std::string& name) {
        const std::size_t h = std::hash<std::string>()(name);
        const std::uint32_t tag = tag_of(h, name.size());
        const std::uint64_t head = head_of(name);
        const bool whole = name.size() <= sizeof head;
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            slot& s = slots_[i];
            if (s.index == empty) {
                if (entries_.size() >= empty - 1)
                    VANTLE_THROW_EXCEPTION(std::length_error("read_graphviz: too many nodes"));
                s = slot{tag, static_cast<std::uint32_t>(entries_.size()), head};
                entries_.push_back(node_entry{std::move(name), attr_map()});
                if (entries_.size() * 2 > slots_.size())
                    grow();
                return {static_cast<std::uint32_t>(entries_.size() - 1), true};
            }
            // A short name is all in the slot: no visit to the entry (a
            // cache miss per lookup in a large graph).
            if (s.tag == tag && s.head == head && (whole || entries_[s.index].name == name))
                return {s.index, false};
        }
    }

    // The reference may dangle after the next insert, since entries live in a vector. Indexes stay
    // valid because entries are not removed or reordered, so those are what the parser stores.
    node_entry& operator[](std::uint32_t i) { return entries_[i]; }
    const node_entry& operator[](std::uint32_t i) const { return entries_[i]; }
    std::size_t size() const { return entries_.size(); }

private:
    struct slot {
        std::uint32_t tag;  // hash bits and the length (up to 15)
        std::uint32_t index;
        std::uint64_t head;  // the first 8 bytes of the name, zero-padded
    };
    static constexpr std::uint32_t empty = 0xFFFFFFFFu;

    static std::uint32_t tag_of(std::size_t h, std::size_t size) {
        return (static_cast<std::uint32_t>(h >> 32) & ~15u) | static_cast<std::uint32_t>(size < 15 ? size : 15);
    }
    static std::uint64_t head_of(const std::string& name) {
        std::uint64_t head = 0;
        std::memcpy(&head, name.data(), name.size() < sizeof head ? name.size() : sizeof head);
        return head;
    }

    void grow() {
        std::vector<slot> bigger(slots_.size() * 2, slot{0, empty, 0});
        const std::size_t mask = bigger.size() - 1;
        for (std::uint32_t n = 0; n < entries_.size(); ++n) {
            const std::string& name = entries_[n].name;
            const std::size_t h = std::hash<std::string>()(name);
            std::size_t i = h & mask;
            while (bigger[i].index != empty)
                i = (i + 1) & mask;
            bigger[i] = slot{tag_of(h, name.size()), n, head_of(name)};
        }
        slots_.swap(bigger);
        mask_ = mask;
    }

    std::vector<slot> slots_;
    std::size_t mask_;
    std::vector<node_entry> entries_;
};

// An edge's attributes are a run of interned (name, value) pairs, shared by
// every edge of one statement: 16 bytes an edge instead of a map each.
struct edge_record {
    std::uint32_t source;
    std::uint32_t target;
    std::uint32_t attr_first;
    std::uint32_t attr_count;
};

struct interned_pair {
    std::uint32_t name;
    std::uint32_t value;
};

struct run_hash {
    std::uint64_t value;
    bool operator==(const run_hash& o) const { return value == o.value; }
};
struct run_hash_hash {
    std::size_t operator()(const run_hash& h) const noexcept {
        return static_cast<std::size_t>(h.value ^ (h.value >> 29));
    }
};
struct run_start {
    std::uint32_t first;
};

struct string_number {
    std::uint32_t value;
};

// Attribute names and values by number; a million edges usually share a few
// hundred distinct ones.
class string_pool {
public:
    std::uint32_t intern(const std::string& s) {
        auto it = numbers_.find(s);
        if (it != numbers_.end())
            return it->second.value;
        if (strings_.size() >= 0xFFFFFFFFu)
            VANTLE_THROW_EXCEPTION(std::length_error("read_graphviz: too many attribute strings"));
        const std::uint32_t n = static_cast<std::uint32_t>(strings_.size());
        it = numbers_.emplace(s, string_number{n}).first;
        strings_.push_back(&it->first);
        return n;
    }
    const std::string& operator[](std::uint32_t n) const { return *strings_[n]; }

private:
    std::unordered_map<std::string, string_number> numbers_;
    std::vector<const std::string*> strings_;
};

struct edge_key {
    std::uint64_t pair;
    bool operator==(const edge_key& o) const { return pair == o.pair; }
};

struct edge_key_hash {
    std::size_t operator()(const edge_key& k) const noexcept { return std::hash<std::uint64_t>()(k.pair); }
};

// What the parser collects; nothing reaches the caller until it is complete.
// A deque, so a million edges are never moved to grow it.
struct dot_parse_result {
    bool directed = false;
    bool strict = false;
    node_table nodes;
    std::deque<edge_record> edges;
    std::vector<interned_pair> edge_attributes;
    string_pool strings;
    attr_map root_attributes;
};

class parser {
public:
    parser(const std::string& text, const char_classes& classes, bool want_directed, dot_parse_result& result)
        : tok_(text, classes), want_directed_(want_directed), r_(result) {
        // The top level is a subgraph record like the others, so defaults and members need no
        // special case; only graph attributes compare current_ with root_.
        auto it = subgraphs_.try_emplace(root_name).first;
        root_ = current_ = &it->second;
    }

    void parse_graph() {
        if (peek().type == token::kw_strict) {
            drop();
            r_.strict = true;
        }
        if (peek().type == token::kw_graph)
            r_.directed = false;
        else if (peek().type == token::kw_digraph)
            r_.directed = true;
        else
            error("Wanted \"graph\" or \"digraph\"");
        if (r_.directed != want_directed_) {
            if (want_directed_)
                VANTLE_THROW_EXCEPTION(undirected_graph_error());
            VANTLE_THROW_EXCEPTION(directed_graph_error());
        }
        drop();
        if (peek().type == token::identifier)
            drop();
        else if (peek().type != token::left_brace)
            error("Wanted a graph name or left brace");
        if (peek().type != token::left_brace)
            error("Wanted a left brace to start the graph");
        drop();
        parse_stmt_list();
        if (peek().type != token::right_brace)
            error("Wanted a right brace to end the graph");
        drop();
        if (peek().type != token::eof)
            error("Wanted end of file");
    }

private:
    const token& peek() {
        if (!have_peek_) {
            tok_.get(peek_);
            have_peek_ = true;
        }
        return peek_;
    }

    // Consumes the next token without handing it over.
    void drop() {
        peek();
        have_peek_ = false;
    }

    token take() {
        peek();
        have_peek_ = false;
        return std::move(peek_);
    }

    [[noreturn]] void error(const char* literal) {
        static const char* const punctuation[] = {"{", "}",  ";",  "=", "[", "]", ",",
                                                  ":", "->", "--", "+", "(", ")", "@"};
        token shown = peek();
        if (shown.type >= token::left_brace && shown.type <= token::at)
            shown.normalized_value = punctuation[shown.type - token::left_brace];
        std::string message(literal);
        message += " (token is \"";
        message += to_string(shown);
        message += "\")";
        VANTLE_THROW_EXCEPTION(bad_graphviz_syntax(std::move(message)));
    }

    void parse_stmt_list() {
        while (peek().type != token::right_brace) {
            parse_stmt();
            if (peek().type == token::semicolon)
                drop();
        }
    }

    attr_map& graph_attributes() { return current_ == root_ ? r_.root_attributes : scratch_; }

    void parse_stmt() {
        switch (peek().type) {
            case token::kw_graph:
                drop();
                parse_attr_list(graph_attributes());
                scratch_ = attr_map();
                break;
            case token::kw_node:
                drop();
                parse_attr_list(current_->node_defaults);
                break;
            case token::kw_edge:
                drop();
                parse_attr_list(current_->edge_defaults);
                break;
            case token::kw_subgraph:
            case token::left_brace:
            case token::identifier: {
                token first = take();
                if (first.type == token::identifier && peek().type == token::equal) {
                    drop();
                    if (peek().type != token::identifier)
                        error("Wanted identifier as right side of =");
                    attr_map& target = graph_attributes();
                    target.append(std::move(first.normalized_value), take().normalized_value);
                    scratch_ = attr_map();
                    break;
                }
                endpoint e = parse_endpoint(first);
                if (peek().type == token::dash_dash || peek().type == token::dash_greater) {
                    parse_edge_stmt(e);
                } else {
                    if (!e.subgraph && peek().type == token::left_bracket)
                        parse_attr_list(r_.nodes[e.node].attributes);
                    add_member(*current_, e);
                }
                break;
            }
            default:
                error("Invalid start token for statement");
        }
    }

    void parse_attr_list(attr_map& target) {
        do {
            if (peek().type != token::left_bracket)
                error("Wanted left bracket to start attribute list");
            drop();
            while (peek().type != token::right_bracket) {
                if (peek().type != token::identifier)
                    error("Wanted identifier as name of attribute");
                std::string name = std::move(peek_.normalized_value);
                drop();
                std::string value = "true";
                if (peek().type == token::equal) {
                    drop();
                    if (peek().type != token::identifier)
                        error("Wanted identifier as value of attribute");
                    value = std::move(peek_.normalized_value);
                    drop();
                }
                target.append(std::move(name), std::move(value));
                if (peek().type == token::comma || peek().type == token::semicolon)
                    drop();
            }
            if (peek().type != token::right_bracket)
                error("Wanted right bracket to end attribute list");
            drop();
        } while (peek().type == token::left_bracket);
    }

    endpoint parse_endpoint(token& first) {
        if (first.type == token::kw_subgraph || first.type == token::left_brace)
            return {parse_subgraph(first.type), 0};
        return {nullptr, parse_node_and_port(first.normalized_value)};
    }

    // Ports are checked for syntax only: no later stage looks at them.
    std::uint32_t parse_node_and_port(std::string& name) {
        bool have_angle = false;
        bool have_location = false;
        for (;;) {
            if (peek().type == token::at) {
                drop();
                if (peek().type != token::identifier)
                    error("Wanted identifier as port angle");
                if (have_angle)
                    error("Duplicate port angle");
                drop();
                have_angle = true;
            } else if (peek().type == token::colon) {
                drop();
                if (have_location)
                    error("Duplicate port location");
                if (peek().type == token::identifier) {
                    drop();
                    if (peek().type == token::colon) {
                        drop();
                        if (peek().type != token::identifier)
                            error("Wanted identifier as port location");
                        drop();
                    }
                } else if (peek().type == token::left_paren) {
                    drop();
                    if (peek().type != token::identifier)
                        error("Wanted identifier as first element of port location");
                    drop();
                    if (peek().type != token::comma)
                        error("Wanted comma between parts of port location");
                    drop();
                    if (peek().type != token::identifier)
                        error("Wanted identifier as second element of port location");
                    drop();
                    if (peek().type != token::right_paren)
                        error("Wanted right parenthesis to close port location");
                    drop();
                } else {
                    error("Wanted identifier or left parenthesis as start of port location");
                }
                have_location = true;
            } else {
                break;
            }
        }
        auto inserted = r_.nodes.insert(name);
        if (inserted.second)
            r_.nodes[inserted.first].attributes = current_->node_defaults;
        return inserted.first;
    }

    const subgraph_record* parse_subgraph(token::token_type first) {
        std::string name;
        bool anonymous = first == token::left_brace;
        if (first == token::kw_subgraph) {
            if (peek().type == token::identifier)
                name = take().normalized_value;
            else if (peek().type == token::left_brace)
                anonymous = true;
            else
                error("Subgraph reference needs a name");
        }
        if (anonymous) {
            char digits[32];
            std::snprintf(digits, sizeof digits, "%lu", ++anonymous_count_);
            name = std::string("___subgraph_") + digits;
        }
        auto inserted = subgraphs_.try_emplace(std::move(name));
        subgraph_record* record = &inserted.first->second;
        if (inserted.second) {
            record->node_defaults = current_->node_defaults;
            record->edge_defaults = current_->edge_defaults;
        }
        if (first == token::kw_subgraph && peek().type != token::left_brace)
            return record;
        if (++depth_ > max_subgraph_depth)
            error("Exceeded maximum subgraph nesting level");
        subgraph_record* saved = current_;
        current_ = record;
        if (first != token::left_brace) {
            if (peek().type != token::left_brace)
                error("Wanted left brace to start subgraph");
            drop();
        }
        parse_stmt_list();
        if (peek().type != token::right_brace)
            error("Wanted right brace to end subgraph");
        drop();
        current_ = saved;
        --depth_;
        return record;
    }

    void add_member(subgraph_record& record, const member& m) {
        const std::uint64_t key =
            m.subgraph ? (std::uint64_t(reinterpret_cast<std::uintptr_t>(m.subgraph)) | (std::uint64_t(1) << 63))
                       : m.node;
        if (!record.member_keys.insert(member_key{key}).second)
            return;
        record.members.push_back(m);
        if (m.subgraph)
            const_cast<subgraph_record*>(m.subgraph)->parents.push_back(&record);
        invalidate(record);
    }

    // The expansions of this record and of every subgraph holding it are
    // stale. The walk stops where a list is already stale and no holder
    // expanded since, so each change costs what the expansions it spoils cost.
    void invalidate(subgraph_record& changed) {
        const std::uint64_t stamp = ++stamp_;
        work_records_.assign(1, &changed);
        while (!work_records_.empty()) {
            subgraph_record* r = work_records_.back();
            work_records_.pop_back();
            if (r->stamp == stamp)
                continue;
            r->stamp = stamp;
            if (!r->expansion_valid && !r->valid_ancestor)
                continue;
            r->expansion_valid = false;
            r->valid_ancestor = false;
            std::vector<std::uint32_t>().swap(r->expansion);
            work_records_.insert(work_records_.end(), r->parents.begin(), r->parents.end());
        }
    }

    // The chain lives on a stack shared by nested edge statements (subgraph
    // endpoints may hold edge statements of their own): each statement uses
    // the entries above the base it started at.
    void parse_edge_stmt(endpoint first) {
        const std::size_t base = chain_.size();
        chain_.push_back(first);
        for (;;) {
            token::token_type op = peek().type;
            if (op != token::dash_greater && op != token::dash_dash)
                break;
            if (op == token::dash_greater && !r_.directed)
                error("Using -> in undirected graph");
            if (op == token::dash_dash && r_.directed)
                error("Using -- in directed graph");
            drop();
            token::token_type next = peek().type;
            if (next != token::kw_subgraph && next != token::left_brace && next != token::identifier)
                error("Wanted \"subgraph\", \"{\", or identifier to start node or subgraph");
            token start = take();
            chain_.push_back(parse_endpoint(start));
        }
        std::uint32_t attr_first = 0, attr_count = 0;
        {
            attr_map attributes = current_->edge_defaults;
            if (peek().type == token::left_bracket)
                parse_attr_list(attributes);
            const auto& items = attributes.items();
            if (r_.edge_attributes.size() + items.size() >= 0xFFFFFFFFu)
                VANTLE_THROW_EXCEPTION(std::length_error("read_graphviz: too many edge attributes"));
            attr_first = static_cast<std::uint32_t>(r_.edge_attributes.size());
            attr_count = static_cast<std::uint32_t>(items.size());
            std::uint64_t h = attr_count;
            for (const auto& a : items) {
                const interned_pair p{r_.strings.intern(a.first), r_.strings.intern(a.second)};
                r_.edge_attributes.push_back(p);
                h = (h * 0x9E3779B97F4A7C15u) ^ (std::uint64_t(p.name) << 32 | p.value);
            }
            // Statements often repeat a set of attributes: keep one copy.
            if (attr_count != 0) {
                auto seen = runs_.try_emplace(run_hash{h}, run_start{attr_first});
                if (!seen.second) {
                    const std::uint32_t earlier = seen.first->second.first;
                    if (std::equal(r_.edge_attributes.begin() + attr_first, r_.edge_attributes.end(),
                                   r_.edge_attributes.begin() + earlier,
                                   [](const interned_pair& a, const interned_pair& b) {
                                       return a.name == b.name && a.value == b.value;
                                   }) &&
                        earlier + attr_count <= attr_first) {
                        r_.edge_attributes.resize(attr_first);
                        attr_first = earlier;
                    }
                }
            }
        }
        for (std::size_t i = base; i + 1 < chain_.size(); ++i) {
            const std::vector<std::uint32_t>& sources = expand(chain_[i], single_source_);
            if (sources.empty())
                continue;
            const std::vector<std::uint32_t>& targets = expand(chain_[i + 1], single_target_);
            for (std::size_t s = 0; s < sources.size(); ++s)
                for (std::size_t t = 0; t < targets.size(); ++t)
                    add_edge(sources[s], targets[t], attr_first, attr_count);
        }
        chain_.resize(base);
    }

    // The node endpoints of an endpoint in ascending name order: a node
    // gives itself (in single), a subgraph its kept expansion, rebuilt with
    // a worklist (each subgraph once) when a member changed since.
    const std::vector<std::uint32_t>& expand(const endpoint& e, std::vector<std::uint32_t>& single) {
        if (!e.subgraph) {
            single.assign(1, e.node);
            return single;
        }
        subgraph_record& top = *const_cast<subgraph_record*>(e.subgraph);
        if (top.expansion_valid)
            return top.expansion;
        const std::uint64_t stamp = ++stamp_;
        std::vector<std::uint32_t>& out = top.expansion;
        out.clear();
        work_members_.assign(1, e);
        while (!work_members_.empty()) {
            member m = work_members_.back();
            work_members_.pop_back();
            if (!m.subgraph) {
                out.push_back(m.node);
                continue;
            }
            subgraph_record& r = *const_cast<subgraph_record*>(m.subgraph);
            if (r.stamp == stamp)
                continue;
            r.stamp = stamp;
            if (&r != &top && !r.expansion_valid)
                r.valid_ancestor = true;
            work_members_.insert(work_members_.end(), r.members.begin(), r.members.end());
        }
        const node_table& nodes = r_.nodes;
        std::sort(out.begin(), out.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return nodes[a].name < nodes[b].name; });
        out.erase(std::unique(out.begin(), out.end()), out.end());
        top.expansion_valid = true;
        return out;
    }

    void add_edge(std::uint32_t source, std::uint32_t target, std::uint32_t attr_first, std::uint32_t attr_count) {
        if (r_.strict) {
            if (source == target || !existing_edges_.insert(edge_key{(std::uint64_t(source) << 32) | target}).second)
                return;
        }
        r_.edges.push_back({source, target, attr_first, attr_count});
    }

    tokenizer tok_;
    bool have_peek_ = false;
    token peek_;
    bool want_directed_;
    dot_parse_result& r_;
    std::unordered_map<std::string, subgraph_record> subgraphs_;
    subgraph_record* root_;
    subgraph_record* current_;
    attr_map scratch_;  // graph attributes of subgraphs, which go nowhere
    unsigned long anonymous_count_ = 0;
    int depth_ = 0;
    std::unordered_set<edge_key, edge_key_hash> existing_edges_;
    std::vector<endpoint> chain_;
    std::vector<std::uint32_t> single_source_, single_target_;
    std::unordered_map<run_hash, run_start, run_hash_hash> runs_;
    std::vector<subgraph_record*> work_records_;
    std::vector<member> work_members_;
    std::uint64_t stamp_ = 0;
};

}  // namespace
}  // namespace read_graphviz_detail

namespace detail {
namespace graph {

namespace {
// Process-wide and never reset: two reads in one process never hand out the
// same identifier. Unsigned so that wrapping after 2^32 edges is defined.
std::atomic<std::uint32_t> edge_counter{0};
}  // namespace

bool read_graphviz_new(const std::string& text, mutate_graph* graph) {
    using namespace read_graphviz_detail;
    if (!graph)
        VANTLE_THROW_EXCEPTION(std::invalid_argument("read_graphviz: the graph to read into is null"));
    const bool want_directed = graph->graph_is_directed();
    const char_classes classes{std::locale()};

    dot_parse_result result;
    {
        parser p(text, classes, want_directed, result);
        p.parse_graph();
    }

    const node_table& nodes = result.nodes;
    std::vector<node_ref> order(nodes.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i].node = i;
    std::sort(order.begin(), order.end(),
              [&](node_ref a, node_ref b) { return nodes[a.node].name < nodes[b.node].name; });
    for (node_ref n : order) {
        const node_entry& node = nodes[n.node];
        graph->add_vertex(node.name);
        for (const auto& a : node.attributes.items())
            graph->set_vertex_attribute(a.first, node.name, a.second);
    }
    // Each edge is let go once replayed, so the caller's graph grows into
    // the memory the parse result gives back instead of on top of it.
    while (!result.edges.empty()) {
        const edge_record& e = result.edges.front();
        edge_id id(static_cast<std::int32_t>(edge_counter.fetch_add(1, std::memory_order_relaxed)));
        graph->add_edge(id, nodes[e.source].name, nodes[e.target].name);
        for (std::uint32_t i = 0; i < e.attr_count; ++i) {
            const interned_pair& a = result.edge_attributes[e.attr_first + i];
            graph->set_edge_attribute(result.strings[a.name], id, result.strings[a.value]);
        }
        result.edges.pop_front();
    }
    for (const auto& a : result.root_attributes.items())
        graph->set_graph_attribute(a.first, a.second);
    graph->finish_graph();
    return true;
}

}  // namespace graph
}  // namespace detail
}  // namespace vantle
