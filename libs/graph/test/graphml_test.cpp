// GraphML reader tests: documents against the call log of a recording
// graph, or against the exception, its exact message and where it was raised.
#include <vantle/exception/exception.hpp>
#include <vantle/graph/graphml.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace {

// Vertices and edges are numbered in creation order and logged by number.
class recording_graph : public vantle::mutate_graph {
public:
    // Parallel edges are accepted unless asked otherwise; the error table turns refusal on.
    explicit recording_graph(bool directed, bool refuse_parallel = false)
        : directed_(directed), refuse_parallel_(refuse_parallel) {}

    bool graph_is_directed() const override { return directed_; }
    // The handle is the plain int wrapped in vantle::any. The number is logged before it is
    // incremented, so log and handle agree: the first call logs V0 and returns 0.
    vantle::any add_vertex() override {
        log("V" + std::to_string(vertices_));
        return vantle::any(vertices_++);
    }
    // Both handles must be the ints add_vertex returned, or any_cast throws. The call is logged
    // before it may be refused, so a refused edge still shows up in the log.
    std::pair<vantle::any, bool> add_edge(vantle::any s, vantle::any t) override {
        int a = vantle::any_cast<int>(s), b = vantle::any_cast<int>(t);
        log("E(" + std::to_string(a) + "," + std::to_string(b) + ")");
        // insert reports false for a pair already present. Pairs are ordered, so (0,1) and (1,0)
        // count as different edges. A refused edge returns an empty handle and uses up no edge
        // number.
        if (refuse_parallel_ && !pairs_.insert({a, b}).second)
            return {vantle::any(), false};
        return {vantle::any(edges_++), true};
    }
    // The data calls log name, element if there is one, value and type. Text goes in unescaped, so
    // spaces, commas and empty strings appear exactly as the reader passed them: VD(,v0,v,) has an
    // empty name and an empty type.
    void set_graph_data(const std::string& n, const std::string& v, const std::string& t) override {
        log("G(" + n + "," + v + "," + t + ")");
    }
    void set_vertex_data(const std::string& n, vantle::any h, const std::string& v, const std::string& t) override {
        log("VD(" + n + ",v" + std::to_string(vantle::any_cast<int>(h)) + "," + v + "," + t + ")");
    }
    void set_edge_data(const std::string& n, vantle::any h, const std::string& v, const std::string& t) override {
        log("ED(" + n + ",e" + std::to_string(vantle::any_cast<int>(h)) + "," + v + "," + t + ")");
    }

    // One string holds the whole sequence, so comparing it checks the order and number of calls as
    // well as their arguments.
    std::string calls;

private:
    // The separator is written only between entries, so an empty string means that no call was
    // made.
    void log(const std::string& s) {
        if (!calls.empty())
            calls += ' ';
        calls += s;
    }
    bool directed_;
    bool refuse_parallel_;
    int vertices_ = 0;
    int edges_ = 0;
    // Endpoints accepted so far. It stays empty unless refuse_parallel_ is set, because the check
    // in add_edge stops short before the insert.
    std::set<std::pair<int, int>> pairs_;
};

const std::size_t all = vantle::graphml_all_graphs;

// The two graphs differ in title, vertex count and edge shape, so a log shows which of them was
// read. The first alone gives two vertices and E(0,1); the second alone gives one vertex and the
// self-loop E(0,0), which becomes E(2,2) when both are read.
const char* const two_graphs =
    "<graphml>"
    "<key id='k' for='graph' attr.name='label' attr.type='string'/>"
    "<graph edgedefault='directed'><data key='k'>first</data><node id='a'/><node id='b'/>"
    "<edge source='a' target='b'/></graph>"
    "<graph edgedefault='directed'><data key='k'>second</data><node id='c'/><edge source='c' target='c'/></graph>"
    "</graphml>";

// One document and the exact log it must produce. index is passed to read_graphml to choose the
// graph, and directed is the kind of the receiving graph. It comes last with a default so that
// most rows can leave it out.
struct read_case {
    const char* name;
    std::string doc;
    std::size_t index;
    std::string log;
    bool directed = true;
};

// Pins the order of calls as well as their content. In the expected logs a vertex is followed by
// its defaults and then its own data, and edges come after the vertices of every selected graph,
// even when the document puts an edge first.
TEST(ReadGraphml, CallLogs) {
    // In the row about edges after all nodes, b is declared in the first graph and becomes 0, and
    // a in the second becomes 1, so the edge from a to b is logged as E(1,0). In the nested row, a
    // to d lie inside the first top-level graph and give V0 to V3, while e belongs to the second
    // and stays unread at index 0.
    const read_case cases[] = {
        {"no graph child still applies graph defaults",
         "<graphml><key id='k' for='graph' attr.name='n' attr.type='string'><default>d</default></key></graphml>", 0,
         "G(n,d,string)"},
        {"second graph only", two_graphs, 1, "G(label,second,string) V0 E(0,0)"},
        {"all graphs, first one's data", two_graphs, all, "G(label,first,string) V0 V1 V2 E(0,1) E(2,2)"},
        {"SIZE_MAX means all", two_graphs, SIZE_MAX, "G(label,first,string) V0 V1 V2 E(0,1) E(2,2)"},
        {"index beyond the last graph", two_graphs, 2, ""},
        {"undeclared nodes in edges get node defaults",
         "<graphml><key id='c' for='node' attr.name='color' attr.type='string'><default>red</default></key>"
         "<graph edgedefault='directed'><edge source='a' target='b'/></graph></graphml>",
         0, "V0 VD(color,v0,red,string) V1 VD(color,v1,red,string) E(0,1)"},
        {"defaults before own data, in id order",
         "<graphml><key id='z' for='node' attr.name='zn' attr.type='int'><default>1</default></key>"
         "<key id='a' for='node' attr.name='an' attr.type='int'><default>2</default></key>"
         "<key id='w' for='edge' attr.name='weight' attr.type='double'><default>0.5</default></key>"
         "<graph edgedefault='undirected'><node id='n'><data key='z'>9</data></node>"
         "<edge source='n' target='n'><data key='w'>3</data></edge></graph></graphml>",
         0, "V0 VD(an,v0,2,int) VD(zn,v0,1,int) VD(zn,v0,9,int) E(0,0) ED(weight,e0,0.5,double) ED(weight,e0,3,double)",
         false},
        {"for=all gets no default but passes data",
         "<graphml><key id='x' for='all' attr.name='x' attr.type='string'><default>dflt</default></key>"
         "<graph edgedefault='directed'><data key='x'>g</data><node id='n'><data key='x'>v</data></node>"
         "<edge source='n' target='n'><data key='x'>e</data></edge></graph></graphml>",
         0, "G(x,g,string) V0 VD(x,v0,v,string) E(0,0) ED(x,e0,e,string)"},
        {"repeated data, later value last",
         "<graphml><key id='d' for='node' attr.name='d' attr.type='string'/><graph edgedefault='directed'>"
         "<node id='n'><data key='d'>1</data><data key='d'>2</data></node></graph></graphml>",
         0, "V0 VD(d,v0,1,string) VD(d,v0,2,string)"},
        {"undeclared data key has empty name and type",
         "<graphml><graph edgedefault='directed'><node id='n'><data key='q'>v</data></node></graph></graphml>", 0,
         "V0 VD(,v0,v,)"},
        {"repeated key id overwrites",
         "<graphml><key id='d' for='node' attr.name='old' attr.type='int'/>"
         "<key id='d' for='node' attr.name='new' attr.type='string'/>"
         "<graph edgedefault='directed'><node id='n'><data key='d'>v</data></node></graph></graphml>",
         0, "V0 VD(new,v0,v,string)"},
        {"empty default is a default",
         "<graphml><key id='d' for='node' attr.name='d' attr.type='string'><default/></key>"
         "<graph edgedefault='directed'><node id='n'/></graph></graphml>",
         0, "V0 VD(d,v0,,string)"},
        {"whitespace normalised, attribute spaces kept",
         "<graphml><key id='d' for='node' attr.name=' sp  ace ' attr.type='string'/>"
         "<graph edgedefault='directed'><node id='n'><data key='d'> a\n  b </data></node></graph></graphml>",
         0, "V0 VD( sp  ace ,v0,a b,string)"},
        {"text runs joined around a child",
         "<graphml><graph edgedefault='directed'><node id='n'><data key='d'> x <!-- c --> y <b>in</b> z"
         "</data></node></graph></graphml>",
         0, "V0 VD(,v0,xyz,)"},
        {"decoded pieces around a decoded child",
         "<graphml><graph edgedefault='directed'><node id='n'><data key='d'>&amp;<b>&lt;</b>x<b>y</b>&gt;</data>"
         "</node></graph></graphml>",
         0, "V0 VD(,v0,&x>,)"},
        {"references",
         "<graphml><graph edgedefault='directed'><node id='n'><data key='d'>&#x41;&#66;&lt;&gt;&amp;&quot;&apos;"
         "&amq; &#xe9;&#x20AC;&#x1F600;</data></node></graph></graphml>",
         0, "V0 VD(,v0,AB<>&\"'&amq; \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80,)"},
        {"references in attributes",
         "<graphml><key id='d' for='node' attr.name='a&amp;b&#x21;' attr.type='string'/>"
         "<graph edgedefault='directed'><node id='n'><data key='d'/></node></graph></graphml>",
         0, "V0 VD(a&b!,v0,,string)"},
        {"cdata kept as written",
         "<graphml><graph edgedefault='directed'><node id='n'><data key='d'>a<![CDATA[ <x>  & ]]>b</data></node>"
         "</graph></graphml>",
         0, "V0 VD(,v0,a <x>  & b,)"},
        {"prolog, doctype, comments and byte-order mark",
         "\xEF\xBB\xBF<?xml version='1.0'?>\n<!DOCTYPE graphml [ <!ENTITY x '>'> ]>\n<!-- c -->\n"
         "<graphml xmlns='http://graphml.graphdrawing.org/xmlns'><!-- c --><?pi x?>"
         "<graph edgedefault = \"directed\" ><node id='n' /></graph></graphml>\n<!-- trailing -->\n",
         0, "V0"},
        {"local directed=true in an undirected graph",
         "<graphml><graph edgedefault='undirected'><edge source='a' target='b' directed='true'/></graph></graphml>", 0,
         "V0 V1 E(0,1)"},
        {"nested graphs of a selected graph are read",
         "<graphml><graph edgedefault='directed'><node id='a'/><graph edgedefault='directed'><node id='b'/>"
         "<graph edgedefault='directed'><node id='c'/></graph></graph><graph edgedefault='directed'>"
         "<node id='d'/></graph></graph><graph edgedefault='directed'><node id='e'/></graph></graphml>",
         0, "V0 V1 V2 V3"},
        {"edges after all nodes of all graphs",
         "<graphml><graph edgedefault='directed'><edge source='a' target='b'/><node id='b'/></graph>"
         "<graph edgedefault='directed'><node id='a'/></graph></graphml>",
         all, "V0 V1 E(1,0)"},
        {"only the first graphml element", "<graphml/><graphml><graph edgedefault='directed'/></graphml>", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each row restarts the numbering at V0 and E's handles at e0.
        recording_graph g(c.directed);
        std::istringstream in(c.doc);
        vantle::read_graphml(in, g, c.index);
        // An index past the last graph has to end here with an empty log: an exception would leave
        // the loop and fail the test.
        EXPECT_EQ(g.calls, c.log);
    }
}

// Stands in for an exception type in the table, since a row cannot store a type. is_kind maps each
// value to its class, so a new value needs a case there too.
enum class kind { xml, bad_path, parse, directed, undirected, parallel };

// One failing document: what is the complete message, function the name of the function recorded
// where the exception was raised, and log the calls made before the failure. The default empty log
// means the graph was not touched.
struct error_case {
    const char* name;
    std::string doc;
    kind expected;
    std::string what;
    const char* function;
    std::string log = "";
    bool directed = true;
};

// Casting the pointer yields null on a mismatch, where casting the reference would throw. Classes
// derived from the named one match as well.
bool is_kind(const std::exception& e, kind k) {
    switch (k) {
        case kind::xml:
            return dynamic_cast<const vantle::property_tree::xml_parser::xml_parser_error*>(&e);
        case kind::bad_path:
            return dynamic_cast<const vantle::property_tree::ptree_bad_path*>(&e);
        case kind::parse:
            return dynamic_cast<const vantle::parse_error*>(&e);
        case kind::directed:
            return dynamic_cast<const vantle::directed_graph_error*>(&e);
        case kind::undirected:
            return dynamic_cast<const vantle::undirected_graph_error*>(&e);
        case kind::parallel:
            return dynamic_cast<const vantle::bad_parallel_edge*>(&e);
    }
    // Reached only by a value outside the enumerators; without it such a value would run off the
    // end of the function.
    return false;
}

// Checks four things for each document: the exception type, its text, the place it was raised and
// the calls already made. The last shows how far reading got. An undirected edge after a declared
// node leaves V0, while a directed edge refused by an undirected graph leaves nothing, so its
// endpoints were not created first.
TEST(ReadGraphml, Errors) {
    const error_case cases[] = {
        {"no graphml element", "<other/>", kind::bad_path, "No such node (graphml)", "get_child"},
        {"empty document", "", kind::bad_path, "No such node (graphml)", "get_child"},
        {"bad for", "<graphml><key id='k' for='nodes'/></graphml>", kind::parse,
         "parse error: Attribute for is not valid: nodes", "run"},
        {"missing for", "<graphml><key id='k'/></graphml>", kind::parse,
         "parse error: Attribute for is not valid: ", "run"},
        {"for is case-sensitive", "<graphml><key id='k' for='Node'/></graphml>", kind::parse,
         "parse error: Attribute for is not valid: Node", "run"},
        {"undirected edge into directed graph",
         "<graphml><graph edgedefault='directed'><node id='a'/><edge source='a' target='a' directed='false'/>"
         "</graph></graphml>",
         kind::undirected, "read_graphviz: Tried to read an undirected graph into a directed graph.", "run", "V0"},
        {"directed edge into undirected graph",
         "<graphml><graph edgedefault='directed'><edge source='a' target='a'/></graph></graphml>", kind::directed,
         "read_graphviz: Tried to read a directed graph into an undirected graph.", "run", "", false},
        {"missing edgedefault after nodes", "<graphml><graph><node id='a'/></graph></graphml>", kind::bad_path,
         "No such node (<xmlattr>/edgedefault)", "get_child", "V0"},
        {"missing node id", "<graphml><graph edgedefault='directed'><node/></graph></graphml>", kind::bad_path,
         "No such node (<xmlattr>/id)", "get_child"},
        {"missing edge target", "<graphml><graph edgedefault='directed'><edge source='a'/></graph></graphml>",
         kind::bad_path, "No such node (<xmlattr>/target)", "get_child"},
        {"missing data key on graph", "<graphml><graph edgedefault='directed'><data>x</data></graph></graphml>",
         kind::bad_path, "No such node (<xmlattr>/key)", "get_child"},
        {"refused parallel edge",
         "<graphml><graph edgedefault='directed'><edge source='a' target='b'/><edge source='a' target='b'/>"
         "</graph></graphml>",
         kind::parallel, "Failed to add parallel edge: (a,b)\n", "handle_edge", "V0 V1 E(0,1) E(0,1)"},
        {"text at top level", "x<graphml/>", kind::xml, "<unspecified file>(1): expected <", "read_xml_internal"},
        {"error on a later line", "<graphml>\n<key\n id=k/>", kind::xml, "<unspecified file>(3): expected ' or \"",
         "read_xml_internal"},
        {"unclosed element", "<graphml>\n<graph>\n", kind::xml, "<unspecified file>(3): unexpected end of data",
         "read_xml_internal"},
        {"unclosed comment", "<!-- x", kind::xml, "<unspecified file>(1): unexpected end of data", "read_xml_internal"},
        {"empty element name", "<graphml></graphml>\n< x/>", kind::xml, "<unspecified file>(2): expected element name",
         "read_xml_internal"},
        {"stray closing tag", "</graphml>", kind::xml, "<unspecified file>(1): expected element name",
         "read_xml_internal"},
        {"slash without >", "<graphml/ >", kind::xml, "<unspecified file>(1): expected >", "read_xml_internal"},
        {"closing tag without >", "<graphml></graphml x>", kind::xml, "<unspecified file>(1): expected >",
         "read_xml_internal"},
        {"attribute without =", "<graphml a>", kind::xml, "<unspecified file>(1): expected =", "read_xml_internal"},
        {"unquoted attribute", "<graphml a=b/>", kind::xml, "<unspecified file>(1): expected ' or \"",
         "read_xml_internal"},
        {"upper-case hex reference", "<graphml>\n&#X41;</graphml>", kind::xml, "<unspecified file>(2): expected ;",
         "read_xml_internal"},
        {"unterminated numeric reference", "<graphml a='&#65'/>", kind::xml, "<unspecified file>(1): expected ;",
         "read_xml_internal"},
        {"code point too large", "<graphml>&#x110000;</graphml>", kind::xml,
         "<unspecified file>(1): invalid numeric character entity", "read_xml_internal"},
        {"overflowing decimal reference does not wrap", "<graphml>&#18446744073709551681;</graphml>", kind::xml,
         "<unspecified file>(1): invalid numeric character entity", "read_xml_internal"},
        {"overflowing hex reference does not wrap", "<graphml>&#x10000000000000041;</graphml>", kind::xml,
         "<unspecified file>(1): invalid numeric character entity", "read_xml_internal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Refusal is on for every row, but it shows only where the same ordered pair comes twice.
        recording_graph g(c.directed, true);
        std::istringstream in(c.doc);
        try {
            vantle::read_graphml(in, g, 0);
            // Non-fatal, so the log is still compared and the remaining rows still run.
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            EXPECT_TRUE(is_kind(e, c.expected)) << typeid(e).name();
            // The expected side is a std::string, so this compares characters and not pointers.
            EXPECT_EQ(e.what(), c.what);
            // A cast sideways from one base class to another: it succeeds only if the thrown
            // object derives from vantle::exception as well as std::exception. The check after it
            // is fatal because the pointer is dereferenced next.
            auto* where = dynamic_cast<const vantle::exception*>(&e);
            ASSERT_NE(where, nullptr) << "not raised through wrapexcept";
            EXPECT_STREQ(where->throw_function(), c.function);
            // Looks for part of the path, so the build directory in front and the rest of the file
            // name do not matter.
            EXPECT_NE(std::string(where->throw_file()).find("libs/graph/src/graphml"), std::string::npos);
        }
        // Runs after the handler, so it covers the calls that went through before the exception.
        // The row without edgedefault expects V0, which means its node had already been added.
        EXPECT_EQ(g.calls, c.log);
    }
}

TEST(ReadGraphml, XmlErrorCarriesMessageAndLine) {
    std::istringstream in("<graphml>\n\n<a b='&#1'/>");
    recording_graph g(true);
    try {
        vantle::read_graphml(in, g, 0);
        ADD_FAILURE() << "no exception";
    } catch (const vantle::property_tree::file_parser_error& e) {
        EXPECT_EQ(e.message(), "expected ;");
        EXPECT_EQ(e.filename(), "");
        EXPECT_EQ(e.line(), 3u);
    }
}

// Each state bit is tried alone on a stream whose buffer still holds a valid document. The reader
// has to look at the state before the content, otherwise these reads would end in success.
TEST(ReadGraphml, StreamNotGoodIsReadError) {
    for (auto state : {std::ios_base::failbit, std::ios_base::eofbit, std::ios_base::badbit}) {
        SCOPED_TRACE(state);
        std::istringstream in("<graphml/>");
        in.setstate(state);
        recording_graph g(true);
        try {
            vantle::read_graphml(in, g, 0);
            ADD_FAILURE() << "no exception";
        } catch (const vantle::property_tree::xml_parser::xml_parser_error& e) {
            EXPECT_STREQ(e.what(), "<unspecified file>: read error");
            EXPECT_EQ(e.line(), 0u);
        }
    }
}

TEST(ReadGraphml, CompleteReadLeavesStreamGood) {
    std::istringstream in("<graphml><graph edgedefault='directed'><node id='n'/></graph></graphml>");
    recording_graph g(true);
    vantle::read_graphml(in, g, 0);
    EXPECT_EQ(g.calls, "V0");
}

// With 200000 levels, a reader that called itself once per level with a frame of only 100 bytes
// would need 20 MB of stack. Nesting therefore has to be tracked on the heap, both while parsing
// elements and while walking graphs.
TEST(ReadGraphml, DeepNestingDoesNotRecurse) {
    const int depth = 200000;
    // Plain nested elements, which strain the parser but must add nothing to the log.
    std::string elements;
    for (int i = 0; i < depth; ++i)
        elements += "<x a='1'>";
    for (int i = 0; i < depth; ++i)
        elements += "</x>";
    // Nested graphs with one node at the innermost level, so V0 can appear only if the walk gets
    // to the bottom.
    std::string graphs;
    for (int i = 0; i < depth; ++i)
        graphs += "<graph edgedefault='directed'>";
    graphs += "<node id='n'/>";
    for (int i = 0; i < depth; ++i)
        graphs += "</graph>";

    std::istringstream in("<graphml>" + elements + graphs + "</graphml>");
    recording_graph g(true);
    vantle::read_graphml(in, g, all);
    EXPECT_EQ(g.calls, "V0");

    // A long run of opening brackets is a syntax error, since a name must follow the first one. It
    // has to surface as an exception however long the run is. The log of the reused recorder is
    // not looked at again.
    std::istringstream unclosed("<graphml>" + std::string(depth, '<') + "</graphml>");
    EXPECT_THROW(vantle::read_graphml(unclosed, g, 0), vantle::property_tree::xml_parser::xml_parser_error);
}

// An exception thrown by the caller's own graph must come out of read_graphml with its type and
// text intact, not wrapped in a parse error.
TEST(ReadGraphml, CallerExceptionsPassThrough) {
    // Overrides just add_vertex, so the failure happens in the middle of a read that is otherwise
    // valid.
    struct refusing : recording_graph {
        refusing() : recording_graph(true) {}
        vantle::any add_vertex() override { throw std::runtime_error("no room"); }
    } g;
    std::istringstream in("<graphml><graph edgedefault='directed'><node id='n'/></graph></graphml>");
    try {
        vantle::read_graphml(in, g, 0);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        // The text is what tells the caller's exception from another one that also derives from
        // std::runtime_error.
        EXPECT_STREQ(e.what(), "no room");
    }
}

TEST(ReadGraphml, ExceptionTexts) {
    vantle::bad_parallel_edge parallel("s", "t");
    EXPECT_STREQ(parallel.what(), "Failed to add parallel edge: (s,t)\n");
    EXPECT_EQ(parallel.from, "s");
    vantle::parse_error parse("why");
    EXPECT_EQ(parse.error, "why");
    EXPECT_STREQ(parse.what(), "parse error: why");
    vantle::property_tree::xml_parser::xml_parser_error named("m", "f.xml", 0);
    EXPECT_STREQ(named.what(), "f.xml: m");
    vantle::property_tree::ptree_bad_path path("No such node", "a/b");
    EXPECT_STREQ(path.what(), "No such node (a/b)");
    EXPECT_EQ(path.path(), "a/b");
}

}  // namespace

namespace {

// Numeric references on both sides of each UTF-8 length boundary, in text
// and in attribute values, decimal and hexadecimal.
TEST(ReadGraphml, NumericReferencesAtUtf8LengthBoundaries) {
    // One octet reaches up to 0x7F, two up to 0x7FF, three up to 0xFFFF and four up to 0x10FFFF.
    // For 0x20AC the bits split into 0010, 000010 and 101100, which with their prefixes give E2 82
    // AC.
    const struct {
        unsigned long code;
        const char* octets;
    } cases[] = {
        {0x1, "\x01"},
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        char hex[32], dec[32];
        // The x has to be lower case, because the reader refuses an upper-case one. The longest
        // result, &#x10ffff; with 10 characters, fits the buffer easily.
        std::snprintf(hex, sizeof hex, "&#x%lx;", c.code);
        std::snprintf(dec, sizeof dec, "&#%lu;", c.code);
        // Both spellings name the same code point and must produce the same octets.
        for (const char* ref : {hex, dec}) {
            SCOPED_TRACE(ref);
            // The reference sits between letters so trimming cannot hide a
            // wrong or missing octet.
            std::istringstream in(std::string("<graphml><key id='k' for='node' attr.name='n[") + ref +
                                  "]' attr.type='string'/><graph edgedefault='directed'><node id='a'>"
                                  "<data key='k'>[" +
                                  ref + "]</data></node></graph></graphml>");
            recording_graph g(true);
            vantle::read_graphml(in, g, 0);
            // The octets are expected twice, once in the name taken from an attribute and once in
            // the value taken from text, so both decoding paths are covered by one comparison.
            EXPECT_EQ(g.calls, std::string("V0 VD(n[") + c.octets + "],v0,[" + c.octets + "],string)");
        }
    }
    // One past the last code point is refused, also in attribute values.
    for (const char* doc : {"<graphml a='&#x110000;'/>", "<graphml>&#1114112;</graphml>"}) {
        // 1114112 is 0x110000 in decimal, so the two documents cover both notations as well as
        // both places.
        SCOPED_TRACE(doc);
        std::istringstream in(doc);
        recording_graph g(true);
        try {
            vantle::read_graphml(in, g, 0);
            ADD_FAILURE() << "no exception";
        } catch (const vantle::property_tree::xml_parser::xml_parser_error& e) {
            EXPECT_EQ(e.message(), "invalid numeric character entity");
        }
    }
}

}  // namespace

namespace {

// Hands out one to three bytes a call, so every construct of a document
// straddles the reader's refills somewhere.
class trickle_buf : public std::streambuf {
public:
    // Keeps its own copy of the text and sets up no get area, so reads through the stream have to
    // go to the two overrides below.
    explicit trickle_buf(std::string text) : text_(std::move(text)) {}

private:
    // The size depends on the position: at 0 it hands out 1 byte, at 1 it hands out 2, at 3 again
    // 1, as long as n allows it. A short count is therefore normal here and does not mean the end.
    std::streamsize xsgetn(char* out, std::streamsize n) override {
        std::streamsize k = std::min<std::streamsize>(n, static_cast<std::streamsize>(1 + pos_ % 3));
        // Limits the count to what is left, so at the end of the text it becomes 0 and the copy
        // takes nothing.
        k = std::min<std::streamsize>(k, static_cast<std::streamsize>(text_.size() - pos_));
        text_.copy(out, static_cast<std::size_t>(k), pos_);
        pos_ += static_cast<std::size_t>(k);
        return k;
    }
    // Shows the current byte without moving past it. to_int_type matters for bytes such as 0xEF:
    // converted straight from a signed char they would turn negative, and 0xFF would look like the
    // end of the input.
    int_type underflow() override {
        return pos_ < text_.size() ? traits_type::to_int_type(text_[pos_]) : traits_type::eof();
    }
    std::string text_;
    // Shared by both overrides, but advanced only by xsgetn, so peeking does not lose a byte.
    std::size_t pos_ = 0;
};

// Turns a read into one string: the log alone on success, or the log, an exclamation mark and the
// message on failure. Two reads can then be compared whole, including the calls made before an
// error.
std::string outcome(std::istream& in, bool directed) {
    recording_graph g(directed);
    try {
        vantle::read_graphml(in, g, all);
        return g.calls;
    } catch (const std::exception& e) {
        return g.calls + " ! " + e.what();
    }
}

TEST(ReadGraphml, ReadInSmallPiecesGivesTheSameCalls) {
    // 70000 characters go beyond 64 KiB, so the data value, the comment and the CDATA section
    // built from it are all long runs as well as being split into tiny pieces.
    const std::string long_text(70000, 'x');
    // The first document reads to its end with many kinds of markup, the second fails on a bad
    // reference after a long comment, the third ends inside an open CDATA section, and the fourth
    // has an edge that overrides the default direction.
    const std::string docs[] = {
        "\xEF\xBB\xBF<?xml version='1.0'?><!DOCTYPE g [<!ENTITY a 'b'>]><!-- c --><graphml>"
        "<key id='k' for='node' attr.name='n' attr.type='string'><default> d <![CDATA[ e ]]></default></key>"
        "<graph edgedefault='directed'><node id='a'><data key='k'>  x &amp;&#x20AC;\n y  <![CDATA[ z ]]></data>"
        "</node><edge source='a' target='b'><data key='k'>" +
            long_text + "</data></edge><graph edgedefault='directed'><node id='c'/></graph></graph></graphml>",
        "<graphml>\n<graph edgedefault='directed'>\n<node id='a'/>\n<!-- " + long_text + " -->\n<node id='b' x='&#1'/>",
        "<graphml>\n\n<graph edgedefault='directed'><node id='a'/></graph>\n<![CDATA[" + long_text,
        "<graphml><graph edgedefault='undirected'><edge source='a' target='b' directed='true'/></graph></graphml>",
    };
    for (const std::string& doc : docs) {
        // Shortened because three of the documents are over 70000 characters long.
        SCOPED_TRACE(doc.substr(0, 60));
        std::istringstream whole(doc);
        trickle_buf buf(doc);
        // The stream only points to buf, so buf is declared first and outlives it.
        std::istream pieces(&buf);
        EXPECT_EQ(outcome(pieces, true), outcome(whole, true));
    }
    // The error lines are those of the whole text.
    trickle_buf buf(docs[1]);
    std::istream pieces(&buf);
    EXPECT_EQ(outcome(pieces, true), " ! <unspecified file>(5): expected ;");
}

}  // namespace
