// A ready-made graph for callers who just want to load a DOT or GraphML
// file: named vertices, edges and their attribute maps, with the adapters
// that let both readers build it.
#ifndef VANTLE_GRAPH_ATTRIBUTED_GRAPH_HPP
#define VANTLE_GRAPH_ATTRIBUTED_GRAPH_HPP

#include <vantle/any.hpp>
#include <vantle/exception/wrapexcept.hpp>
#include <vantle/graph/graphml.hpp>
#include <vantle/graph/graphviz.hpp>

#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantle {

// Keeps vertices and edges in two vectors and refers to both by index; the add functions only
// append, so an index stays valid until clear() or a caller's own change through the mutable
// accessors. The two builders turn reader calls into these appends: the DOT one maps node names
// and edge ids to indices, the GraphML one passes the indices themselves as handles. The read
// overloads at the end create a builder for a single read. They do not clear the graph first, so
// successive reads accumulate, and a read that fails midway can leave its earlier additions
// behind.
class attributed_graph {
public:
    using attributes = std::map<std::string, std::string>;

    struct vertex {
        std::string name;  // the DOT node name; GraphML gives none
        attributes attrs;
    };
    struct edge {
        std::size_t source;  // indices into vertices()
        std::size_t target;
        attributes attrs;
    };

    // No real index can equal this, because a vector cannot hold that many elements.
    static constexpr std::size_t npos = SIZE_MAX;

    // The direction is fixed here: reading does not change it, the builders report it to the
    // readers, and clear() keeps it.
    explicit attributed_graph(bool directed = true) : directed_(directed) {}

    bool directed() const noexcept { return directed_; }

    // Names are not checked for duplicates; the first vertex gets index 0.
    std::size_t add_vertex(std::string name = std::string()) {
        vertices_.push_back(vertex{std::move(name), attributes()});
        return vertices_.size() - 1;
    }

    std::size_t add_edge(std::size_t source, std::size_t target) {
        // Checked before the append, so a refused edge changes nothing. With 3 vertices, indices 0
        // to 2 pass and 3 throws. Self-loops and parallel edges are accepted.
        if (source >= vertices_.size() || target >= vertices_.size())
            VANTLE_THROW_EXCEPTION(std::out_of_range("attributed_graph::add_edge: no such vertex"));
        edges_.push_back(edge{source, target, attributes()});
        return edges_.size() - 1;
    }

    // The first vertex with this name, or npos; a linear search.
    std::size_t find_vertex(const std::string& name) const noexcept {
        for (std::size_t i = 0; i < vertices_.size(); ++i)
            if (vertices_[i].name == name)
                return i;
        return npos;
    }

    const std::vector<vertex>& vertices() const noexcept { return vertices_; }
    // Erasing or reordering vertices through this reference leaves the indices stored in edges
    // pointing at the wrong vertex or past the end.
    std::vector<vertex>& vertices() noexcept { return vertices_; }
    const std::vector<edge>& edges() const noexcept { return edges_; }
    std::vector<edge>& edges() noexcept { return edges_; }
    const attributes& graph_attributes() const noexcept { return graph_attributes_; }
    attributes& graph_attributes() noexcept { return graph_attributes_; }

    void clear() noexcept {
        vertices_.clear();
        edges_.clear();
        graph_attributes_.clear();
    }

private:
    bool directed_;
    std::vector<vertex> vertices_;
    std::vector<edge> edges_;
    attributes graph_attributes_;
};

// Builds an attributed_graph from the DOT reader's calls. Each read appends
// its own vertices: names are resolved only among the vertices of this read.
class attributed_graph_dot_builder final : public detail::graph::mutate_graph {
public:
    explicit attributed_graph_dot_builder(attributed_graph& g) : g_(g) {}

    bool graph_is_directed() const override { return g_.directed(); }
    // A repeated call for the same name would add a second vertex and point the name at the newer
    // one.
    void add_vertex(const detail::graph::node_t& node) override { names_[node] = g_.add_vertex(node); }
    void add_edge(const detail::graph::edge_id& e, const detail::graph::node_t& source,
                  const detail::graph::node_t& target) override {
        // Since C++17 the right side is evaluated first, so an unknown endpoint throws before the
        // map or the graph gains an entry.
        edges_[e] = g_.add_edge(vertex_of(source), vertex_of(target));
    }
    void set_vertex_attribute(const detail::graph::id_t& key, const detail::graph::node_t& node,
                              const detail::graph::id_t& value) override {
        // A later value for the same key replaces the earlier one.
        g_.vertices()[vertex_of(node)].attrs[key] = value;
    }
    void set_edge_attribute(const detail::graph::id_t& key, const detail::graph::edge_id& e,
                            const detail::graph::id_t& value) override {
        // Uses find() because operator[] would insert an unknown id with index 0, and the
        // attribute would land on the graph's first edge.
        auto it = edges_.find(e);
        if (it == edges_.end())
            VANTLE_THROW_EXCEPTION(std::out_of_range("attributed_graph: no such edge"));
        g_.edges()[it->second].attrs[key] = value;
    }
    void set_graph_attribute(const detail::graph::id_t& key, const detail::graph::id_t& value) override {
        g_.graph_attributes()[key] = value;
    }
    // Nothing is buffered: each earlier call has already written to the graph.
    void finish_graph() override {}

private:
    std::size_t vertex_of(const std::string& name) const {
        auto it = names_.find(name);
        if (it == names_.end())
            VANTLE_THROW_EXCEPTION(std::out_of_range("attributed_graph: no such vertex: " + name));
        return it->second;
    }

    // Held by reference, so the graph must outlive the builder.
    attributed_graph& g_;
    std::unordered_map<std::string, std::size_t> names_;
    std::unordered_map<detail::graph::edge_id, std::size_t> edges_;
};

// Builds an attributed_graph from the GraphML reader's calls; handles are
// vertex and edge indices. Data types are not kept: values stay strings.
class attributed_graph_graphml_builder final : public vantle::mutate_graph {
public:
    explicit attributed_graph_graphml_builder(attributed_graph& g) : g_(g) {}

    bool graph_is_directed() const override { return g_.directed(); }
    // The handle holds a std::size_t, the same type the any_cast calls below ask for.
    any add_vertex() override { return any(g_.add_vertex()); }
    std::pair<any, bool> add_edge(any source, any target) override {
        // The flag is true for each stored edge, parallel ones included; a bad index throws from
        // add_edge() instead.
        return {any(g_.add_edge(any_cast<std::size_t>(source), any_cast<std::size_t>(target))), true};
    }
    void set_graph_data(const std::string& name, const std::string& value, const std::string&) override {
        g_.graph_attributes()[name] = value;
    }
    void set_vertex_data(const std::string& name, any v, const std::string& value, const std::string&) override {
        // at() turns an index outside the vector into std::out_of_range.
        g_.vertices().at(any_cast<std::size_t>(v)).attrs[name] = value;
    }
    void set_edge_data(const std::string& name, any e, const std::string& value, const std::string&) override {
        g_.edges().at(any_cast<std::size_t>(e)).attrs[name] = value;
    }

private:
    attributed_graph& g_;
};

// A name read into the same graph by two calls gives two vertices, and find_vertex() returns the
// older.
inline bool read_graphviz(const std::string& text, attributed_graph& g) {
    attributed_graph_dot_builder builder(g);
    return read_graphviz(text, static_cast<detail::graph::mutate_graph&>(builder));
}

inline bool read_graphviz(std::istream& in, attributed_graph& g) {
    attributed_graph_dot_builder builder(g);
    return read_graphviz(in, static_cast<detail::graph::mutate_graph&>(builder));
}

// The default builds only the first graph; with graphml_all_graphs the vertices of all of them end
// up together in g.
inline void read_graphml(std::istream& in, attributed_graph& g, std::size_t graph_index = 0) {
    attributed_graph_graphml_builder builder(g);
    read_graphml(in, static_cast<vantle::mutate_graph&>(builder), graph_index);
}

}  // namespace vantle

#endif
