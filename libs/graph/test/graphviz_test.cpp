// DOT reader tests: DOT text against the call log of a recording graph, or
// against the exception class and exact message.
#include <vantle/exception/exception.hpp>
#include <vantle/graph/detail/read_graphviz_new.hpp>
#include <vantle/graph/graphviz.hpp>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using vantle::detail::graph::edge_id;

// Logs every call; edge ids are logged relative to the first id of the read
// so the expected logs do not depend on how many edges earlier tests read.
class recording_graph : public vantle::detail::graph::mutate_graph {
public:
    explicit recording_graph(bool directed) : directed_(directed) {}

    // Counts its own calls, and CallLogs then requires exactly one per read, however many edges
    // the text holds.
    bool graph_is_directed() const override {
        ++directed_queries;
        return directed_;
    }
    void add_vertex(const std::string& node) override { log("V(" + node + ")"); }
    void add_edge(const edge_id& e, const std::string& s, const std::string& t) override {
        // The base must be taken while ids is still empty, so this test comes before the
        // push_back. If the reader hands out 41 and 42, first_ becomes 41 and the log shows 0 and
        // 1.
        if (ids.empty())
            first_ = e.value();
        // Keeps the absolute ids as well, because the tests on consecutive, shared and concurrent
        // ids cannot work from the rebased numbers in the log.
        ids.push_back(e);
        log("E(" + rel(e) + "," + s + "," + t + ")");
    }
    // The log keeps the parameter order, key before node, so color=red on node a reads
    // VA(color,a,red). Expected strings have to follow that order.
    void set_vertex_attribute(const std::string& k, const std::string& n, const std::string& v) override {
        log("VA(" + k + "," + n + "," + v + ")");
    }
    // The id goes through rel, so the edge must already have been added; before the first add_edge
    // the base is still 0 and the raw id would be logged.
    void set_edge_attribute(const std::string& k, const edge_id& e, const std::string& v) override {
        log("EA(" + k + "," + rel(e) + "," + v + ")");
    }
    void set_graph_attribute(const std::string& k, const std::string& v) override { log("G(" + k + "," + v + ")"); }
    void finish_graph() override { log("F"); }

    // One string of space-separated entries, so a single comparison covers the calls, their
    // arguments and their order. It stays empty until the first logged call, which the Errors test
    // relies on; the directedness query is not logged.
    std::string calls;
    std::vector<edge_id> ids;
    // Mutable because graph_is_directed is const and still has to count.
    mutable int directed_queries = 0;

private:
    std::string rel(const edge_id& e) const { return std::to_string(e.value() - first_); }
    // The space goes in front of each entry except the first, so neither end of the log has a
    // stray blank and the expected strings can be written plainly.
    void log(const std::string& s) {
        if (!calls.empty())
            calls += ' ';
        calls += s;
    }
    bool directed_;
    // Set by the first add_edge and then left alone, so one recorder serves one read: a second
    // read into the same object would go on counting from the first one's base.
    std::int32_t first_ = 0;
};

// One accepted text with the complete log it must produce. A row passes only if nothing is
// missing, added or reordered.
struct read_case {
    const char* name;
    // What the recorder answers when asked for its directedness. It has to agree with the graph or
    // digraph keyword in the text, otherwise the read throws instead of producing a log.
    bool directed;
    std::string text;
    std::string log;
};

// The expected logs fix the order of delivery. Vertices come in byte order of their names, each
// followed by its attributes in key order; then come the edges in statement order, each followed
// by its own attributes; finish_graph comes last. Node defaults are taken when a node is first
// named: in "a; node [c=1]; a; b" only b receives c.
TEST(ReadGraphviz, CallLogs) {
    // Subgraph endpoints expand to every pair, left side outermost: {a b} -> {c d} gives a-c, a-d,
    // b-c, b-d. Strict compares ordered pairs even in an undirected graph, so of "a -- b; a -- b;
    // a -- a; b -- a" the first and last survive as ids 0 and 1, and dropped edges use up no id. A
    // node named only inside an edge statement is not a member of its subgraph, which is why {a ->
    // b} -> c yields no edge to c. Unnamed subgraphs are numbered from 1, so ___subgraph_2 is {b}.
    const read_case cases[] = {
        {"empty undirected", false, "graph {}", "F"},
        {"keywords ignore case", false, "GRAPH {}", "F"},
        {"empty directed with name", true, "DiGraph g {}", "F"},
        {"strict empty", false, "STRICT graph x {}", "F"},
        {"quoted graph name", false, "graph \"my graph\" {}", "F"},
        {"chain", true, "digraph { a -> b -> c }", "V(a) V(b) V(c) E(0,a,b) E(1,b,c) F"},
        {"strict drops loops and repeats", false, "strict graph { a -- b; a -- b; a -- a; b -- a }",
         "V(a) V(b) E(0,a,b) E(1,b,a) F"},
        {"non-strict keeps all", false, "graph { a -- b; a -- b; a -- a }", "V(a) V(b) E(0,a,b) E(1,a,b) E(2,a,a) F"},
        {"subgraph endpoints", true, "digraph { {a b} -> {c d} }",
         "V(a) V(b) V(c) V(d) E(0,a,c) E(1,a,d) E(2,b,c) E(3,b,d) F"},
        {"subgraph members sorted", true, "digraph { x -> {d c b} }",
         "V(b) V(c) V(d) V(x) E(0,x,b) E(1,x,c) E(2,x,d) F"},
        {"edge-only nodes are not members", true, "digraph { {a -> b} -> c }", "V(a) V(b) V(c) E(0,a,b) F"},
        {"named subgraph reference", true, "digraph { subgraph s { a; b } subgraph s -> c }",
         "V(a) V(b) V(c) E(0,a,c) E(1,b,c) F"},
        {"nested members", true, "digraph { subgraph s { a subgraph t { b } } subgraph s -> c }",
         "V(a) V(b) V(c) E(0,a,c) E(1,b,c) F"},
        {"self-referencing subgraph", true, "digraph { subgraph s { a subgraph s } subgraph s -> b }",
         "V(a) V(b) E(0,a,b) F"},
        {"members named repeatedly", true,
         "digraph { subgraph s { a b a subgraph t { b } subgraph t a } subgraph s -> c }",
         "V(a) V(b) V(c) E(0,a,c) E(1,b,c) F"},
        {"anonymous subgraph names", true, "digraph { {a} {b} subgraph ___subgraph_2 -> c }",
         "V(a) V(b) V(c) E(0,b,c) F"},
        {"undefined subgraph expands to nothing", true, "digraph { subgraph s -> a }", "V(a) F"},
        {"strict with expansion", true, "strict digraph { {a b} -> {a b} }", "V(a) V(b) E(0,a,b) E(1,b,a) F"},
        {"node defaults", true, "digraph { node [color=red]; a; node [color=blue]; b; a -> b }",
         "V(a) VA(color,a,red) V(b) VA(color,b,blue) E(0,a,b) F"},
        {"defaults do not reach existing nodes", false, "graph { a; node [c=1]; a; b }", "V(a) V(b) VA(c,b,1) F"},
        {"node defaults scoped to subgraph", false, "graph { node [c=1]; subgraph s { node [c=2]; a } b }",
         "V(a) VA(c,a,2) V(b) VA(c,b,1) F"},
        {"subgraph inherits defaults", false, "graph { node [c=1] { d } }", "V(d) VA(c,d,1) F"},
        {"edge defaults scoped", true, "digraph { edge [w=1]; { edge [w=2]; a -> b } c -> d }",
         "V(a) V(b) V(c) V(d) E(0,a,b) EA(w,0,2) E(1,c,d) EA(w,1,1) F"},
        {"edge attributes override defaults", true, "digraph { edge [w=1]; a -> b [c=2, w=3] }",
         "V(a) V(b) E(0,a,b) EA(c,0,2) EA(w,0,3) F"},
        {"chain attributes on every edge", false, "graph { a -- b -- c [w=1] }",
         "V(a) V(b) V(c) E(0,a,b) EA(w,0,1) E(1,b,c) EA(w,1,1) F"},
        {"attribute without value", true, "digraph { a [x] }", "V(a) VA(x,a,true) F"},
        {"attribute lists and separators", false, "graph { a [z=1, y=2; x] [w=3,] }",
         "V(a) VA(w,a,3) VA(x,a,true) VA(y,a,2) VA(z,a,1) F"},
        {"defaults merged with own attributes", false, "graph { node [b=1, a=1, d=4]; x [a=2, c=3, a=5]; x [d=6] }",
         "V(x) VA(a,x,5) VA(b,x,1) VA(c,x,3) VA(d,x,6) F"},
        {"edge defaults merged with own attributes", true, "digraph { edge [w=1, c=0]; a -> b [w=2, a=1] }",
         "V(a) V(b) E(0,a,b) EA(a,0,1) EA(c,0,0) EA(w,0,2) F"},
        {"defaults changed one statement at a time", false, "graph { node [c=1]; node [a=1]; node [c=2]; x }",
         "V(x) VA(a,x,1) VA(c,x,2) F"},
        {"later value wins", false, "graph { a [x=1, x=2] a [x=3, y=1] a [y=2] }", "V(a) VA(x,a,3) VA(y,a,2) F"},
        {"vertices in byte order", false, "graph { b; B; \"\xc3\xa9\"; a; _ }", "V(B) V(_) V(a) V(b) V(\xc3\xa9) F"},
        {"concatenation", true, "digraph { \"a\" + \"b\" -> c }", "V(ab) V(c) E(0,ab,c) F"},
        {"concatenation of three", false, "graph { \"a\" + \"b\"+\"c\" }", "V(abc) F"},
        {"quoted keyword is identifier", false, "graph { \"node\" }", "V(node) F"},
        {"escapes", false, "graph { a [l=\"q\\\"w\\z\\\\\"] }", "V(a) VA(l,a,q\"w\\z\\\\) F"},
        {"backslash-newline in string", false, "graph { a [l=\"x\\\ny\"] }", "V(a) VA(l,a,xy) F"},
        {"escaped backslash before newline", false, "graph { a [l=\"x\\\\\ny\"] }", "V(a) VA(l,a,x\\\\\ny) F"},
        {"html string", true, "digraph { a [label=<b>x</b>] }", "V(a) VA(label,a,<b>x</b>) F"},
        {"html self-closing", true, "digraph { a [label=<br/>] }", "V(a) VA(label,a,<br/>) F"},
        {"html quoted bracket", false, "graph { a [l=<x y='>' z=\"<\">t</x>] }",
         "V(a) VA(l,a,<x y='>' z=\"<\">t</x>) F"},
        {"html cdata", false, "graph { a [l=<b><![CDATA[</b>]]></b>] }", "V(a) VA(l,a,<b><![CDATA[</b>]]></b>) F"},
        {"html node name", false, "graph { <i>n</i> }", "V(<i>n</i>) F"},
        // A subgraph's kept expansion follows later changes to it and to
        // the subgraphs it holds, cycles included.
        {"subgraph grows after use", true,
         "digraph { subgraph s { a } subgraph s -> x; subgraph s { b } subgraph s -> y }",
         "V(a) V(b) V(x) V(y) E(0,a,x) E(1,a,y) E(2,b,y) F"},
        {"nested subgraph grows after use", true,
         "digraph { subgraph p { subgraph c } subgraph p -> x; subgraph c { a } subgraph p -> y }",
         "V(a) V(x) V(y) E(0,a,y) F"},
        {"nested change after holder expanded", true,
         "digraph { subgraph p { subgraph c } subgraph c { a } subgraph p -> x; subgraph c { b } subgraph p -> y }",
         "V(a) V(b) V(x) V(y) E(0,a,x) E(1,a,y) E(2,b,y) F"},
        {"subgraph cycle grows", true,
         "digraph { subgraph s { subgraph t a } subgraph t { subgraph s b } subgraph s -> x; subgraph t { c } "
         "x -> subgraph s }",
         "V(a) V(b) V(c) V(x) E(0,a,x) E(1,b,x) E(2,x,a) E(3,x,b) E(4,x,c) F"},
        {"empty subgraph endpoints", true, "digraph { subgraph e; subgraph e -> a; a -> subgraph e -> b }",
         "V(a) V(b) F"},
        // Two names of one length and first 8 bytes whose hashes agree in
        // the bits the node index keeps (found by search for libstdc++'s
        // hash; elsewhere merely two names): they stay two nodes.
        {"names alike to the node index", false, "graph { abcdefgh0188017; abcdefgh0403381; abcdefgh0188017 }",
         "V(abcdefgh0188017) V(abcdefgh0403381) F"},
        // Graphviz's form: markup inside one outer pair, brackets counted.
        {"html in outer pair", true, "digraph { a [label=<<b>x</b>>] }", "V(a) VA(label,a,<<b>x</b>>) F"},
        {"html table in outer pair", false, "graph { a [l=<<table border=\"0\"><tr><td>a</td></tr></table>>] }",
         "V(a) VA(l,a,<<table border=\"0\"><tr><td>a</td></tr></table>>) F"},
        {"html outer pair with text", false, "graph { a [l=<<i>x</i> & <b>y</b>>, m=1] }",
         "V(a) VA(l,a,<<i>x</i> & <b>y</b>>) VA(m,a,1) F"},
        {"html outer pair counts quoted brackets too", false, "graph { a [l=<<b x='>'>] }",
         "V(a) VA(l,a,<<b x='>'>) F"},
        // Bytes 0x80-0xFF are identifier characters in any locale.
        {"utf-8 names", true, "digraph { caf\xc3\xa9 -> th\xc3\xa9 }",
         "V(caf\xc3\xa9) V(th\xc3\xa9) E(0,caf\xc3\xa9,th\xc3\xa9) F"},
        {"utf-8 name start and attribute", false, "graph { \xc3\xa9t\xc3\xa9 [\xe2\x82\xac=\xf0\x9f\x98\x80x] }",
         "V(\xc3\xa9t\xc3\xa9) VA(\xe2\x82\xac,\xc3\xa9t\xc3\xa9,\xf0\x9f\x98\x80x) F"},
        {"high byte then keyword letters", false, "graph { \xa0graph }", "V(\xa0graph) F"},
        {"graph attribute at top", false, "graph { size = 3; graph [ratio=fill] }", "G(ratio,fill) G(size,3) F"},
        {"graph attribute in subgraph not passed", false, "graph { subgraph s { size = 3 graph [x=1] } }", "F"},
        {"comments and continuation", true, "digraph { // c -> d\n a /* b -> */ -> \\\n c\n# x -> y\n }",
         "V(a) V(c) E(0,a,c) F"},
        {"hash right where skipping starts", false, "graph {a#x -- y\n}", "V(a) F"},
        {"hash at start of text", false, "#!dot\ngraph {}", "F"},
        {"numerals", false, "graph { -5 -- .5 -- 1.25 -- 7. }",
         "V(-5) V(.5) V(1.25) V(7.) E(0,-5,.5) E(1,.5,1.25) E(2,1.25,7.) F"},
        {"number then identifier", false, "graph { 1a }", "V(1) V(a) F"},
        {"ports are accepted and dropped", true, "digraph { a:p -> b:q:n; c@x:(1,2) -> d:s@w }",
         "V(a) V(b) V(c) V(d) E(0,a,b) E(1,c,d) F"},
        {"edge statement keyword spelled mixed", false, "Graph { Node [a=1]; Edge [w=2]; x -- y }",
         "V(x) VA(a,x,1) V(y) VA(a,y,1) E(0,x,y) EA(w,0,2) F"},
        {"statements without separators", false, "graph { a b c -- d e }", "V(a) V(b) V(c) V(d) V(e) E(0,c,d) F"},
    };
    for (const auto& c : cases) {
        // Adds the row's name to any failure below; all rows share the same expectation lines, so
        // the line number alone would not tell which text failed.
        SCOPED_TRACE(c.name);
        // A fresh recorder for each row, so the log starts empty and the edge numbering starts
        // again at 0.
        recording_graph g(c.directed);
        EXPECT_TRUE(vantle::detail::graph::read_graphviz_new(c.text, &g));
        EXPECT_EQ(g.calls, c.log);
        // The answer is asked for once and not per edge, so a graph sees a single query even for
        // texts with long chains.
        EXPECT_EQ(g.directed_queries, 1);
    }
}

// Names the exception class a row expects: bad_graphviz_syntax, directed_graph_error or
// undirected_graph_error, in that order. The handlers below compare it with the class that was
// really caught.
enum class fails_with { syntax, directed, undirected };

// One rejected text with the class and the whole message it must raise. Syntax messages end with
// the token or character where reading stopped, so a row also pins down the position of the
// failure.
struct error_case {
    const char* name;
    bool directed;
    // A std::string and not a char pointer, because one row holds a NUL byte and passes its
    // length, 11, explicitly. Through a pointer that text would end after the 8 characters before
    // the NUL and would test an unclosed graph instead.
    std::string text;
    fails_with kind;
    std::string what;
};

// Directedness is checked as soon as the header is known, before the body is read: "graph { $ }"
// into a directed graph reports the mismatch and never reaches the invalid character. Errors from
// single characters quote a char, while errors from the grammar quote the token with its type and
// text.
TEST(ReadGraphviz, Errors) {
    const error_case cases[] = {
        {"empty text", false, "", fails_with::syntax, "Wanted \"graph\" or \"digraph\" (token is \"<eof> ''\")"},
        {"quoted graph keyword", false, "\"graph\" {}", fails_with::syntax,
         "Wanted \"graph\" or \"digraph\" (token is \"<identifier> 'graph'\")"},
        {"directed into undirected", false, "digraph {}", fails_with::directed,
         "read_graphviz: Tried to read a directed graph into an undirected graph."},
        {"undirected into directed", true, "strict graph { a -- b }", fails_with::undirected,
         "read_graphviz: Tried to read an undirected graph into a directed graph."},
        {"mismatch wins over later syntax error", true, "graph { $ }", fails_with::undirected,
         "read_graphviz: Tried to read an undirected graph into a directed graph."},
        {"bad name", false, "graph ; {}", fails_with::syntax,
         "Wanted a graph name or left brace (token is \"<semicolon> ';'\")"},
        {"two names", false, "graph a x {}", fails_with::syntax,
         "Wanted a left brace to start the graph (token is \"<identifier> 'x'\")"},
        {"unclosed graph", false, "graph {", fails_with::syntax,
         "Invalid start token for statement (token is \"<eof> ''\")"},
        {"trailing text", false, "graph {} x", fails_with::syntax,
         "Wanted end of file (token is \"<identifier> 'x'\")"},
        {"empty statement", false, "graph { a; ; }", fails_with::syntax,
         "Invalid start token for statement (token is \"<semicolon> ';'\")"},
        {"arrow in undirected", false, "graph { a -> b }", fails_with::syntax,
         "Using -> in undirected graph (token is \"<dash-greater> '->'\")"},
        {"dashes in directed", true, "digraph { a -> b -- c }", fails_with::syntax,
         "Using -- in directed graph (token is \"<dash-dash> '--'\")"},
        {"missing right side", false, "graph { a = }", fails_with::syntax,
         "Wanted identifier as right side of = (token is \"<right_brace> '}'\")"},
        {"attribute statement without list", false, "graph { node }", fails_with::syntax,
         "Wanted left bracket to start attribute list (token is \"<right_brace> '}'\")"},
        {"attribute without name", false, "graph { a [=1] }", fails_with::syntax,
         "Wanted identifier as name of attribute (token is \"<equal> '='\")"},
        {"attribute without value", false, "graph { a [b=] }", fails_with::syntax,
         "Wanted identifier as value of attribute (token is \"<right_bracket> ']'\")"},
        {"nested brackets", false, "graph { a [[[[ }", fails_with::syntax,
         "Wanted identifier as name of attribute (token is \"<left_bracket> '['\")"},
        {"edge to nothing", false, "graph { a -- ; }", fails_with::syntax,
         "Wanted \"subgraph\", \"{\", or identifier to start node or subgraph (token is \"<semicolon> ';'\")"},
        {"unnamed subgraph reference", false, "graph { subgraph ; }", fails_with::syntax,
         "Subgraph reference needs a name (token is \"<semicolon> ';'\")"},
        {"duplicate angle", true, "digraph { a@x@y }", fails_with::syntax,
         "Duplicate port angle (token is \"<identifier> 'y'\")"},
        {"angle without identifier", true, "digraph { a@; }", fails_with::syntax,
         "Wanted identifier as port angle (token is \"<semicolon> ';'\")"},
        {"duplicate location", true, "digraph { a:p:q:r }", fails_with::syntax,
         "Duplicate port location (token is \"<identifier> 'r'\")"},
        {"second location element missing", true, "digraph { a:p: }", fails_with::syntax,
         "Wanted identifier as port location (token is \"<right_brace> '}'\")"},
        {"bad location start", true, "digraph { a:; }", fails_with::syntax,
         "Wanted identifier or left parenthesis as start of port location (token is \"<semicolon> ';'\")"},
        {"bad first element", true, "digraph { a:(,) }", fails_with::syntax,
         "Wanted identifier as first element of port location (token is \"<comma> ','\")"},
        {"missing comma", true, "digraph { a:(1 2) }", fails_with::syntax,
         "Wanted comma between parts of port location (token is \"<identifier> '2'\")"},
        {"bad second element", true, "digraph { a:(1,) }", fails_with::syntax,
         "Wanted identifier as second element of port location (token is \"<right_paren> ')'\")"},
        {"missing right paren", true, "digraph { a:(1,2 }", fails_with::syntax,
         "Wanted right parenthesis to close port location (token is \"<right_brace> '}'\")"},
        {"invalid character", true, "digraph { a $ }", fails_with::syntax, "Invalid character (char is '$')"},
        {"hash not at line start", false, "graph { a #x\n }", fails_with::syntax, "Invalid character (char is '#')"},
        {"unterminated block comment", false, "graph { a /* }", fails_with::syntax, "Invalid character (char is '/')"},
        {"unterminated string", false, "graph { \"a }", fails_with::syntax, "Invalid character (char is '\"')"},
        {"lone dash", false, "graph { a - b }", fails_with::syntax, "Invalid character (char is '-')"},
        {"NUL character", false, std::string("graph { \0 }", 11), fails_with::syntax,
         "Invalid character (at end of input)"},
        {"concatenation with identifier", true, "digraph { \"a\" + x -> c }", fails_with::syntax,
         "Must have quoted string after string concatenation (char is ' ')"},
        {"concatenation at end", true, "digraph { \"a\" +", fails_with::syntax,
         "Must have quoted string after string concatenation (at end of input)"},
        {"unclosed html", true, "digraph { a [label=<b>x] }", fails_with::syntax,
         "Unclosed HTML string (at end of input)"},
        {"html outer pair unclosed", true, "digraph { a [label=<<b>x</b>] }", fails_with::syntax,
         "Unclosed HTML string (at end of input)"},
        {"html bad contents", false, "graph { a [l=<a!>] }", fails_with::syntax,
         "Invalid contents in HTML string (char is '<')"},
        {"html unclosed quote", false, "graph { a [l=<a '>] }", fails_with::syntax,
         "Invalid contents in HTML string (char is '<')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recording_graph g(c.directed);
        // The handlers do not rethrow, so one wrong row leaves the remaining rows running. An
        // exception of some other class escapes this block and ends the whole test.
        try {
            vantle::detail::graph::read_graphviz_new(c.text, &g);
            // Records the failure without leaving the loop, so a text that was wrongly accepted
            // still goes through the check on the log below.
            ADD_FAILURE() << "no exception";
        } catch (const vantle::bad_graphviz_syntax& e) {
            // Which handler runs depends on the class thrown, so each one must confirm that its
            // class is the one the row asked for; matching text alone would not show that.
            EXPECT_EQ(c.kind, fails_with::syntax);
            EXPECT_EQ(e.what(), c.what);
            // A cast across the hierarchy: it succeeds only if the thrown object also has
            // vantle::exception as a base, which the static type of e does not tell. It yields
            // null otherwise, and the check fails.
            EXPECT_NE(dynamic_cast<const vantle::exception*>(&e), nullptr) << "not raised through wrapexcept";
        } catch (const vantle::directed_graph_error& e) {
            EXPECT_EQ(c.kind, fails_with::directed);
            EXPECT_EQ(e.what(), c.what);
        } catch (const vantle::undirected_graph_error& e) {
            EXPECT_EQ(c.kind, fails_with::undirected);
            EXPECT_EQ(e.what(), c.what);
        }
        // The reader delivers its calls only once the whole text has been accepted. Even a text
        // that fails on its last token, such as "graph {} x", must leave the log empty.
        EXPECT_EQ(g.calls, "") << "the caller's graph was touched before parsing finished";
    }
}

// Wraps one node in the given number of unnamed subgraphs; a depth of 2 gives "digraph { {{ a }}
// }".
std::string nested(int depth) {
    return "digraph { " + std::string(depth, '{') + " a " + std::string(depth, '}') + " }";
}

// Tests both sides of the limit: 255 levels are read and 256 are refused.
TEST(ReadGraphviz, SubgraphNestingLimit) {
    recording_graph ok(true);
    EXPECT_TRUE(vantle::detail::graph::read_graphviz_new(nested(255), &ok));
    EXPECT_EQ(ok.calls, "V(a) F");

    const struct {
        int depth;
        // Shows where the reader gave up. At depth 256 the last brace has just been taken and 'a'
        // follows. At depth 100000 another brace follows, because reading stops at the 256th and
        // does not descend through the rest first.
        const char* next_token;
    } too_deep[] = {{256, "<identifier> 'a'"}, {100000, "<left_brace> '{'"}};
    for (const auto& c : too_deep) {
        SCOPED_TRACE(c.depth);
        recording_graph g(true);
        try {
            vantle::detail::graph::read_graphviz_new(nested(c.depth), &g);
            ADD_FAILURE() << "no exception";
        } catch (const vantle::bad_graphviz_syntax& e) {
            EXPECT_EQ(e.what(),
                      std::string("Exceeded maximum subgraph nesting level (token is \"") + c.next_token + "\")");
        }
    }
    recording_graph named(true);
    std::string text = "digraph {";
    for (int i = 0; i < 256; ++i)
        text += " subgraph s" + std::to_string(i) + " {";
    EXPECT_THROW(vantle::detail::graph::read_graphviz_new(text, &named), vantle::bad_graphviz_syntax);
}

// Texts that set one attribute per statement, names in falling order and
// one name ("dup", every 100th statement) repeated.
struct one_at_a_time_form {
    const char* name;
    // Text placed in front of and behind each name=value pair. For node attributes the pair k3=v3
    // becomes " a [k3=v3]".
    const char* before;
    const char* after;
    const char* prefix;    // how each passed attribute begins in the log
    // The values fall together with the loop index, so the last statement to set "dup" is the one
    // for 100, whatever multiple of 100 the text starts from.
    const char* last_dup;  // the repeated name with its last value
};
const one_at_a_time_form one_at_a_time_forms[] = {
    {"graph attributes", " ", "", "G(k", "G(dup,v100)"},
    {"node attributes", " a [", "]", "VA(k", "VA(dup,a,v100)"},
    {"node defaults", " node [", "]", "VA(k", "VA(dup,a,v100)"},
};

// Writes n statements with the index falling from n to 1. For n = 3000 the text starts with
// dup=v3000 and k2999=v2999 and ends with k1=v1, so the names arrive in nearly the reverse of the
// order in which they must be delivered.
std::string one_at_a_time(const one_at_a_time_form& f, int n) {
    std::string text = "graph {";
    for (int i = n; i > 0; --i)
        text += f.before + (i % 100 == 0 ? std::string("dup") : "k" + std::to_string(i)) + "=v" + std::to_string(i) +
                f.after;
    // The node comes last because defaults reach only nodes created after them; named earlier, it
    // would receive none of the node defaults.
    return text + " a }";
}

TEST(ReadGraphviz, AttributesSetOneStatementAtATime) {
    const int n = 3000;
    for (const auto& f : one_at_a_time_forms) {
        SCOPED_TRACE(f.name);
        recording_graph g(false);
        // Fatal on failure, since the counts and positions below mean nothing without a complete
        // log.
        ASSERT_TRUE(vantle::detail::graph::read_graphviz_new(one_at_a_time(f, n), &g));
        std::size_t count = 0;
        // Counts the occurrences of the prefix. It ends in the k of the numbered names, so entries
        // for "dup" are not included.
        for (std::size_t at = g.calls.find(f.prefix); at != std::string::npos; at = g.calls.find(f.prefix, at + 1))
            ++count;
        // Every hundredth statement sets "dup" instead of a numbered name: 3000 - 30 = 2970
        // distinct k names, each passed once.
        EXPECT_EQ(count, std::size_t(n - n / 100));
        EXPECT_NE(g.calls.find(f.last_dup), std::string::npos);
        // First and last occurrence coincide only if there is at most one, and the line above has
        // already ruled out none. The text "(dup," fits both the G and the VA entries.
        EXPECT_EQ(g.calls.find("(dup,"), g.calls.rfind("(dup,")) << "a repeated name was passed twice";
        // The text sets k10 before k1, so a log kept in statement order would fail here. The comma
        // in the search text keeps "(k1," from matching k10 and other longer names.
        EXPECT_LT(g.calls.find("(k1,"), g.calls.find("(k10,")) << "not in name order";
    }
}

// Texts that once took minutes: a map re-sorted on every statement, and a
// subgraph whose node, named over and over, was walked again by every edge
// statement using it. The reads run in a child with a limit far above their
// real cost; the exit status names the first text that went wrong.
TEST(ReadGraphviz, PathologicalTextsDoNotHang) {
    // Only counts, so that the time measured is the reader's and not that of building a huge log.
    // finish_graph is left out of the count, and the expected totals below leave it out too.
    struct counting_graph : vantle::detail::graph::mutate_graph {
        bool graph_is_directed() const override { return false; }
        void add_vertex(const std::string&) override { ++calls; }
        void add_edge(const edge_id&, const std::string&, const std::string&) override { ++calls; }
        void set_vertex_attribute(const std::string&, const std::string&, const std::string&) override { ++calls; }
        void set_edge_attribute(const std::string&, const edge_id&, const std::string&) override { ++calls; }
        void set_graph_attribute(const std::string&, const std::string&) override { ++calls; }
        void finish_graph() override {}
        std::size_t calls = 0;
    };
    const int n = 20000;
    struct text_case {
        std::string text;
        std::size_t calls;
    };
    std::vector<text_case> cases;
    // Expected calls for n = 20000: 19800 numbered names, one for "dup" and one for the vertex a,
    // 19802 in all, which is n - n / 100 + 2.
    for (const auto& f : one_at_a_time_forms)
        cases.push_back({one_at_a_time(f, n), std::size_t(n - n / 100 + 2)});
    // Names node a 20000 times in one subgraph and then uses that subgraph in 20000 edge
    // statements. As a single member it gives one edge per statement; walking each mention again
    // would take 400 million steps.
    std::string repeated = "graph { subgraph t {";
    for (int i = 0; i < n; ++i)
        repeated += " a";
    repeated += " }";
    for (int i = 0; i < n; ++i)
        repeated += " subgraph t -- x";
    // Two vertices, a and x, plus one edge per statement. The graph is not strict, so the repeated
    // edges all count.
    cases.push_back({repeated + " }", std::size_t(n + 2)});

    // The texts are built before the fork, so the child inherits them ready to read. A separate
    // process is what allows a read that does not return to be stopped without taking the test
    // program down.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // One limit of 20 seconds for all the texts together. SIGALRM keeps its default action,
        // which ends the child, and the parent sees that as death by signal.
        alarm(20);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            counting_graph g;
            vantle::detail::graph::read_graphviz_new(cases[i].text, &g);
            // The status is the index plus one, so that 0 remains free to mean success; a wrong
            // count in the first text gives 1.
            if (g.calls != cases[i].calls)
                _exit(static_cast<int>(i) + 1);
        }
        // _exit and not return or exit: the child must not go on into the parent's remaining
        // tests, nor flush output buffers it copied at the fork.
        _exit(0);
    }
    int status = 0;
    pid_t waited;
    // waitpid can be interrupted by a signal before the child ends; it then returns -1 with EINTR
    // and has to be called again. Any other failure leaves the loop and is caught by the
    // comparison with child.
    do
        waited = waitpid(child, &status, 0);
    while (waited == -1 && errno == EINTR);
    ASSERT_EQ(waited, child);
    // Asked first because the exit code has a meaning only for a normal exit. A read that overran
    // the limit is reported here, with the number of the signal.
    ASSERT_FALSE(WIFSIGNALED(status)) << "the reads did not finish in time (signal " << WTERMSIG(status) << ")";
    ASSERT_TRUE(WIFEXITED(status));
    // Takes back the one added in the child, so the message gives the index in cases: status 3
    // stands for text 2, the node defaults.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "wrong number of calls for text " << WEXITSTATUS(status) - 1;
}

// 200000 open tags, each inside the one before. A reader that used a stack frame per open tag
// would risk exhausting the stack at this depth.
TEST(ReadGraphviz, DeepHtmlNestingIsIterative) {
    const int depth = 200000;
    std::string label;
    for (int i = 0; i < depth; ++i)
        label += "<b>";
    for (int i = 0; i < depth; ++i)
        label += "</b>";
    recording_graph g(false);
    EXPECT_TRUE(vantle::detail::graph::read_graphviz_new("graph { a [l=" + label + "] }", &g));
    // The label must come back byte for byte, all 1400000 characters: 200000 tags of 3 and 200000
    // of 4.
    EXPECT_EQ(g.calls, "V(a) VA(l,a," + label + ") F");
}

// Ids come from a sequence shared by all reads in the process. Within one read they rise by one; a
// later read starts above them and does not begin again.
TEST(ReadGraphviz, EdgeIdsAreConsecutiveAndNeverReused) {
    recording_graph first(true), second(true);
    vantle::detail::graph::read_graphviz_new("digraph { a -> b -> c }", &first);
    vantle::detail::graph::read_graphviz_new("digraph { a -> b }", &second);
    // Fatal, because the checks below index into both vectors.
    ASSERT_EQ(first.ids.size(), 2u);
    ASSERT_EQ(second.ids.size(), 1u);
    EXPECT_EQ(first.ids[1].value(), first.ids[0].value() + 1);
    // Only "greater" is required between two reads, while within a single read the step must be
    // exactly one.
    EXPECT_GT(second.ids[0].value(), first.ids[1].value());
    // Ordering, equality and hashing are checked on edge_id itself, since callers may use it as a
    // key in ordered or hashed containers.
    EXPECT_TRUE(first.ids[0] < first.ids[1]);
    EXPECT_FALSE(first.ids[0] == second.ids[0]);
    EXPECT_NE(std::hash<edge_id>()(first.ids[0]), std::hash<edge_id>()(first.ids[1]));
}

// Two reads run at the same time, 500 edges each. The digraph is not strict, so every repeated a
// -> b stays an edge and draws an id of its own.
TEST(ReadGraphviz, ConcurrentReadsLoseNoIds) {
    const int per_thread = 500;
    std::string text = "digraph {";
    for (int i = 0; i < per_thread; ++i)
        text += " a -> b";
    text += " }";
    // One recorder per thread, because the recorder does no locking. What the two reads have in
    // common is the constant text and the source of ids.
    recording_graph g1(true), g2(true);
    std::thread t([&] { vantle::detail::graph::read_graphviz_new(text, &g1); });
    vantle::detail::graph::read_graphviz_new(text, &g2);
    // Must come before g1.ids is read, and before text and g1, captured by reference, go out of
    // scope.
    t.join();
    std::vector<std::int32_t> all;
    for (auto* g : {&g1, &g2})
        for (edge_id e : g->ids)
            all.push_back(e.value());
    // Sorting makes equal ids neighbours, so a single adjacent_find is enough to reveal a
    // duplicate.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "an id was handed out twice";
    // 2 * 500 = 1000. Without this count, a read that lost edges could still pass the uniqueness
    // check.
    EXPECT_EQ(all.size(), 2u * per_thread);
}

// The text itself is valid, so only the null pointer can be the reason for the exception.
TEST(ReadGraphviz, NullGraphIsInvalidArgument) {
    EXPECT_THROW(vantle::detail::graph::read_graphviz_new("graph {}", nullptr), std::invalid_argument);
}

// The public overloads take the graph by reference, one reading from a stream and one from a
// string. Given the same text, both must deliver the same calls.
TEST(ReadGraphviz, StreamAndStringEntryPoints) {
    std::istringstream in("digraph { x -> y [w=2] }");
    recording_graph a(true), b(true);
    EXPECT_TRUE(vantle::read_graphviz(in, a));
    EXPECT_TRUE(vantle::read_graphviz(std::string("digraph { x -> y [w=2] }"), b));
    EXPECT_EQ(a.calls, "V(x) V(y) E(0,x,y) EA(w,0,2) F");
    // Holds although the two reads draw different absolute ids, because the log numbers edges from
    // the first id of each read.
    EXPECT_EQ(a.calls, b.calls);
}

// An exception thrown by the caller's graph must arrive with its own type and message, not turned
// into one of the reader's errors.
TEST(ReadGraphviz, CallerExceptionsPassThrough) {
    struct refusing : recording_graph {
        refusing() : recording_graph(false) {}
        // Throws without logging, so the refused edge leaves no trace in calls.
        void add_edge(const edge_id&, const std::string&, const std::string&) override {
            throw std::runtime_error("full");
        }
    } g;
    try {
        vantle::read_graphviz("graph { a -- b }", g);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "full");
    }
    // Calls made before the throw are not undone: both vertices stay, and finish_graph is not
    // called. A caller whose graph throws is left with a partly filled graph.
    EXPECT_EQ(g.calls, "V(a) V(b)");
}

// The printed form is the type's name in angle brackets and then the text in single quotes, as it
// was written: STRICT keeps its capitals beside the lower-case type name. A type value outside the
// enumerators, such as 99, prints as "invalid type".
TEST(ReadGraphviz, TokenPrintedForm) {
    using vantle::read_graphviz_detail::token;
    const struct {
        token t;
        const char* printed;
    } cases[] = {
        {token(token::kw_strict, "STRICT"), "<strict> 'STRICT'"},
        {token(token::dash_greater, "->"), "<dash-greater> '->'"},
        {token(token::dash_dash, "--"), "<dash-dash> '--'"},
        {token(token::quoted_string, "q"), "<quoted_string> 'q'"},
        {token(token::eof, ""), "<eof> ''"},
        {token(token::invalid, "z"), "<invalid type> 'z'"},
        {token(static_cast<token::token_type>(99), "z"), "<invalid type> 'z'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        EXPECT_EQ(vantle::read_graphviz_detail::to_string(c.t), c.printed);
        std::ostringstream out;
        // The stream operator and to_string must agree, so each row is checked through both.
        out << c.t;
        EXPECT_EQ(out.str(), c.printed);
    }
}

}  // namespace
