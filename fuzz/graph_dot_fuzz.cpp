// Feeds arbitrary bytes to the DOT reader as both a directed and an
// undirected graph; anything but a graph exception escaping is a fault.
#include <vantle/graph/graphviz.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Accepts whatever the reader reports without validating it, so the graph itself never rejects an
// input and any exception comes from the reading side.
class counting_graph : public vantle::detail::graph::mutate_graph {
public:
    explicit counting_graph(bool directed) : directed_(directed) {}
    bool graph_is_directed() const override { return directed_; }
    void add_vertex(const std::string&) override { ++calls; }
    void add_edge(const vantle::detail::graph::edge_id&, const std::string&, const std::string&) override { ++calls; }
    void set_vertex_attribute(const std::string&, const std::string&, const std::string&) override { ++calls; }
    void set_edge_attribute(const std::string&, const vantle::detail::graph::edge_id&, const std::string&) override {
        ++calls;
    }
    void set_graph_attribute(const std::string&, const std::string&) override { ++calls; }
    void finish_graph() override { ++calls; }

    std::size_t calls = 0;

private:
    bool directed_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // DOT writes directed edges as -> and undirected ones as --, so trying both settings gives
    // either kind of input a graph that matches it.
    for (bool directed : {false, true}) {
        // A new graph for each pass, with the try block inside the loop, keeps a rejection in the
        // first pass from affecting or skipping the second.
        counting_graph g(directed);
        try {
            vantle::detail::graph::read_graphviz_new(text, &g);
        } catch (const vantle::graph_exception&) {
        }
    }
    return 0;
}
