// Reading Graphviz DOT: first into your own adjacency structure through the
// mutation interface, then a .dot file into the ready-made attributed_graph.
#include <vantle/graph.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// The reader calls these while it replays the parsed graph; we keep only who
// points at whom.
class adjacency_builder : public vantle::detail::graph::mutate_graph {
public:
    std::map<std::string, std::vector<std::string>> out_edges;

    bool graph_is_directed() const override { return true; }
    // operator[] adds an empty list for a new name and leaves an existing one alone, so a node
    // without outgoing edges still gets a line in the output.
    void add_vertex(const std::string& node) override { out_edges[node]; }
    void add_edge(const vantle::detail::graph::edge_id&, const std::string& source,
                  const std::string& target) override {
        // Keeps targets in arrival order, and parallel edges as repeated entries.
        out_edges[source].push_back(target);
    }
    // Attributes are dropped in this pass; the label is read later through attributed_graph.
    void set_vertex_attribute(const std::string&, const std::string&, const std::string&) override {}
    void set_edge_attribute(const std::string&, const vantle::detail::graph::edge_id&, const std::string&) override {}
    void set_graph_attribute(const std::string&, const std::string&) override {}
    void finish_graph() override {}
};

int main() {
    // By DOT's rules the braces stand for two edges, app to lib and app to util, and the chain for
    // two more, lib to util and util to c runtime: four vertices and four edges.
    const std::string text =
        "digraph build {\n"
        "  // targets and what they need\n"
        "  app -> {lib util};\n"
        "  lib -> util -> \"c runtime\";\n"
        "  app [label=\"the application\", shape=box];\n"
        "}\n";

    adjacency_builder adjacency;
    try {
        vantle::read_graphviz(text, adjacency);
    } catch (const vantle::graph_exception& e) {
        std::fprintf(stderr, "cannot read the graph: %s\n", e.what());
        return 1;
    }
    for (const auto& node : adjacency.out_edges) {
        std::printf("%s ->", node.first.c_str());
        for (const auto& target : node.second)
            std::printf(" [%s]", target.c_str());
        std::printf("\n");
    }

    // The same text as a file, loaded into attributed_graph.
    const char* base = std::getenv("TMPDIR");
    std::string dir = std::string(base && *base ? base : "/tmp") + "/graph_read_dot_XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer.
    if (!mkdtemp(&dir[0]))
        return 1;
    const std::string file = dir + "/build.dot";
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the file is opened for reading.
    std::ofstream(file) << text;

    vantle::attributed_graph g(true);
    std::ifstream in(file);
    // Stays false if the read throws a graph_exception, so the cleanup below still runs before the
    // early return.
    bool ok = false;
    try {
        ok = vantle::read_graphviz(in, g);
    } catch (const vantle::graph_exception& e) {
        std::fprintf(stderr, "cannot read %s: %s\n", file.c_str(), e.what());
    }
    // rmdir removes only an empty directory, so the file goes first; POSIX allows this while in is
    // still open.
    std::remove(file.c_str());
    rmdir(dir.c_str());
    if (!ok)
        return 1;

    std::printf("%zu vertices, %zu edges\n", g.vertices().size(), g.edges().size());
    const std::size_t app = g.find_vertex("app");
    std::printf("app is labelled \"%s\"\n", std::string(g.vertices()[app].attrs.at("label")).c_str());
    return 0;
}
