// The GraphML reader: one streaming pass over the document records the keys,
// the selected graphs and a compact table of their nodes, edges and data
// (interned ids, values as spans of one text pool); the walk then makes the
// caller's calls in the reader's order: keys, graph defaults, graph data,
// nodes, edges.
#include <vantle/exception/wrapexcept.hpp>
#include <vantle/graph/graphml.hpp>
#include <vantle/graph/property_tree_error.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantle {

namespace {

// Turns a GraphML stream into calls on a mutate_graph in two stages. The input class feeds a
// sliding window of bytes to the pass, which keeps a stack of open elements and files what matters
// into a document of compact tables. The graphml_reader then resolves keys and replays those
// tables as graph, vertex and edge calls. The parse ends before the first call on the graph, so a
// syntax error leaves the graph untouched, while a missing attribute is reported in the middle of
// the replay. The constant below marks an absent index throughout, so no real index may reach it.
constexpr std::uint32_t missing = 0xFFFFFFFFu;

[[noreturn]] void too_large() {
    VANTLE_THROW_EXCEPTION(std::length_error("document too large"));
}

std::uint32_t narrow(std::size_t n) {
    // The largest 32-bit value is refused as well, because it is the marker for an absent index.
    if (n >= missing)
        too_large();
    return static_cast<std::uint32_t>(n);
}

// A missing attribute the walk needed, named by its path as a tree lookup
// would name it.
[[noreturn]] void get_child(const char* path) {
    VANTLE_THROW_EXCEPTION(property_tree::ptree_bad_path("No such node", path));
}

// ---------------------------------------------------------------------------
// Input: a window over the stream's buffer, refilled as the parser moves on.
// Only the bytes not yet consumed are kept, so the document is never held
// whole; newlines of the bytes let go are counted for error lines.

class input {
public:
    // The window starts out empty, with both pointers at its start, so the first call to more()
    // does the first read.
    explicit input(std::streambuf* buf) : buf_(buf), window_(window_size) { p_ = e_ = window_.data(); }

    // Refills only once the window is used up. cur() and bump() may be used only after this or
    // ensure() has returned true. A refill moves the bytes, so pointers taken from pos() or end()
    // before it are stale.
    bool more() { return p_ != e_ || fill(0); }
    char cur() const { return *p_; }
    void bump() { ++p_; }
    const char* pos() const { return p_; }
    const char* end() const { return e_; }
    void set_pos(const char* p) { p_ = p; }

    // At least n bytes from the current position, unless the data ends.
    bool ensure(std::size_t n) {
        // One read may bring fewer bytes than asked for, hence the loop. When the data ends early
        // the remaining bytes stay unread and can still be consumed one by one.
        while (static_cast<std::size_t>(e_ - p_) < n)
            if (!fill(n))
                return false;
        return true;
    }

    // Looks ahead without moving the position; too little data left counts as no match.
    bool starts_with(const char* s, std::size_t n) { return ensure(n) && std::memcmp(p_, s, n) == 0; }

    // 1 plus the newlines before the current position.
    unsigned long line() const {
        // Newlines of dropped bytes are already in lines_; those between the window's start and
        // the position are counted on demand, which keeps bump() cheap.
        return 1 + lines_ + static_cast<unsigned long>(std::count(static_cast<const char*>(window_.data()), p_, '\n'));
    }

    // Reads what is left, so the stream ends where a full read ends.
    void drain() {
        if (!buf_)
            return;
        // The window serves as scratch space here, so its text is lost: line() must be asked
        // before draining, and parsing cannot go on afterwards.
        while (buf_->sgetn(window_.data(), static_cast<std::streamsize>(window_.size())) > 0) {
        }
        eof_ = true;
    }

private:
    static constexpr std::size_t window_size = 1 << 16;

    // Drops the consumed bytes and reads more after the kept ones; false at
    // the end of the data.
    bool fill(std::size_t want) {
        if (eof_ || !buf_)
            return false;
        char* base = window_.data();
        // Must come before the move below, which overwrites the consumed bytes these newlines are
        // in.
        lines_ += static_cast<unsigned long>(std::count(static_cast<const char*>(base), p_, '\n'));
        const std::size_t kept = static_cast<std::size_t>(e_ - p_);
        std::memmove(base, p_, kept);
        // Grows when the request would not fit or less than 32 KiB would be free to read into.
        // With 40,000 bytes kept in a 65,536-byte window only 25,536 are free, so a small request
        // doubles it to 131,072.
        if (window_.size() < kept + want || window_.size() - kept < window_size / 2) {
            window_.resize(std::max(window_.size() * 2, kept + want + window_size));
            // Resizing may have moved the storage, so the old base cannot be used.
            base = window_.data();
        }
        // Set before reading, so that the kept bytes remain readable even when the read below
        // finds the end.
        p_ = base;
        e_ = base + kept;
        const std::streamsize n = buf_->sgetn(e_, static_cast<std::streamsize>(window_.size() - kept));
        if (n <= 0) {
            eof_ = true;
            return false;
        }
        e_ += n;
        return true;
    }

    std::streambuf* buf_;
    std::vector<char> window_;
    const char* p_;
    // Not const, unlike p_, because the next read writes its bytes here.
    char* e_;
    // Newlines in the bytes already dropped from the window.
    unsigned long lines_ = 0;
    bool eof_ = false;
};

// ---------------------------------------------------------------------------
// What the pass keeps.

// Strings looked up by content: an open-addressing index over spans of one
// pool, so a hundred thousand node ids cost their bytes and a few words.
class interner {
public:
    // The slot count must remain a power of two, since a hash is reduced to a slot by masking with
    // the count minus one; doubling keeps it so.
    interner() : slots_(64, missing) {}

    // Returns the index of an equal string already stored, or stores s under the next one. Indices
    // run from 0 in order of first appearance, so the walk can use them as positions in plain
    // vectors.
    std::uint32_t intern(std::string_view s) {
        const std::size_t h = std::hash<std::string_view>()(s);
        const std::size_t mask = slots_.size() - 1;
        // Linear probing: a collision moves on to the next slot, wrapping at the end. The loop
        // stops because at least half of the slots are free.
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            const std::uint32_t idx = slots_[i];
            if (idx == missing) {
                const std::uint32_t n = narrow(entries_.size());
                // The offset is the pool's size before the append, so this line has to come first.
                entries_.push_back(entry{pool_.size(), narrow(s.size()), static_cast<std::uint32_t>(h)});
                pool_.append(s.data(), s.size());
                slots_[i] = n;
                // Keeps the table at most half full: the 33rd string makes 66 > 64 and the slots
                // grow to 128.
                if (entries_.size() * 2 > slots_.size())
                    grow();
                return n;
            }
            const entry& e = entries_[idx];
            // The stored hash bits rule out most unequal strings without touching the pool; the
            // comparison of the text decides.
            if (e.hash == static_cast<std::uint32_t>(h) && view(idx) == s)
                return idx;
        }
    }

    // The view points into the pool, so a later intern() that makes the pool grow leaves it
    // dangling.
    std::string_view view(std::uint32_t idx) const {
        const entry& e = entries_[idx];
        return std::string_view(pool_.data() + e.offset, e.size);
    }
    std::size_t size() const { return entries_.size(); }

private:
    struct entry {
        std::size_t offset;
        std::uint32_t size;
        std::uint32_t hash;
    };

    void grow() {
        std::vector<std::uint32_t> bigger(slots_.size() * 2, missing);
        const std::size_t mask = bigger.size() - 1;
        for (std::uint32_t n = 0; n < entries_.size(); ++n) {
            // The hash is computed again because an entry keeps just its low 32 bits. Entries are
            // known to differ, so a free slot is enough and no text is compared.
            std::size_t i = std::hash<std::string_view>()(view(n)) & mask;
            while (bigger[i] != missing)
                i = (i + 1) & mask;
            bigger[i] = n;
        }
        slots_.swap(bigger);
    }

    std::string pool_;
    std::vector<entry> entries_;
    std::vector<std::uint32_t> slots_;
};

// Grows in fixed blocks: a million records never move, and growing never
// holds an old and a new copy at once.
template <class T>
class chunked {
public:
    void push_back(const T& v) {
        // A block is added exactly when the last one is full, or at the first element. Its
        // elements are not initialised for plain record types; only those below size_ may be read.
        if (size_ % block == 0)
            blocks_.emplace_back(new T[block]);
        blocks_.back()[size_ % block] = v;
        ++size_;
    }
    T& operator[](std::size_t i) { return blocks_[i / block][i % block]; }
    const T& operator[](std::size_t i) const { return blocks_[i / block][i % block]; }
    T& back() { return (*this)[size_ - 1]; }
    std::size_t size() const { return size_; }
    // Frees the blocks wholly before element i; they must not be read again.
    void release_before(std::size_t i) {
        // Block i / 4096 itself stays: releasing before 5,000 frees block 0 and keeps block 1.
        // released_ only moves forward, so a smaller i later does nothing.
        for (std::size_t b = i / block; released_ < b; ++released_)
            blocks_[released_].reset();
    }

private:
    static constexpr std::size_t block = 4096;
    std::size_t released_ = 0;
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

// Values end to end in 64 KiB blocks; a value may cross a block boundary.
class byte_pool {
public:
    void append(const char* p, std::size_t n) {
        while (n != 0) {
            // The second test asks whether the block that starts at this offset is still to be
            // allocated.
            if (size_ % block == 0 && size_ / block == blocks_.size())
                blocks_.emplace_back(new char[block]);
            const std::size_t at = size_ % block;
            // Takes no more than the current block has room for. Ten bytes appended at offset
            // 65,530 put six in the first block and four in the next.
            const std::size_t k = std::min(n, block - at);
            std::memcpy(blocks_[size_ / block].get() + at, p, k);
            p += k;
            n -= k;
            size_ += k;
        }
    }
    void copy(std::size_t from, std::size_t to, std::string& out) const {
        // Replaces the contents but lets the caller's string keep its storage, so one buffer can
        // serve a whole loop.
        out.clear();
        while (from != to) {
            const std::size_t at = from % block;
            // Copies up to the end of the value or of the block, whichever is nearer, mirroring
            // how append() split it.
            const std::size_t k = std::min(to - from, block - at);
            out.append(blocks_[from / block].get() + at, k);
            from += k;
        }
    }
    std::size_t size() const { return size_; }
    void release_before(std::size_t offset) {
        for (std::size_t b = offset / block; released_ < b; ++released_)
            blocks_[released_].reset();
    }

private:
    static constexpr std::size_t block = 1 << 16;
    std::size_t released_ = 0;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t size_ = 0;
};

// The data elements of all nodes (or of all edges) in document order: the
// key of each and where its value ends; it starts where the previous ends.
struct data_table {
    chunked<std::uint32_t> keys;  // interned data key, or missing
    chunked<std::uint64_t> ends;
    byte_pool values;

    // The first value has no predecessor and starts at 0. This relies on ends being set in
    // document order, which holds because data elements that are kept never nest.
    void value(std::size_t i, std::string& out) const { values.copy(i == 0 ? 0 : ends[i - 1], ends[i], out); }
    // Data before i will not be read again.
    void release_before(std::size_t i) {
        if (i < 2)
            return;
        values.release_before(ends[i - 2]);
        keys.release_before(i - 1);
        ends.release_before(i - 1);
    }
};

// Graph data gets a string per element instead of a place in the shared tables.
struct graph_datum {
    // Interned data key, or missing when the element had no key attribute.
    std::uint32_t key;
    std::string value;
};

struct key_record {
    std::string id, for_value, name, type;
    // Separate from the text, so that an empty default element still counts as a default.
    bool has_default = false;
    std::string default_text;
};

struct graph_record {
    // Whether the attribute was present; the walk refuses a selected graph without it, even one
    // that has no edges.
    bool has_edgedefault = false;
    bool directed_default = false;
};

// The id is filled in when the attribute is read, so a node without one keeps the marker until the
// walk reports it.
struct node_record {
    std::uint32_t id;  // interned node id, or missing
    std::uint32_t graph;
    // The node's data are the rows from here up to the next record's first_data, or the end of the
    // table for the last node.
    std::uint32_t first_data;
};

// What an edge said about its own direction: empty or absent defers to the graph's default, and a
// value other than true counts as undirected. The three values fit in two bits.
enum : std::uint32_t { local_empty, local_true, local_other };

struct edge_record {
    std::uint32_t source;
    std::uint32_t target;
    std::uint32_t first_data;
    // For example, graph 5 with local_true is 5 << 2 | 1 = 21; 21 >> 2 gives 5 back and 21 & 3
    // gives 1.
    std::uint32_t graph_local;  // the graph, shifted left 2, and the edge's own directed attribute
    std::uint32_t graph() const { return graph_local >> 2; }
    std::uint32_t local() const { return graph_local & 3; }
};

// Filled by the pass and read by the walk. Records refer to graphs by position and to nodes and
// data keys by interned index. Edge ends are interned together with node ids, so an edge may name
// a node that is declared later or not at all.
struct document {
    bool have_graphml = false;
    std::vector<key_record> keys;
    std::vector<graph_record> graphs;  // selected ones, in start-tag order
    std::vector<graph_datum> graph_data;
    chunked<node_record> nodes;
    chunked<edge_record> edges;
    data_table node_data, edge_data;
    interner ids;        // node ids
    interner data_keys;  // key attributes of data elements
};

// ---------------------------------------------------------------------------
// The XML pass. Every element is parsed and checked the same way; what an
// element means for the graph (its role) decides only what is kept.

struct syntax_error {
    const char* message;
};

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Names are defined by what ends them, so bytes above 0x7F pass and UTF-8 names need no decoding.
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

// The caller keeps code at or below 0x10FFFF, so four bytes suffice. For 0x20AC the third branch
// gives E2 82 AC: 2 from the top bits, 2 from the middle six, 2C from the last six.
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

// Children of an ignored element are ignored too, so a whole unknown subtree is checked for syntax
// without leaving a record.
enum class role : std::uint8_t {
    ignored,
    graphml,
    key,
    default_value,
    graph,
    node,
    edge,
    node_data,
    edge_data,
    graph_data
};

// An entry of the stack of elements whose end has not been reached. Which table index refers to
// depends on the role; for a default element it is the record of the enclosing key.
struct open_element {
    role r;
    std::uint8_t seen;    // attributes already taken (the first of a name wins)
    std::uint32_t index;  // its record
};

class pass {
public:
    // Two values of wanted select every graph directly under the root; any other is a zero-based
    // position among them.
    pass(input& in, document& doc, std::size_t wanted)
        : in_(in), doc_(doc), all_(wanted == graphml_all_graphs || wanted == SIZE_MAX), wanted_(wanted) {}

    void run() {
        // A UTF-8 byte order mark is stepped over, as it would otherwise fail the check for a
        // leading '<'.
        if (in_.starts_with("\xEF\xBB\xBF", 3))
            in_.set_pos(in_.pos() + 3);
        for (;;) {
            // The end of the data is accepted here alone, with no element open; elsewhere running
            // out is an error.
            if (open_.empty()) {
                while (in_.more() && is_space(in_.cur()))
                    in_.bump();
                if (!in_.more())
                    return;
                if (in_.cur() != '<')
                    fail("expected <");
                in_.bump();
                markup();
                continue;
            }
            text_run();
            in_.bump();  // the '<' that ended the run
            if (in_.more() && in_.cur() == '/') {
                in_.bump();
                // The name in a closing tag is passed over, and the tag ends the innermost open
                // element.
                while (in_.more() && is_name_char(in_.cur()))
                    in_.bump();
                skip_space();
                expect_char('>', "expected >");
                close();
            } else {
                markup();
            }
        }
    }

private:
    [[noreturn]] void fail(const char* message) { throw syntax_error{message}; }

    void need_more() {
        if (!in_.more())
            fail("unexpected end of data");
    }

    void skip_space() {
        while (in_.more() && is_space(in_.cur()))
            in_.bump();
    }

    void expect_char(char c, const char* message) {
        need_more();
        if (in_.cur() != c)
            fail(message);
        in_.bump();
    }

    // Moves past the next occurrence of s, handing the bytes before it to
    // out when given; none is the end of the data.
    void skip_past(const char* s, std::size_t n, std::string* out) {
        // Each round searches the bytes in the window, hands over those that cannot begin a match,
        // and lets ensure() refill when too few remain.
        for (;;) {
            if (!in_.ensure(n)) {
                // Consumes the rest first, so the error names the last line of the document.
                while (in_.more())
                    in_.set_pos(in_.end());
                fail("unexpected end of data");
            }
            const char* p = in_.pos();
            // The last n - 1 bytes cannot hold a whole match but may begin one, so they stay for
            // the next round. With 10 bytes and a 3-byte s, starts 0 to 7 are tried.
            const char* limit = in_.end() - (n - 1);
            const void* hit = std::memchr(p, s[0], static_cast<std::size_t>(limit - p));
            const char* q = hit ? static_cast<const char*>(hit) : limit;
            if (hit && std::memcmp(q, s, n) == 0) {
                if (out)
                    out->append(p, q);
                in_.set_pos(q + n);
                return;
            }
            // The first byte matched but the rest did not, so just that byte is passed. In --->,
            // the try at 0 fails and the one at 1 succeeds.
            if (hit)
                ++q;
            if (out)
                out->append(p, q);
            in_.set_pos(q);
        }
    }

    // Text directly inside the innermost element, once decoded, goes to
    // that element's value if it is one the walk reads.
    void keep(const std::string& piece) {
        if (piece.empty())
            return;
        // Needs an open element. Pieces are joined in order and a child's text goes to the child,
        // so a<b>c</b>d inside a data element gives ad.
        const open_element& e = open_.back();
        switch (e.r) {
            case role::node_data:
                doc_.node_data.values.append(piece.data(), piece.size());
                break;
            case role::edge_data:
                doc_.edge_data.values.append(piece.data(), piece.size());
                break;
            case role::graph_data:
                doc_.graph_data[e.index].value += piece;
                break;
            case role::default_value:
                doc_.keys[e.index].default_text += piece;
                break;
            default:
                break;
        }
    }

    role child_role(std::string_view name) {
        // This function also counts graphs and notes the root, so it must be called exactly once
        // for each element.
        const role parent = open_.empty() ? role::ignored : open_.back().r;
        if (open_.empty()) {
            // The first top-level graphml element becomes the root; a later one is ignored with
            // its contents.
            if (!doc_.have_graphml && name == "graphml") {
                doc_.have_graphml = true;
                return role::graphml;
            }
            return role::ignored;
        }
        switch (parent) {
            case role::graphml:
                if (name == "key")
                    return role::key;
                if (name == "graph") {
                    // Counts graphs directly under the root, so 1 picks the second. Graphs nested
                    // in a selected one come along through the graph case below and do not count.
                    const bool selected = all_ || top_graphs_ == wanted_;
                    ++top_graphs_;
                    return selected ? role::graph : role::ignored;
                }
                return role::ignored;
            case role::key:
                // After the first default element of a key, further ones are ignored.
                if (name == "default" && !doc_.keys[open_.back().index].has_default)
                    return role::default_value;
                return role::ignored;
            case role::graph:
                if (name == "node")
                    return role::node;
                if (name == "edge")
                    return role::edge;
                if (name == "graph")
                    return role::graph;
                // Data elements are kept for the first selected graph and ignored for those after
                // it.
                if (name == "data" && open_.back().index == first_graph_)
                    return role::graph_data;
                return role::ignored;
            case role::node:
                // A graph inside a node is ignored, so nodes never nest and the data rows of each
                // node are adjacent.
                return name == "data" ? role::node_data : role::ignored;
            case role::edge:
                return name == "data" ? role::edge_data : role::ignored;
            default:
                return role::ignored;
        }
    }

    // Makes the record an element of this role keeps.
    open_element open(role r) {
        open_element e{r, 0, 0};
        // The new element is not on the stack yet, so open_.back() is still its parent: the key of
        // a default, or the graph of a node or edge.
        switch (r) {
            case role::key:
                e.index = narrow(doc_.keys.size());
                doc_.keys.emplace_back();
                break;
            case role::default_value:
                doc_.keys[open_.back().index].has_default = true;
                e.index = open_.back().index;
                break;
            case role::graph:
                e.index = narrow(doc_.graphs.size());
                // A graph number loses two bits to the edge's direction flag, so the limit is a
                // quarter of the usual one.
                if (e.index >= (missing >> 2))
                    too_large();
                if (first_graph_ == missing)
                    first_graph_ = e.index;
                doc_.graphs.emplace_back();
                break;
            case role::node:
                e.index = narrow(doc_.nodes.size());
                // The data table's present size is where this node's rows will begin, should it
                // have any.
                doc_.nodes.push_back(node_record{missing, open_.back().index, narrow(doc_.node_data.keys.size())});
                break;
            case role::edge:
                e.index = narrow(doc_.edges.size());
                doc_.edges.push_back(edge_record{missing, missing, narrow(doc_.edge_data.keys.size()),
                                                 open_.back().index << 2 | local_empty});
                break;
            case role::node_data:
            case role::edge_data: {
                data_table& t = r == role::node_data ? doc_.node_data : doc_.edge_data;
                e.index = narrow(t.keys.size());
                t.keys.push_back(missing);
                // Placeholder that keeps keys and ends the same length; close() writes the real
                // end.
                t.ends.push_back(0);
                break;
            }
            case role::graph_data:
                e.index = narrow(doc_.graph_data.size());
                doc_.graph_data.push_back(graph_datum{missing, std::string()});
                break;
            default:
                break;
        }
        return e;
    }

    // An element's content ended: its value is complete.
    void close() {
        // Copied because the pop destroys the entry. An element's text has been appended by now,
        // so the pool's size is where its value ends.
        const open_element e = open_.back();
        open_.pop_back();
        if (e.r == role::node_data)
            doc_.node_data.ends[e.index] = doc_.node_data.values.size();
        else if (e.r == role::edge_data)
            doc_.edge_data.ends[e.index] = doc_.edge_data.values.size();
    }

    // Keeps an attribute the element's role needs; the first of a name wins.
    void attribute(open_element& e, std::string_view name, const std::string& value) {
        // Claims one bit per attribute name. The name is compared first in each condition, so a
        // bit is set only by its own attribute, and a repeat falls through without effect. Bits
        // are reused between roles, since an element has one role.
        auto first = [&](int bit) {
            if (e.seen & (1u << bit))
                return false;
            e.seen = static_cast<std::uint8_t>(e.seen | (1u << bit));
            return true;
        };
        switch (e.r) {
            case role::key: {
                key_record& k = doc_.keys[e.index];
                if (name == "id" && first(0))
                    k.id = value;
                else if (name == "for" && first(1))
                    k.for_value = value;
                else if (name == "attr.name" && first(2))
                    k.name = value;
                else if (name == "attr.type" && first(3))
                    k.type = value;
                break;
            }
            case role::graph:
                if (name == "edgedefault" && first(0)) {
                    doc_.graphs[e.index].has_edgedefault = true;
                    // Any value other than directed makes the graph's default undirected.
                    doc_.graphs[e.index].directed_default = value == "directed";
                }
                break;
            case role::node:
                if (name == "id" && first(0))
                    doc_.nodes[e.index].id = doc_.ids.intern(value);
                break;
            case role::edge: {
                edge_record& r = doc_.edges[e.index];
                if (name == "source" && first(0)) {
                    r.source = doc_.ids.intern(value);
                } else if (name == "target" && first(1)) {
                    r.target = doc_.ids.intern(value);
                } else if (name == "directed" && first(2)) {
                    // An empty value is treated like an absent one and leaves the choice to the
                    // graph.
                    const std::uint32_t local = value.empty()     ? local_empty
                                                : value == "true" ? local_true
                                                                  : local_other;
                    // Replaces the two flag bits and keeps the graph number above them.
                    r.graph_local = (r.graph_local & ~3u) | local;
                }
                break;
            }
            case role::node_data:
                if (name == "key" && first(0))
                    doc_.node_data.keys[e.index] = doc_.data_keys.intern(value);
                break;
            case role::edge_data:
                if (name == "key" && first(0))
                    doc_.edge_data.keys[e.index] = doc_.data_keys.intern(value);
                break;
            case role::graph_data:
                if (name == "key" && first(0))
                    doc_.graph_data[e.index].key = doc_.data_keys.intern(value);
                break;
            default:
                break;
        }
    }

    // After a '<' that is not a closing tag: a declaration, comment, CDATA
    // section or element.
    void markup() {
        need_more();
        const char c = in_.cur();
        if (c == '?') {
            in_.bump();
            skip_past("?>", 2, nullptr);
            return;
        }
        if (c == '!') {
            if (in_.starts_with("!--", 3)) {
                in_.set_pos(in_.pos() + 3);
                skip_past("-->", 3, nullptr);
            } else if (in_.starts_with("![CDATA[", 8)) {
                in_.set_pos(in_.pos() + 8);
                // At top level there is no element to take the text.
                piece_.clear();
                // CDATA text is kept as written, without the trimming and the decoding of
                // references that ordinary text gets.
                skip_past("]]>", 3, open_.empty() ? nullptr : &piece_);
                if (!open_.empty())
                    keep(piece_);
            } else if (in_.starts_with("!DOCTYPE", 8)) {
                in_.set_pos(in_.pos() + 8);
                skip_doctype();
            } else {
                // Other declarations end at the first '>'.
                skip_past(">", 1, nullptr);
            }
            return;
        }
        name_.clear();
        while (in_.more() && is_name_char(in_.cur())) {
            name_ += in_.cur();
            in_.bump();
        }
        if (name_.empty()) {
            need_more();
            fail("expected element name");
        }
        // The record has to exist before the attributes are read, since each is stored into it as
        // it comes.
        open_element element = open(child_role(name_));
        for (;;) {
            skip_space();
            need_more();
            // Whatever cannot start an attribute name ends the list; the code after the loop
            // requires it to be '/' or '>'. need_more() has made sure there is a character to look
            // at.
            if (!is_name_char(in_.cur()))
                break;
            name_.clear();
            while (in_.more() && is_name_char(in_.cur())) {
                name_ += in_.cur();
                in_.bump();
            }
            skip_space();
            expect_char('=', "expected =");
            skip_space();
            need_more();
            const char quote = in_.cur();
            if (quote != '"' && quote != '\'')
                fail("expected ' or \"");
            in_.bump();
            attribute_value(quote);
            // Attributes of ignored elements have been parsed and checked by now; they are just
            // not kept.
            if (element.r != role::ignored)
                attribute(element, name_, scratch_);
        }
        // Pushed even when the tag closes itself, so that close() runs for <data key="k"/> too and
        // records the end of its empty value.
        open_.push_back(element);
        if (in_.cur() == '/') {
            in_.bump();
            expect_char('>', "expected >");
            close();
            return;
        }
        if (in_.cur() != '>')
            fail("expected >");
        in_.bump();
    }

    // The internal subset in brackets may hold '>' of its own.
    void skip_doctype() {
        // Counts open brackets. In <!DOCTYPE g [<!ENTITY a "b">]> the first '>' is met at depth 1
        // and skipped, and the one after the bracket ends the declaration.
        long depth = 0;
        for (; in_.more(); in_.bump()) {
            const char c = in_.cur();
            if (c == '[') {
                ++depth;
            } else if (c == ']') {
                --depth;
            } else if (c == '>' && depth <= 0) {
                in_.bump();
                return;
            }
        }
        fail("unexpected end of data");
    }

    void attribute_value(char quote) {
        std::string& out = scratch_;
        out.clear();
        for (;;) {
            const char* p = in_.pos();
            const char* e = in_.end();
            const char* q = p;
            while (q != e && *q != quote && *q != '&')
                ++q;
            out.append(p, q);
            in_.set_pos(q);
            // The window ran out before the value did. What was found is already saved, so the
            // loop refills and takes fresh pointers.
            if (q == e) {
                need_more();
                continue;
            }
            if (*q == quote) {
                in_.bump();
                return;
            }
            reference(out);
        }
    }

    // Character data up to the next '<', trimmed, with inner runs of white
    // space made one space, appended to the element's value.
    void text_run() {
        std::string& out = piece_;
        out.clear();
        text_run(out);
        keep(out);
    }

    void text_run(std::string& out) {
        // A space is written only when more text follows it: leading space finds started false,
        // and trailing space stays pending and is dropped. "  a \n b  " becomes "a b".
        bool started = false, pending_space = false;
        for (;;) {
            if (!in_.more())
                fail("unexpected end of data");
            const char c = in_.cur();
            if (c == '<')
                return;
            if (is_space(c)) {
                pending_space = started;
                in_.bump();
                continue;
            }
            if (pending_space) {
                out += ' ';
                pending_space = false;
            }
            started = true;
            // A decoded character goes straight to the output, so white space written as a
            // reference such as &#32; is neither trimmed nor merged.
            if (c == '&') {
                reference(out);
                continue;
            }
            // A run of plain bytes at once.
            const char* p = in_.pos();
            const char* e = in_.end();
            // The byte at p has been checked above, so each run has at least one. A run cut by the
            // window's end goes on in the next round with no space added.
            const char* q = p + 1;
            while (q != e && *q != '<' && *q != '&' && !is_space(*q))
                ++q;
            out.append(p, q);
            in_.set_pos(q);
        }
    }

    // At '&': a known reference is replaced, anything else stays as written.
    void reference(std::string& out) {
        static const struct {
            const char* text;
            std::size_t size;
            char replacement;
        } named[] = {{"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&amp;", 5, '&'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''}};
        for (const auto& n : named) {
            if (in_.starts_with(n.text, n.size)) {
                out += n.replacement;
                in_.set_pos(in_.pos() + n.size);
                return;
            }
        }
        // Only the ampersand is consumed; the rest is read as plain text, so &nbsp; comes out
        // unchanged.
        if (!in_.starts_with("&#", 2)) {
            out += '&';
            in_.bump();
            return;
        }
        in_.set_pos(in_.pos() + 2);
        const unsigned long limit = 0x10FFFF;
        unsigned long code = 0;
        bool overflow = false;
        if (in_.more() && in_.cur() == 'x') {
            in_.bump();
            for (; in_.more(); in_.bump()) {
                int digit;
                const char c = in_.cur();
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                else
                    break;
                code = code * 16 + static_cast<unsigned long>(digit);
                // Going on from the capped value stays within unsigned long and above the limit,
                // so the remaining digits are still consumed and the flag stays set.
                if (code > limit) {
                    overflow = true;
                    code = limit + 1;  // saturate instead of wrapping
                }
            }
        } else {
            for (; in_.more() && in_.cur() >= '0' && in_.cur() <= '9'; in_.bump()) {
                code = code * 10 + static_cast<unsigned long>(in_.cur() - '0');
                if (code > limit) {
                    overflow = true;
                    code = limit + 1;
                }
            }
        }
        // The terminator is checked before the range, so a reference with both errors is reported
        // for the missing semicolon.
        need_more();
        if (in_.cur() != ';')
            fail("expected ;");
        if (overflow)
            fail("invalid numeric character entity");
        in_.bump();
        append_utf8(out, code);
    }

    input& in_;
    document& doc_;
    const bool all_;
    const std::size_t wanted_;
    // Graphs seen directly under the root so far, selected or not.
    std::size_t top_graphs_ = 0;
    std::uint32_t first_graph_ = missing;
    std::vector<open_element> open_;
    std::string name_;
    // The attribute value being read; it is separate from name_, which must survive until both are
    // handed to attribute().
    std::string scratch_;
    std::string piece_;
};

void read_xml_internal(std::istream& in, document& doc, std::size_t graph_index) {
    in.unsetf(std::ios_base::skipws);
    input source(in.rdbuf());
    // Reading the buffer leaves the stream's state as it was, so a stream
    // that is not good now would not be good after a full read either.
    if (!in.good()) {
        source.drain();
        VANTLE_THROW_EXCEPTION(property_tree::xml_parser::xml_parser_error("read error", std::string(), 0));
    }
    pass p(source, doc, graph_index);
    try {
        p.run();
    } catch (const syntax_error& e) {
        // Taken before draining, which overwrites the window that the count reads.
        const unsigned long line = source.line();
        source.drain();
        VANTLE_THROW_EXCEPTION(property_tree::xml_parser::xml_parser_error(e.message, std::string(), line));
    }
}

// ---------------------------------------------------------------------------
// The walk over what the pass kept.

enum key_kind { graph_key, node_key, edge_key, hyperedge_key, port_key, endpoint_key, all_key, graphml_key };

// What the walk needs of a declared key. The default member values also serve as the entry for
// keys that were never declared.
struct key_info {
    key_kind kind = graph_key;
    std::string name;
    std::string type;
};

// Stored in the map below as a type of this file, so the map's template
// code stays out of the library's exports (as for every container here).
struct default_value {
    std::string text;
};

// Points into the reader's two maps. Both keep their elements in place as they grow, so the
// pointers hold as long as no entry is removed.
struct key_default {
    const std::string* name;
    const std::string* value;
    const std::string* type;
};

// Serves a single run: its tables and lists are filled and never reset, and doc_ points at a local
// of run(), so the helpers that use it are valid only during that call.
class graphml_reader {
public:
    explicit graphml_reader(mutate_graph& g) : g_(g) {}

    void run(std::istream& in, std::size_t graph_index) {
        document doc;
        // Completes the whole parse before the graph is touched.
        read_xml_internal(in, doc, graph_index);
        doc_ = &doc;
        if (!doc.have_graphml)
            get_child("graphml");

        for (const key_record& k : doc.keys) {
            key_info info;
            if (!kind_of(k.for_value, info.kind))
                VANTLE_THROW_EXCEPTION(parse_error("Attribute for is not valid: " + k.for_value));
            info.name = k.name;
            info.type = k.type;
            // When an id is declared twice the later name, type and kind replace the earlier ones,
            // but an earlier default stays unless the later key has its own.
            keys_[k.id] = std::move(info);
            if (k.has_default)
                key_defaults_[k.id].text = k.default_text;
        }
        // Defaults per kind in ascending id order, resolved once.
        for (const auto& d : key_defaults_) {
            // The entry exists, because each default was stored together with its key. Graph
            // defaults are applied at once, node and edge defaults wait for their vertices and
            // edges, and those of other kinds are passed over.
            const key_info& info = keys_[d.first];
            key_default entry{&info.name, &d.second.text, &info.type};
            if (info.kind == graph_key)
                g_.set_graph_data(*entry.name, *entry.value, *entry.type);
            else if (info.kind == node_key)
                node_defaults_.push_back(entry);
            else if (info.kind == edge_key)
                edge_defaults_.push_back(entry);
        }
        // Data keys resolved once each.
        for (std::uint32_t i = 0; i < doc.data_keys.size(); ++i) {
            // Entries are added in index order, so an interned data key is directly its position
            // in data_keys_ and no string is looked up per data element.
            auto it = keys_.find(std::string(doc.data_keys.view(i)));
            data_keys_.push_back(it == keys_.end() ? &undeclared_ : &it->second);
        }

        for (const graph_datum& d : doc.graph_data) {
            const key_info& info = key_of(d.key);
            g_.set_graph_data(info.name, d.value, info.type);
        }

        // Sized once for every interned id, including those named by edges alone. The vector never
        // grows afterwards, so references returned by ensure_vertex() stay valid.
        vertices_.resize(doc.ids.size());
        created_.resize(doc.ids.size());
        std::string text;
        const std::vector<std::uint32_t> nodes = in_graph_order(doc.nodes);
        for (std::size_t k = 0; k < doc.nodes.size(); ++k) {
            // An empty order means that position k is already the record wanted.
            const std::uint32_t n = nodes.empty() ? static_cast<std::uint32_t>(k) : nodes[k];
            const node_record& node = doc.nodes[n];
            if (node.id == missing)
                get_child("<xmlattr>/id");
            // A repeated id yields the vertex made before, and the data below are then set on it
            // again.
            const any& vertex = ensure_vertex(node.id);
            // The end comes from the next record in the document, n + 1, and not from the next one
            // visited, because the data rows follow document order.
            const std::size_t end = n + 1 < doc.nodes.size() ? doc.nodes[n + 1].first_data : doc.node_data.keys.size();
            for (std::size_t i = node.first_data; i < end; ++i) {
                const key_info& info = key_of(doc.node_data.keys[i]);
                doc.node_data.value(i, text);
                g_.set_vertex_data(info.name, vertex, text, info.type);
            }
            // In document order the tables are read once, front to back: what
            // has been replayed is let go, so the caller's graph grows into it.
            if (nodes.empty()) {
                // Frees only blocks before the one holding n, so the reference node can still be
                // used below.
                doc.nodes.release_before(n);
                doc.node_data.release_before(node.first_data);
            }
        }

        // Edges come after every node has been replayed, so vertices are created in node order
        // first and an edge adds only those ids that no node declared.
        const std::vector<std::uint32_t> edges = in_graph_order(doc.edges);
        // Runs on across graphs: edges are grouped by graph number, so each graph takes up where
        // the one before stopped.
        std::size_t next = 0;
        for (std::uint32_t graph = 0; graph < doc.graphs.size(); ++graph) {
            if (!doc.graphs[graph].has_edgedefault)
                get_child("<xmlattr>/edgedefault");
            const bool default_directed = doc.graphs[graph].directed_default;
            for (; next < doc.edges.size(); ++next) {
                const std::uint32_t n = edges.empty() ? static_cast<std::uint32_t>(next) : edges[next];
                const edge_record& e = doc.edges[n];
                if (e.graph() != graph)
                    break;
                if (e.source == missing)
                    get_child("<xmlattr>/source");
                if (e.target == missing)
                    get_child("<xmlattr>/target");
                const bool directed = e.local() == local_empty ? default_directed : e.local() == local_true;
                // The target graph has one fixed direction, so a single edge that differs from it
                // ends the read; what was added before stays in the graph.
                if (directed != g_.graph_is_directed()) {
                    if (directed)
                        VANTLE_THROW_EXCEPTION(directed_graph_error());
                    VANTLE_THROW_EXCEPTION(undirected_graph_error());
                }
                const any edge = handle_edge(e.source, e.target);
                // Defaults go first, so that the edge's own data below are set after them.
                for (const key_default& d : edge_defaults_)
                    g_.set_edge_data(*d.name, edge, *d.value, *d.type);
                const std::size_t end =
                    n + 1 < doc.edges.size() ? doc.edges[n + 1].first_data : doc.edge_data.keys.size();
                for (std::size_t i = e.first_data; i < end; ++i) {
                    const key_info& info = key_of(doc.edge_data.keys[i]);
                    doc.edge_data.value(i, text);
                    g_.set_edge_data(info.name, edge, text, info.type);
                }
                if (edges.empty()) {
                    doc.edges.release_before(n);
                    doc.edge_data.release_before(e.first_data);
                }
            }
        }
    }

private:
    static bool kind_of(const std::string& v, key_kind& kind) {
        static const std::pair<const char*, key_kind> kinds[] = {
            {"graph", graph_key}, {"node", node_key},         {"edge", edge_key}, {"hyperedge", hyperedge_key},
            {"port", port_key},   {"endpoint", endpoint_key}, {"all", all_key},   {"graphml", graphml_key}};
        for (const auto& k : kinds) {
            if (v == k.first) {
                kind = k.second;
                return true;
            }
        }
        return false;
    }

    // Undeclared keys read as an empty name and type.
    const key_info& key_of(std::uint32_t key) const {
        // Reported here, when the data element is replayed, and not while parsing.
        if (key == missing)
            get_child("<xmlattr>/key");
        return *data_keys_[key];
    }

    static std::uint32_t graph_of(const node_record& r) { return r.graph; }
    static std::uint32_t graph_of(const edge_record& r) { return r.graph(); }

    // Record positions grouped by graph in list order, document order
    // within each graph (a counting sort); empty when there is one graph
    // and the document order is the order.
    template <class Record>
    std::vector<std::uint32_t> in_graph_order(const chunked<Record>& records) const {
        std::vector<std::uint32_t> order;
        const std::size_t graphs = doc_->graphs.size();
        if (graphs <= 1)
            return order;
        order.resize(records.size());
        // One slot more than there are graphs, so that the counts can be stored shifted by one.
        std::vector<std::uint32_t> start(graphs + 1, 0);
        for (std::size_t i = 0; i < records.size(); ++i)
            ++start[graph_of(records[i]) + 1];
        // Turns the counts into starting positions. Records in graphs 0, 1, 0 count to {0, 2, 1}
        // and sum to {0, 2, 3}, and the pass below places them in the order 0, 2, 1.
        for (std::size_t g = 0; g < graphs; ++g)
            start[g + 1] += start[g];
        // Reading in document order and advancing each graph's start keeps that order within a
        // graph.
        for (std::size_t i = 0; i < records.size(); ++i)
            order[start[graph_of(records[i])]++] = static_cast<std::uint32_t>(i);
        return order;
    }

    // Creates the vertex at the first mention of its id, by a node or an edge, and applies the
    // node defaults that one time, before any data of the node itself.
    const any& ensure_vertex(std::uint32_t id) {
        if (created_[id])
            return vertices_[id];
        vertices_[id] = g_.add_vertex();
        created_[id] = true;
        const any& v = vertices_[id];
        for (const key_default& d : node_defaults_)
            g_.set_vertex_data(*d.name, v, *d.value, *d.type);
        return v;
    }

    any handle_edge(std::uint32_t source, std::uint32_t target) {
        // The source is made before the target when both are new. Creating the second does not
        // move the first, so s remains valid.
        const any& s = ensure_vertex(source);
        const any& t = ensure_vertex(target);
        std::pair<any, bool> added = g_.add_edge(s, t);
        // The flag is false when the graph refused the edge; the error names both ends by the ids
        // used in the document.
        if (!added.second)
            VANTLE_THROW_EXCEPTION(
                bad_parallel_edge(std::string(doc_->ids.view(source)), std::string(doc_->ids.view(target))));
        return std::move(added.first);
    }

    mutate_graph& g_;
    const document* doc_ = nullptr;
    std::unordered_map<std::string, key_info> keys_;
    std::map<std::string, default_value> key_defaults_;
    std::vector<key_default> node_defaults_;
    std::vector<key_default> edge_defaults_;
    std::vector<const key_info*> data_keys_;
    // Vertex handles by interned node id.
    std::vector<any> vertices_;
    // Tells whether the handle at the same position has been created yet.
    std::vector<bool> created_;
    const key_info undeclared_{};
};

}  // namespace

// An exception from the walk passes through to the caller with no undoing, so the graph then holds
// whatever was added before it.
void read_graphml(std::istream& in, mutate_graph& g, std::size_t graph_index) {
    graphml_reader reader(g);
    reader.run(in, graph_index);
}

}  // namespace vantle
