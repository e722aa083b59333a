// Reading GraphML documents into a caller's graph through the handle-based
// mutation interface the caller implements.
#ifndef VANTLE_GRAPH_GRAPHML_HPP
#define VANTLE_GRAPH_GRAPHML_HPP

#include <vantle/any.hpp>
#include <vantle/graph/config.hpp>
#include <vantle/graph/exception.hpp>
#include <vantle/graph/property_tree_error.hpp>

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <utility>

namespace vantle {

// Implemented by the caller. Vertex and edge handles are the caller's own
// descriptors wrapped in vantle::any; the reader keeps them and hands them
// back unchanged.
class VANTLE_GRAPH_DECL mutate_graph {
public:
    virtual ~mutate_graph();
    virtual bool graph_is_directed() const = 0;
    virtual any add_vertex() = 0;
    virtual std::pair<any, bool> add_edge(any source, any target) = 0;
    virtual void set_graph_data(const std::string& name, const std::string& value, const std::string& value_type) = 0;
    virtual void set_vertex_data(const std::string& name, any vertex, const std::string& value,
                                 const std::string& value_type) = 0;
    virtual void set_edge_data(const std::string& name, any edge, const std::string& value,
                               const std::string& value_type) = 0;

protected:
    mutate_graph() = default;
    mutate_graph(const mutate_graph&) = default;
    mutate_graph& operator=(const mutate_graph&) = default;
};

// Selects every top-level graph; SIZE_MAX means the same.
constexpr std::size_t graphml_all_graphs = 0xFFFFFFFFu;

// Reads the whole stream as GraphML and builds graph number graph_index (or
// all of them) in g. Calls already made on g stay made when it fails.
VANTLE_GRAPH_DECL void read_graphml(std::istream& in, mutate_graph& g, std::size_t graph_index);

}  // namespace vantle

#endif
