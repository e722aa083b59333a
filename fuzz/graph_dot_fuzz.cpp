// Feeds arbitrary bytes to the DOT reader as both a directed and an
// undirected graph; anything but a graph exception escaping is a fault. A
// graph that reads is written back with write_graphviz and must read back
// the same.
#include <vantle/graph.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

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

// A backslash the DOT grammar cannot carry alone (before a quote or a
// newline) comes back doubled by design; such texts are left out.
bool carried(std::string_view s) {
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == '\\' && (s[i + 1] == '"' || s[i + 1] == '\n'))
            return false;
    return s.empty() || s.back() != '\\';
}

bool all_carried(const vantle::attributed_graph& g) {
    auto attrs_ok = [](const vantle::attributed_graph::attribute_view& a) {
        for (const auto& x : a)
            if (!carried(x.first) || !carried(x.second))
                return false;
        return true;
    };
    for (const auto& v : g.vertices())
        if (!carried(v.name) || !attrs_ok(v.attrs))
            return false;
    for (const auto& e : g.edges())
        if (!attrs_ok(e.attrs))
            return false;
    return attrs_ok(g.graph_attributes());
}

void check_round_trip(const std::string& text, bool directed) {
    vantle::attributed_graph g(directed);
    try {
        vantle::read_graphviz(text, g);
    } catch (const vantle::graph_exception&) {
        return;
    }
    if (!all_carried(g))
        return;
    std::ostringstream out;
    vantle::write_graphviz(out, g);
    vantle::attributed_graph back(directed);
    vantle::read_graphviz(out.str(), back);  // any exception here is a fault
    if (back.vertices().size() != g.vertices().size() || back.edges().size() != g.edges().size() ||
        back.graph_attributes() != g.graph_attributes())
        std::abort();
    // The reader hands vertices over in name order, so both are in it.
    for (std::size_t i = 0; i < g.vertices().size(); ++i)
        if (back.vertices()[i].name != g.vertices()[i].name || back.vertices()[i].attrs != g.vertices()[i].attrs)
            std::abort();
    for (std::size_t i = 0; i < g.edges().size(); ++i)
        if (back.edges()[i].source != g.edges()[i].source || back.edges()[i].target != g.edges()[i].target ||
            back.edges()[i].attrs != g.edges()[i].attrs)
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (bool directed : {false, true}) {
        counting_graph g(directed);
        try {
            vantle::detail::graph::read_graphviz_new(text, &g);
        } catch (const vantle::graph_exception&) {
        }
        check_round_trip(text, directed);
    }
    return 0;
}
