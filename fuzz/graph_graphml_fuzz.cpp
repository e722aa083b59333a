// Feeds arbitrary bytes to the GraphML reader; only the reader's own
// exceptions (graph and document-tree errors) may escape it. A document that
// reads is written back with write_graphml and must read back the same.
#include <vantle/graph.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// Refuses self-loops so the parallel-edge path is reached too.
class trivial_graph : public vantle::mutate_graph {
public:
    explicit trivial_graph(bool directed) : directed_(directed) {}
    bool graph_is_directed() const override { return directed_; }
    // Handles are plain ints counted up from 0. The casts to int in add_edge and the two setters
    // check that the reader hands back the same type it was given.
    vantle::any add_vertex() override { return vantle::any(vertices_++); }
    std::pair<vantle::any, bool> add_edge(vantle::any s, vantle::any t) override {
        // The edge counter moves on even when the edge is refused: a first edge 0-0 returns handle
        // 0 with false, and a following 0-1 returns handle 1 with true.
        bool loop = vantle::any_cast<int>(s) == vantle::any_cast<int>(t);
        return {vantle::any(edges_++), !loop};
    }
    void set_graph_data(const std::string&, const std::string&, const std::string&) override {}
    void set_vertex_data(const std::string&, vantle::any v, const std::string&, const std::string&) override {
        (void)vantle::any_cast<int>(v);
    }
    void set_edge_data(const std::string&, vantle::any e, const std::string&, const std::string&) override {
        (void)vantle::any_cast<int>(e);
    }

private:
    bool directed_;
    int vertices_ = 0;
    int edges_ = 0;
};

// Input the reader rejects ends the check quietly. Otherwise the graph is written, read into a
// second directed graph and compared by position, so vertices and edges must also come back in the
// same order.
void check_round_trip(const std::string& text) {
    vantle::attributed_graph g(true);
    try {
        std::istringstream in(text);
        vantle::read_graphml(in, g, vantle::graphml_all_graphs);
    } catch (const vantle::graph_exception&) {
        return;
    } catch (const vantle::property_tree::ptree_error&) {
        return;
    }
    std::ostringstream out;
    try {
        vantle::write_graphml(out, g);
    } catch (const std::invalid_argument&) {
        return;  // a control character XML cannot hold
    }
    vantle::attributed_graph back(true);
    std::istringstream in(out.str());
    vantle::read_graphml(in, back);  // any exception here is a fault
    // The counts must be compared first: the loops below run to g's sizes and index back with
    // them, so a shorter back would be read past its end.
    if (back.vertices().size() != g.vertices().size() || back.edges().size() != g.edges().size() ||
        back.graph_attributes() != g.graph_attributes())
        std::abort();
    // Only attributes are compared here, not vertex names.
    for (std::size_t i = 0; i < g.vertices().size(); ++i)
        if (back.vertices()[i].attrs != g.vertices()[i].attrs)
            std::abort();
    for (std::size_t i = 0; i < g.edges().size(); ++i)
        if (back.edges()[i].source != g.edges()[i].source || back.edges()[i].target != g.edges()[i].target ||
            back.edges()[i].attrs != g.edges()[i].attrs)
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Each pass needs its own stream, since the read before it has consumed the last one. Index 1
    // is paired with an undirected graph, index 0 with a directed one.
    for (std::size_t index : {std::size_t(0), std::size_t(1), vantle::graphml_all_graphs}) {
        std::istringstream in(text);
        trivial_graph g(index != 1);
        try {
            vantle::read_graphml(in, g, index);
        } catch (const vantle::graph_exception&) {
        } catch (const vantle::property_tree::ptree_error&) {
        }
    }
    check_round_trip(text);
    return 0;
}
