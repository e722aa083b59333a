// Reading a GraphML file into the ready-made attributed_graph; typed keys
// arrive as strings under their attr.name.
#include <vantle/graph.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

// Writes a small GraphML document to a temporary directory, reads it back into an undirected
// attributed_graph and prints each edge with the names of its ends and its length. The file and
// directory are removed after a handled exception too, and only then does a failed read end the
// program with 1. Vertices are reached by index: each edge holds two positions in g.vertices().
int main() {
    const char* base = std::getenv("TMPDIR");
    std::string dir = std::string(base && *base ? base : "/tmp") + "/graph_read_graphml_XXXXXX";
    if (!mkdtemp(&dir[0]))
        return 1;
    const std::string file = dir + "/roads.graphml";
    // The edge from b to c has no km data, so the lookup of km below leans on the key's default of
    // 1. Node c appears only as an edge target and has no name, the case that prints (unnamed).
    std::ofstream(file) << "<?xml version='1.0' encoding='UTF-8'?>\n"
                           "<graphml xmlns='http://graphml.graphdrawing.org/xmlns'>\n"
                           "  <key id='name' for='node' attr.name='name' attr.type='string'/>\n"
                           "  <key id='km' for='edge' attr.name='km' attr.type='double'><default>1</default></key>\n"
                           "  <graph edgedefault='undirected'>\n"
                           "    <node id='a'><data key='name'>Aston</data></node>\n"
                           "    <node id='b'><data key='name'>Brill</data></node>\n"
                           "    <edge source='a' target='b'><data key='km'>12.5</data></edge>\n"
                           "    <edge source='b' target='c'/>\n"
                           "  </graph>\n"
                           "</graphml>\n";

    vantle::attributed_graph g(false);
    bool ok = false;
    try {
        std::ifstream in(file);
        vantle::read_graphml(in, g);
        // Reached only if read_graphml returns; either handler leaves ok false.
        ok = true;
    } catch (const vantle::graph_exception& e) {
        std::fprintf(stderr, "not a graph we can read: %s\n", e.what());
    } catch (const vantle::property_tree::ptree_error& e) {
        std::fprintf(stderr, "malformed document: %s\n", e.what());
    }
    std::remove(file.c_str());
    rmdir(dir.c_str());
    if (!ok)
        return 1;

    for (const auto& e : g.edges()) {
        auto name = [&](std::size_t v) {
            const auto attrs = g.vertices()[v].attrs;
            auto it = attrs.find("name");
            // Both branches build a new string, so the result doesn't depend on attrs, which ends
            // with the lambda.
            return it == attrs.end() ? std::string("(unnamed)") : std::string((*it).second);
        };
        std::printf("%s -- %s: %s km\n", name(e.source).c_str(), name(e.target).c_str(),
                    std::string(e.attrs.at("km")).c_str());
    }
    return 0;
}
