// The ready-made graph type loaded from DOT and GraphML, and checked against
// graphs written by Graphviz's gvgen and dot and by NetworkX.
#include <vantle/graph.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Loads graphs into vantle::attributed_graph from DOT text, from GraphML and through direct calls,
// then checks the vertices, edges and attributes that result. The first tests use small fixed
// inputs whose indices and values are spelled out. The interop tests have outside tools write
// graph files into a temp_dir and compare the counts those tools report with the sizes of the
// loaded graph. They start the tools through run and skip themselves when a tool is missing. A
// file has to be written before it is counted and loaded, so the steps inside an interop case
// depend on their order.
TEST(AttributedGraph, FromDot) {
    vantle::attributed_graph g(true);
    // b is mentioned before a, yet index 0 is expected to be a, so vertex indices do not follow
    // the order of first mention. The second edge has no attribute list, which lets the test see
    // whether w=2 leaks from the first.
    ASSERT_TRUE(vantle::read_graphviz("digraph { rankdir=LR; b [shape=box]; a -> b [w=2]; b -> c }", g));
    ASSERT_EQ(g.vertices().size(), 3u);
    EXPECT_EQ(g.vertices()[0].name, "a");
    const std::size_t b = g.find_vertex("b");
    // Fatal on purpose: b is used as an index on the next line, and npos would reach far outside
    // the vector.
    ASSERT_NE(b, vantle::attributed_graph::npos);
    EXPECT_EQ(g.vertices()[b].attrs.at("shape"), "box");
    ASSERT_EQ(g.edges().size(), 2u);
    EXPECT_EQ(g.edges()[0].source, g.find_vertex("a"));
    EXPECT_EQ(g.edges()[0].target, b);
    EXPECT_EQ(g.edges()[0].attrs.at("w"), "2");
    EXPECT_TRUE(g.edges()[1].attrs.empty());
    EXPECT_EQ(g.graph_attributes().at("rankdir"), "LR");
    EXPECT_EQ(g.find_vertex("zz"), vantle::attributed_graph::npos);

    // A second read appends its own vertices instead of merging by name.
    std::istringstream more("digraph { a -> a }");
    // The first read left vertices 0 to 2, so the new a gets index 3 although an a already exists,
    // and its self-loop runs from 3 to 3.
    ASSERT_TRUE(vantle::read_graphviz(more, g));
    EXPECT_EQ(g.vertices().size(), 4u);
    EXPECT_EQ(g.edges().back().source, 3u);
    EXPECT_EQ(g.edges().back().target, 3u);

    vantle::attributed_graph undirected(false);
    // An empty digraph is enough to raise the error, so the mismatch is found from the graph's
    // kind and not from an edge.
    EXPECT_THROW(vantle::read_graphviz("digraph {}", undirected), vantle::directed_graph_error);
}

TEST(AttributedGraph, FromGraphml) {
    // Vertex c appears only as the target of the second edge, so it has to be created from there,
    // at index 2. That edge also carries no data of its own, which makes it the one that falls
    // back to the default weight 1.
    std::istringstream in(
        "<graphml><key id='w' for='edge' attr.name='weight' attr.type='double'><default>1</default></key>"
        "<key id='l' for='node' attr.name='label' attr.type='string'/>"
        "<key id='g' for='graph' attr.name='title' attr.type='string'/>"
        "<graph edgedefault='undirected'><data key='g'>t</data><node id='a'><data key='l'>A</data></node>"
        "<node id='b'/><edge source='a' target='b'><data key='w'>2.5</data></edge><edge source='b' target='c'/>"
        "</graph></graphml>");
    vantle::attributed_graph g(false);
    vantle::read_graphml(in, g);
    ASSERT_EQ(g.vertices().size(), 3u);
    EXPECT_EQ(g.vertices()[0].attrs.at("label"), "A");
    ASSERT_EQ(g.edges().size(), 2u);
    EXPECT_EQ(g.edges()[0].attrs.at("weight"), "2.5");
    EXPECT_EQ(g.edges()[1].attrs.at("weight"), "1");
    EXPECT_EQ(g.edges()[1].source, 1u);
    EXPECT_EQ(g.edges()[1].target, 2u);
    EXPECT_EQ(g.graph_attributes().at("title"), "t");
}

// Attributes set in any order, across elements, and set again: each element
// keeps one value a name, the last one, listed in name order.
TEST(AttributedGraph, AttributesStayPerElementInNameOrder) {
    vantle::attributed_graph g(true);
    g.add_vertex("a");
    g.add_vertex("b");
    g.add_edge(0, 1);
    g.set_vertex_attribute(0, "y", "1");
    g.set_vertex_attribute(1, "y", "2");
    g.set_vertex_attribute(0, "x", "3");  // moves a's run past b's
    g.set_edge_attribute(0, "w", "4");
    g.set_vertex_attribute(0, "y", "5");  // replaces
    g.set_vertex_attribute(1, "a", "6");
    g.set_graph_attribute("t", "7");
    g.set_graph_attribute("t", "8");
    // Flattens a view into one string, so a single comparison covers names, values, order and the
    // absence of leftovers from a replaced value.
    const auto list = [](const vantle::attributed_graph::attribute_view& v) {
        std::string out;
        for (const auto& a : v)
            out += std::string(a.first) + "=" + std::string(a.second) + ";";
        return out;
    };
    // Vertex 0 received y=1, x=3 and y=5 in that order: the second y replaces the first, and x is
    // listed ahead of it by name.
    EXPECT_EQ(list(g.vertices()[0].attrs), "x=3;y=5;");
    EXPECT_EQ(list(g.vertices()[1].attrs), "a=6;y=2;");
    EXPECT_EQ(list(g.edges()[0].attrs), "w=4;");
    EXPECT_EQ(list(g.graph_attributes()), "t=8;");
    EXPECT_EQ(g.vertices()[0].attrs.count("z"), 0u);
    EXPECT_THROW(g.vertices()[0].attrs.at("z"), std::out_of_range);
    // Both indices are one past the end: there are two vertices and one edge.
    EXPECT_THROW(g.set_vertex_attribute(2, "k", "v"), std::out_of_range);
    EXPECT_THROW(g.set_edge_attribute(1, "k", "v"), std::out_of_range);
    // A name used only as a value is no attribute.
    EXPECT_EQ(g.vertices()[0].attrs.count("5"), 0u);
    g.clear();
    EXPECT_TRUE(g.vertices().empty());
    EXPECT_TRUE(g.graph_attributes().empty());
    // Clearing has to empty the name lookup too, or an old name would still lead to a vertex that
    // is gone.
    EXPECT_EQ(g.find_vertex("a"), vantle::attributed_graph::npos);
}

// Edge identifiers of one read are consecutive unless another read runs at
// the same time; the builder finds each edge either way.
TEST(AttributedGraph, DotBuilderFindsEdgesByIdentifier) {
    using vantle::detail::graph::edge_id;
    vantle::attributed_graph g(true);
    vantle::attributed_graph_dot_builder b(g);
    b.add_vertex("a");
    b.add_vertex("b");
    // The run 7, 8, 9 is broken by 20, then 10 goes back below it, so the identifiers are neither
    // consecutive nor ascending. Odd ones start at a and even ones at b, which lets the source
    // reveal which identifier an edge was added under.
    const int ids[] = {7, 8, 9, 20, 10, 21};
    for (int id : ids)
        b.add_edge(edge_id(id), id % 2 ? "a" : "b", "a");
    // A different order from the one the edges were added in, so matching calls by position would
    // put values on the wrong edges.
    for (int id : {21, 7, 10, 9, 20, 8})
        b.set_edge_attribute("id", edge_id(id), std::to_string(id));
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(g.edges()[i].attrs.at("id"), std::to_string(ids[i]));
        EXPECT_EQ(g.edges()[i].source, ids[i] % 2 ? 0u : 1u);
    }
    // 11 lies between the known 7 and 21 but was not added. It must be refused, not resolved to a
    // neighbouring edge.
    EXPECT_THROW(b.set_edge_attribute("id", edge_id(11), "x"), std::out_of_range);
}

TEST(AttributedGraph, AddEdgeChecksVertices) {
    vantle::attributed_graph g;
    g.add_vertex("x");
    EXPECT_THROW(g.add_edge(0, 1), std::out_of_range);
    // Index 0 for the first accepted edge shows that the refused call before it left no edge
    // behind.
    EXPECT_EQ(g.add_edge(0, 0), 0u);
}

// Runs a shell command and returns what it printed; false if it failed.
bool run(const std::string& command, std::string& out) {
    out.clear();
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return false;
    char buf[65536];
    std::size_t n;
    // Reads until nothing is left before pclose, so the command is not cut off while it still
    // writes. Appending by count keeps zero bytes.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // Zero means the shell exited normally with status 0. For a pipeline that is normally the
    // status of its last command.
    return pclose(p) == 0;
}

// Only the exit status counts: command -v succeeds when the shell can find the tool, and its
// output is discarded.
bool have(const char* tool) {
    std::string ignored;
    return run(std::string("command -v ") + tool + " >/dev/null 2>&1", ignored);
}

// Owns a fresh directory and removes it with its contents on destruction. An empty path means
// creation failed, so tests check it before building file names.
class temp_dir {
public:
    temp_dir() {
        const char* base = std::getenv("TMPDIR");
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer. An
        // unset or empty TMPDIR falls back to /tmp.
        std::string templ = std::string(base && *base ? base : "/tmp") + "/vantle_graph_XXXXXX";
        path_ = mkdtemp(&templ[0]) ? templ : std::string();
    }
    ~temp_dir() {
        if (!path_.empty()) {
            std::string ignored;
            run("rm -rf '" + path_ + "'", ignored);
        }
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

TEST(AttributedGraphInterop, GraphvizWrittenGraphs) {
    if (!have("gvgen") || !have("gc") || !have("dot"))
        GTEST_SKIP() << "Graphviz (gvgen, gc, dot) not installed";
    temp_dir dir;
    ASSERT_FALSE(dir.path().empty());
    const struct {
        const char* gvgen;
        bool layout;  // through dot -Tdot, which adds quoted, continued attribute values
    } cases[] = {
        {"-c 20", false},    {"-k 12 -d", false}, {"-g 8,9", false},   {"-t 6 -d", false}, {"-h 5", false},
        {"-r 40,90", false}, {"-w 15", true},     {"-T 5,6 -d", true}, {"-b 4,5", true},   {"-s 30 -n node_", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gvgen);
        const std::string file = dir.path() + "/g.dot";
        std::string cmd = std::string("gvgen ") + c.gvgen;
        if (c.layout)
            cmd += " | dot -Tdot";
        std::string ignored, counts;
        ASSERT_TRUE(run(cmd + " > '" + file + "'", ignored));
        // gc prints the node count and then the edge count, the order in which sscanf picks them
        // up below.
        ASSERT_TRUE(run("gc -n -e '" + file + "'", counts));
        unsigned long nodes = 0, edges = 0;
        ASSERT_EQ(std::sscanf(counts.c_str(), "%lu %lu", &nodes, &edges), 2) << counts;

        std::ifstream in(file);
        // gvgen's -d option asks for a directed graph. The flag given here has to agree with the
        // file, because a mismatch makes the read throw.
        vantle::attributed_graph g(std::string(c.gvgen).find("-d") != std::string::npos);
        ASSERT_TRUE(vantle::read_graphviz(in, g));
        EXPECT_EQ(g.vertices().size(), nodes);
        EXPECT_EQ(g.edges().size(), edges);
        // Layout by dot records a bounding box, bb, on the graph and a position, pos, on the
        // nodes.
        if (c.layout) {
            EXPECT_TRUE(g.graph_attributes().count("bb"));
            for (const auto& v : g.vertices())
                EXPECT_TRUE(v.attrs.count("pos")) << v.name;
        }
    }
}

TEST(AttributedGraphInterop, NetworkxWrittenGraphml) {
    // The system interpreter first (Debian's python3-networkx), then the one
    // on the path.
    std::string python, ignored;
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        // Imports the module instead of just looking for the interpreter, so a Python without
        // networkx is passed over.
        if (run(std::string(candidate) + " -c 'import networkx' >/dev/null 2>&1", ignored)) {
            python = candidate;
            break;
        }
    }
    if (python.empty())
        GTEST_SKIP() << "python3 with networkx not installed";
    temp_dir dir;
    ASSERT_FALSE(dir.path().empty());
    const struct {
        const char* name;
        const char* make;
        bool directed;
    } cases[] = {
        {"karate club", "nx.karate_club_graph()", false},
        {"typed attributes",
         "nx.DiGraph(); [G.add_edge(i, (i*7)%50, weight=i/3.0, n=i, ok=bool(i%2), tag='t<%d>&' % i) for i in "
         "range(50)]; [G.nodes[i].update(label='n %d' % i, size=i) for i in range(0, 50, 3)]; "
         "G.graph['title']='demo'",
         true},
        {"grid", "nx.convert_node_labels_to_integers(nx.grid_2d_graph(8, 9))", false},
    };
    // One interpreter writes every graph, then prints its node, edge and
    // attribute counts on a line of its own.
    std::ofstream script(dir.path() + "/w.py");
    script << "import networkx as nx\n";
    int i = 0;
    // The file number i and the order of the printed lines both follow cases, and the loop below
    // relies on that to pair them. For the typed case the line reads 50 nodes, 50 edges, 34 node
    // attributes (17 nodes with 2 each), 200 edge attributes (50 with 4 each) and 1 graph
    // attribute.
    for (const auto& c : cases) {
        script << "G = " << c.make << "\n"
               << "nx.write_graphml(G, '" << dir.path() << "/g" << i++ << ".graphml')\n"
               << "print(G.number_of_nodes(), G.number_of_edges(), "
                  "sum(len(d) for _, d in G.nodes(data=True)), sum(len(d) for _, _, d in G.edges(data=True)), "
                  "len(G.graph))\n";
    }
    // Flushes the script to disk before the interpreter opens it.
    script.close();
    std::string output;
    ASSERT_TRUE(run(python + " '" + dir.path() + "/w.py'", output)) << output;
    std::istringstream lines(output);

    i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t nodes = 0, edges = 0, node_attrs = 0, edge_attrs = 0, graph_attrs = 0;
        ASSERT_TRUE(lines >> nodes >> edges >> node_attrs >> edge_attrs >> graph_attrs) << output;

        std::ifstream in(dir.path() + "/g" + std::to_string(i++) + ".graphml");
        vantle::attributed_graph g(c.directed);
        vantle::read_graphml(in, g);
        EXPECT_EQ(g.vertices().size(), nodes);
        EXPECT_EQ(g.edges().size(), edges);
        // Totals are compared, so the check does not depend on the order in which vertices and
        // edges were loaded.
        std::size_t va = 0, ea = 0;
        for (const auto& v : g.vertices())
            va += v.attrs.size();
        for (const auto& e : g.edges())
            ea += e.attrs.size();
        EXPECT_EQ(va, node_attrs);
        EXPECT_EQ(ea, edge_attrs);
        EXPECT_EQ(g.graph_attributes().size(), graph_attrs);
    }
}

}  // namespace
