// The DOT and GraphML writers: graphs with awkward names and values written
// and read back by the readers here, by Graphviz's dot, by xmllint and by
// NetworkX; and the DOT reader's Graphviz forms checked against dot -Tcanon.
#include <vantle/graph.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the command through the shell and collects its standard output in out, which is cleared
// first so one string can serve several calls. The result is true only when the command could be
// started and ended with status 0. Standard error is not captured unless the command itself
// redirects it, as the callers here do with 2>&1 when they want the message.
bool run(const std::string& command, std::string& out) {
    out.clear();
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return false;
    char buf[4096];
    std::size_t n;
    // Reads to end of file before pclose, so the command never writes to a closed pipe. Appending
    // by count rather than as a C string keeps any zero bytes in the output.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    return ::pclose(p) == 0;
}

bool have(const char* tool) {
    std::string ignored;
    // The shell's own lookup answers through its exit status, and the redirection keeps the test
    // log quiet. The tool name goes into the command unquoted, so it must be a plain word.
    return run(std::string("command -v ") + tool + " >/dev/null 2>&1", ignored);
}

// Owns one fresh directory for the length of a test. The destructor also runs when an ASSERT
// returns early from the test body, so files are removed on failure too. When creation fails the
// path stays empty, which each test checks before it builds file names from it.
class temp_dir {
public:
    temp_dir() {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/vantle_graph_write_XXXXXX";
        if (::mkdtemp(pattern))
            path_ = pattern;
    }
    ~temp_dir() {
        std::string ignored;
        // With an empty path there is no directory to remove, so no command is run.
        if (!path_.empty())
            run("rm -rf '" + path_ + "'", ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void write_file(const std::string& path, const std::string& text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before a command opens it. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << text;
}

// Names and values a careless writer gets wrong.
const std::vector<std::string>& awkward() {
    // The names must stay distinct, since the writer falls back to index ids when they are not and
    // shape keys vertices by name. None has a single backslash before a quote, a newline or the
    // end of the text, because DOT would return those changed; they have their own test below.
    static const std::vector<std::string> names = {"plain",
                                                   "two words",
                                                   "q\"uote",
                                                   "back\\slash",
                                                   "\\\\double",
                                                   "line\nbreak",
                                                   "<b>not html</b>",
                                                   "a&b;&amp;",
                                                   "caf\xc3\xa9",
                                                   "\xe2\x82\xac\xf0\x9f\x98\x80",
                                                   "graph",
                                                   "node",
                                                   "-1.5",
                                                   "1a",
                                                   "->",
                                                   "  spaced  out ",
                                                   "tab\there",
                                                   "x=y,[z];{}",
                                                   "#hash",
                                                   "//c",
                                                   "'single'",
                                                   "]]>",
                                                   "\\n escape"};
    return names;
}

// A graph over the awkward names: every name a vertex with two attributes,
// a ring of edges with attributes, and graph attributes.
vantle::attributed_graph awkward_graph(bool directed) {
    vantle::attributed_graph g(directed);
    const auto& names = awkward();
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::size_t v = g.add_vertex(names[i]);
        // Label and key are taken from other positions in the list, so each awkward text is also
        // used as a value and as an attribute name. Vertex 0, for example, gets the label "two
        // words" and the key "back\slash" with value "0"; the remainder wraps the last vertices
        // round to the front.
        g.set_vertex_attribute(v, "label", names[(i + 1) % names.size()]);
        g.set_vertex_attribute(v, names[(i + 3) % names.size()], std::to_string(i));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Vertices were added in list order, so i serves as the vertex index. With 23 names the
        // step of 7 gives each vertex one outgoing and one incoming edge: 0 goes to 1, 1 to 8, 22
        // to 17, and 19 to itself. No two edges join the same pair, even undirected, so a reader
        // that merges parallel edges would lose nothing. A change in the number of names can alter
        // this.
        std::size_t e = g.add_edge(i, (i * 7 + 1) % names.size());
        g.set_edge_attribute(e, "weight", std::to_string(i) + ".5");
        g.set_edge_attribute(e, "note", names[(i + 5) % names.size()]);
    }
    g.set_graph_attribute("title", "A \"title\" & <more>\nsecond line");
    g.set_graph_attribute("rankdir", "LR");
    return g;
}

// A graph as a comparable value: vertices by name with their attributes,
// edges in order as names with attributes.
struct shape {
    // Keyed by name, so two vertices with the same name would fall together; use it only for
    // graphs with distinct names. Directedness is not recorded either, so the graphs compared are
    // built with the same flag.
    std::map<std::string, vantle::attributed_graph::attributes> vertices;
    std::vector<std::pair<std::pair<std::string, std::string>, vantle::attributed_graph::attributes>> edges;
    vantle::attributed_graph::attributes graph;
};

shape shape_of(const vantle::attributed_graph& g) {
    shape s;
    for (const auto& v : g.vertices())
        s.vertices[std::string(v.name)] = v.attrs.to_map();
    // Edges hold vertex indices, which depend on the order a reader met the vertices. Replacing
    // them with names makes two graphs comparable when only that order differs. The order of the
    // edges, and which end is the source, still count.
    for (const auto& e : g.edges())
        s.edges.push_back(
            {{std::string(g.vertices()[e.source].name), std::string(g.vertices()[e.target].name)}, e.attrs.to_map()});
    s.graph = g.graph_attributes().to_map();
    return s;
}

void expect_same(const shape& a, const shape& b) {
    // EXPECT rather than ASSERT, so a single failure still shows whether the vertices, the edges
    // and the graph attributes each agree.
    EXPECT_EQ(a.vertices, b.vertices);
    EXPECT_EQ(a.edges, b.edges);
    EXPECT_EQ(a.graph, b.graph);
}

TEST(WriteGraphviz, RoundTripThroughReader) {
    for (bool directed : {true, false}) {
        SCOPED_TRACE(directed ? "directed" : "undirected");
        const vantle::attributed_graph g = awkward_graph(directed);
        std::ostringstream out;
        vantle::write_graphviz(out, g);
        vantle::attributed_graph back(directed);
        ASSERT_NO_THROW(vantle::read_graphviz(out.str(), back)) << out.str();
        expect_same(shape_of(back), shape_of(g));
    }
}

// The backslashes the DOT grammar cannot carry alone come back doubled, as
// Graphviz spells them; every other text comes back as it was.
TEST(WriteGraphviz, BackslashesTheGrammarCannotCarry) {
    const struct {
        const char* text;
        const char* read_back;
    } cases[] = {
        {"a\\", "a\\\\"}, {"a\\\"b", "a\\\\\"b"}, {"a\\\nb", "a\\\\\nb"}, {"a\\\\\"b", "a\\\\\"b"},
        {"\\\\", "\\\\"}, {"\\x\\y", "\\x\\y"},   {"\"", "\""},           {"\\", "\\\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        vantle::attributed_graph g(true);
        g.add_vertex("v");
        g.set_vertex_attribute(0, "k", c.text);
        std::ostringstream out;
        vantle::write_graphviz(out, g);
        vantle::attributed_graph back(true);
        ASSERT_NO_THROW(vantle::read_graphviz(out.str(), back)) << out.str();
        // ASSERT stops the test here when the count is wrong, because the next line indexes the
        // first vertex.
        ASSERT_EQ(back.vertices().size(), 1u);
        EXPECT_EQ(back.vertices()[0].attrs.at("k"), c.read_back);
    }
}

// Vertices without usable names (GraphML gives none) get n0, n1, ...
// Names are kept when they tell the vertices apart ("" is a DOT name like any
// other); otherwise every vertex gets its index id.
TEST(WriteGraphviz, VertexIdsAreNamesWhenDistinct) {
    struct row {
        const char* name;
        std::vector<std::string> names;
        const char* expected;
    };
    // The whole output is compared, so these rows also fix the layout: vertices first, then edges,
    // each on its own line with a semicolon. One clash moves all vertices to index ids, not just
    // the repeated ones, so "a" appears nowhere in the last result.
    const row rows[] = {
        {"one empty name among others", {"", "x"}, "graph G {\n\"\";\n\"x\";\n\"\" -- \"x\";\n}\n"},
        {"two unnamed vertices", {"", ""}, "graph G {\n\"n0\";\n\"n1\";\n\"n0\" -- \"n1\";\n}\n"},
        {"a repeated name", {"a", "a"}, "graph G {\n\"n0\";\n\"n1\";\n\"n0\" -- \"n1\";\n}\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        vantle::attributed_graph g(false);
        // Adding a name twice has to make two vertices, or the edge from 0 to 1 would have no
        // second end.
        for (const std::string& n : r.names)
            g.add_vertex(n);
        g.add_edge(0, 1);
        std::ostringstream out;
        vantle::write_graphviz(out, g);
        EXPECT_EQ(out.str(), r.expected);
    }
}

// Graphviz reads what the writer wrote to the same names, edges and
// attributes: dot -Tcanon's output, read back here, has the same shape.
TEST(WriteGraphviz, DotReadsTheSameGraph) {
    if (!have("dot"))
        GTEST_SKIP() << "Graphviz dot not installed";
    temp_dir dir;
    ASSERT_FALSE(dir.path().empty());
    for (bool directed : {true, false}) {
        SCOPED_TRACE(directed ? "directed" : "undirected");
        const vantle::attributed_graph g = awkward_graph(directed);
        std::ostringstream out;
        vantle::write_graphviz(out, g);
        write_file(dir.path() + "/g.dot", out.str());
        std::string canon;
        ASSERT_TRUE(run("dot -Tcanon '" + dir.path() + "/g.dot'", canon)) << out.str();
        vantle::attributed_graph back(directed);
        ASSERT_NO_THROW(vantle::read_graphviz(canon, back)) << canon;
        // Dropping the default label cannot hide a real one, since no label in the awkward graph
        // is \N. A label lost on the way would still show up as a difference from the wanted
        // shape.
        shape s = shape_of(back);
        // -Tcanon adds the default label "\N" to nodes without one.
        for (auto& v : s.vertices)
            if (v.second.count("label") && v.second["label"] == "\\N" && !g.vertices().empty())
                v.second.erase("label");
        shape want = shape_of(g);
        EXPECT_EQ(s.vertices, want.vertices);
        EXPECT_EQ(s.graph, want.graph);
        // dot keeps the edges but may list them grouped by tail.
        std::multiset<std::pair<std::pair<std::string, std::string>, vantle::attributed_graph::attributes>> a(
            s.edges.begin(), s.edges.end()),
            b(want.edges.begin(), want.edges.end());
        // A multiset ignores the order of the edges but still counts repeats, so a lost or doubled
        // edge is noticed.
        EXPECT_EQ(a, b);
    }
}

// Graphviz's HTML form and UTF-8 names: the names and labels read here are
// the ones dot -Tcanon prints.
TEST(ReadGraphvizOracle, HtmlAndUtf8AgreeWithDot) {
    if (!have("dot"))
        GTEST_SKIP() << "Graphviz dot not installed";
    temp_dir dir;
    ASSERT_FALSE(dir.path().empty());
    const char* const texts[] = {
        "digraph { a [label=<<b>x</b>>] }",
        "digraph { a [label=<<table border=\"0\"><tr><td>a</td></tr></table>>]; b [label=<<i>y</i>>] a -> b }",
        "digraph { caf\xc3\xa9 -> th\xc3\xa9 }",
        "graph { \xc3\xa9t\xc3\xa9 -- \xe2\x82\xac [label=<<u>\xc3\xa9</u> &amp; x>] }",
        "digraph { n [label=<<font color=\"red\">r<br/>s</font>>] }",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // rfind with position 0 can match only at the very start, which makes this a prefix test:
        // "digraph {" gives true and "graph {" gives false.
        const bool directed = std::string(text).rfind("digraph", 0) == 0;
        vantle::attributed_graph ours(directed);
        ASSERT_NO_THROW(vantle::read_graphviz(text, ours));
        write_file(dir.path() + "/in.dot", text);
        std::string canon;
        ASSERT_TRUE(run("dot -Tcanon '" + dir.path() + "/in.dot'", canon));
        vantle::attributed_graph theirs(directed);
        ASSERT_NO_THROW(vantle::read_graphviz(canon, theirs)) << canon;
        // The two shapes are compared piece by piece, because dot adds things the input did not
        // have, such as default labels.
        shape a = shape_of(ours), b = shape_of(theirs);
        ASSERT_EQ(a.vertices.size(), b.vertices.size()) << canon;
        for (const auto& v : a.vertices) {
            ASSERT_TRUE(b.vertices.count(v.first)) << v.first << "\n" << canon;
            // Only labels our reader found are compared, because dot's output gives a default
            // label to nodes without one. The ASSERT above makes sure the vertex exists in b,
            // since operator[] would otherwise insert an empty one.
            if (v.second.count("label")) {
                EXPECT_EQ(v.second.at("label"), b.vertices[v.first].at("label"));
            }
        }
        // For edges only the number is compared, not their ends or labels.
        EXPECT_EQ(a.edges.size(), b.edges.size());
    }
}

// Vertices of a GraphML read come back by position: their ids are not
// passed to the caller.
void expect_same_by_position(const vantle::attributed_graph& a, const vantle::attributed_graph& b) {
    // The size checks are ASSERTs because the loops index both graphs with the same i. In a helper
    // an ASSERT leaves only the helper, and the calling test goes on.
    ASSERT_EQ(a.vertices().size(), b.vertices().size());
    for (std::size_t i = 0; i < a.vertices().size(); ++i)
        EXPECT_EQ(a.vertices()[i].attrs, b.vertices()[i].attrs) << i;
    ASSERT_EQ(a.edges().size(), b.edges().size());
    for (std::size_t i = 0; i < a.edges().size(); ++i) {
        EXPECT_EQ(a.edges()[i].source, b.edges()[i].source) << i;
        EXPECT_EQ(a.edges()[i].target, b.edges()[i].target) << i;
        EXPECT_EQ(a.edges()[i].attrs, b.edges()[i].attrs) << i;
    }
    EXPECT_EQ(a.graph_attributes(), b.graph_attributes());
}

TEST(WriteGraphml, RoundTripThroughReader) {
    for (bool directed : {true, false}) {
        SCOPED_TRACE(directed ? "directed" : "undirected");
        const vantle::attributed_graph g = awkward_graph(directed);
        std::ostringstream out;
        vantle::write_graphml(out, g);
        std::istringstream in(out.str());
        vantle::attributed_graph back(directed);
        ASSERT_NO_THROW(vantle::read_graphml(in, back)) << out.str();
        expect_same_by_position(back, g);
    }
}

TEST(WriteGraphml, KeysKeepTheirDeclaredTypes) {
    // One key of each kind of interest: a double on edges, an int on nodes, and a type name
    // GraphML does not define, which is read without error and written back as string.
    std::istringstream in(
        "<graphml><key id='w' for='edge' attr.name='weight' attr.type='double'/>"
        "<key id='c' for='node' attr.name='count' attr.type='int'/>"
        "<key id='o' for='node' attr.name='odd' attr.type='made-up'/>"
        "<graph edgedefault='directed'><node id='a'><data key='c'>3</data><data key='o'>x</data></node>"
        "<node id='b'/><edge source='a' target='b'><data key='w'>2.5</data></edge></graph></graphml>");
    vantle::attributed_graph g(true);
    vantle::read_graphml(in, g);
    std::ostringstream out;
    vantle::write_graphml(out, g);
    const std::string text = out.str();
    // The input uses single quotes and the searches use double quotes, so the expected text
    // describes the writer's output. Key ids are left out of the search, so the writer may number
    // keys as it likes.
    EXPECT_NE(text.find("for=\"edge\" attr.name=\"weight\" attr.type=\"double\""), std::string::npos) << text;
    EXPECT_NE(text.find("for=\"node\" attr.name=\"count\" attr.type=\"int\""), std::string::npos) << text;
    EXPECT_NE(text.find("for=\"node\" attr.name=\"odd\" attr.type=\"string\""), std::string::npos) << text;
    EXPECT_NE(text.find("edgedefault=\"directed\""), std::string::npos) << text;
}

TEST(WriteGraphml, ControlCharactersAreRefused) {
    vantle::attributed_graph g(true);
    g.add_vertex("a");
    // XML 1.0 has no way to write this character, not even as a numeric reference, so the writer
    // must throw. Tab and newline are allowed, and the awkward names contain both.
    g.set_vertex_attribute(0, "k", std::string("x\x01y"));
    std::ostringstream out;
    EXPECT_THROW(vantle::write_graphml(out, g), std::invalid_argument);
}

// Lines naming each string in hex, so the comparison needs no quoting.
std::string hex(std::string_view s) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "x";
    // The loop variable is unsigned so that bytes from 0x80 up stay positive and the shift yields
    // an index from 0 to 15; 0xc3 becomes c3.
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Builds the same text as the Python script in the test below: N lines for vertices, E for edges,
// G for graph attributes. The two formats must be changed together. The script sorts attributes by
// key, so the comparison relies on attributes being iterated in key order here, for example note
// before weight. For UTF-8 keys, byte order and Python's code point order agree.
std::string dump(const vantle::attributed_graph& g) {
    std::vector<std::string> lines;
    for (const auto& v : g.vertices()) {
        std::string line = "N " + hex(v.name);
        for (const auto& a : v.attrs)
            line += " " + hex(a.first) + "=" + hex(a.second);
        lines.push_back(line);
    }
    for (const auto& e : g.edges()) {
        std::string s = hex(g.vertices()[e.source].name), t = hex(g.vertices()[e.target].name);
        // An undirected edge has no fixed first end, so the ends are put in order of their hex
        // text. The script sorts the same hex strings, which makes both sides choose alike.
        if (!g.directed() && t < s)
            std::swap(s, t);
        std::string line = "E " + s + " " + t;
        for (const auto& a : e.attrs)
            line += " " + hex(a.first) + "=" + hex(a.second);
        lines.push_back(line);
    }
    for (const auto& a : g.graph_attributes())
        lines.push_back("G " + hex(a.first) + "=" + hex(a.second));
    // Sorting removes any dependence on the order in which either side lists vertices and edges.
    // The lines are plain ASCII, so C++ and Python sort them the same way.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

TEST(WriteGraphml, XmllintAndNetworkxReadTheSameGraph) {
    temp_dir dir;
    ASSERT_FALSE(dir.path().empty());
    const vantle::attributed_graph graphs[] = {awkward_graph(true), awkward_graph(false)};
    for (std::size_t i = 0; i < 2; ++i) {
        // The stream is local to the loop body, so each file is flushed and closed before the
        // tools below read it. File 0 is the directed graph and file 1 the undirected one.
        std::ofstream out(dir.path() + "/g" + std::to_string(i) + ".graphml", std::ios::binary);
        vantle::write_graphml(out, graphs[i]);
    }
    if (have("xmllint")) {
        for (int i = 0; i < 2; ++i) {
            std::string output;
            EXPECT_TRUE(run("xmllint --noout '" + dir.path() + "/g" + std::to_string(i) + ".graphml' 2>&1", output))
                << output;
        }
    } else {
        // A printed note instead of a skip, because a skip would end the test and the networkx
        // half does not need xmllint.
        std::printf("xmllint not installed: well-formedness not checked\n");
    }
    std::string python, ignored;
    // The import itself is the test, so an interpreter without networkx is passed over. The system
    // interpreter is tried first, then whichever python3 the PATH finds.
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        if (run(std::string(candidate) + " -c 'import networkx' >/dev/null 2>&1", ignored)) {
            python = candidate;
            break;
        }
    }
    if (python.empty())
        GTEST_SKIP() << "python3 with networkx not installed";
    // The script prints node ids as networkx sees them, so the comparison also checks that the
    // writer uses the vertex names as ids. It leaves out node_default and edge_default, which
    // networkx puts in the graph's attributes itself.
    write_file(dir.path() + "/r.py",
               "import sys, networkx as nx\n"
               "h = lambda s: 'x' + str(s).encode('utf-8').hex()\n"
               "G = nx.read_graphml(sys.argv[1])\n"
               "lines = []\n"
               "for n, d in G.nodes(data=True):\n"
               "    lines.append(' '.join(['N', h(n)] + [h(k) + '=' + h(v) for k, v in sorted(d.items())]))\n"
               "for s, t, d in G.edges(data=True):\n"
               "    ends = [h(s), h(t)] if G.is_directed() else sorted([h(s), h(t)])\n"
               "    lines.append(' '.join(['E'] + ends + [h(k) + '=' + h(v) for k, v in sorted(d.items())]))\n"
               "for k, v in G.graph.items():\n"
               "    if k not in ('node_default', 'edge_default'):\n"
               "        lines.append('G ' + h(k) + '=' + h(v))\n"
               "sys.stdout.write(''.join(l + '\\n' for l in sorted(lines)))\n");
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        std::string output;
        // Standard error is joined to the output so that a Python traceback appears in the failure
        // message. Anything else printed there, such as a warning, would also become part of the
        // compared text.
        ASSERT_TRUE(run(
            python + " '" + dir.path() + "/r.py' '" + dir.path() + "/g" + std::to_string(i) + ".graphml' 2>&1", output))
            << output;
        EXPECT_EQ(output, dump(graphs[i]));
    }
}

}  // namespace
