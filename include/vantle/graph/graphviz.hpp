// Reading Graphviz DOT text into a caller's graph: the edge identifier, the
// mutation interface the caller implements, and the read functions.
#ifndef VANTLE_GRAPH_GRAPHVIZ_HPP
#define VANTLE_GRAPH_GRAPHVIZ_HPP

#include <vantle/graph/config.hpp>
#include <vantle/graph/exception.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <iterator>
#include <string>

namespace vantle {
namespace detail {
namespace graph {

// Names one edge of one read; numbers come from a process-wide counter and
// are never reused within a process, so callers may key maps by them.
class edge_id {
public:
    constexpr edge_id() noexcept = default;
    constexpr explicit edge_id(std::int32_t index) noexcept : index_(index) {}

    constexpr std::int32_t value() const noexcept { return index_; }

    friend constexpr bool operator==(edge_id a, edge_id b) noexcept { return a.index_ == b.index_; }
    friend constexpr bool operator!=(edge_id a, edge_id b) noexcept { return a.index_ != b.index_; }
    friend constexpr bool operator<(edge_id a, edge_id b) noexcept { return a.index_ < b.index_; }

private:
    std::int32_t index_ = 0;
};

using node_t = std::string;
using id_t = std::string;

// Implemented by the caller; the reader replays the parsed graph through it
// only after the whole text has parsed.
class VANTLE_GRAPH_DECL mutate_graph {
public:
    virtual ~mutate_graph();
    virtual bool graph_is_directed() const = 0;
    virtual void add_vertex(const node_t& node) = 0;
    virtual void add_edge(const edge_id& edge, const node_t& source, const node_t& target) = 0;
    virtual void set_vertex_attribute(const id_t& key, const node_t& node, const id_t& value) = 0;
    virtual void set_edge_attribute(const id_t& key, const edge_id& edge, const id_t& value) = 0;
    virtual void set_graph_attribute(const id_t& key, const id_t& value) = 0;
    virtual void finish_graph() = 0;

protected:
    mutate_graph() = default;
    mutate_graph(const mutate_graph&) = default;
    mutate_graph& operator=(const mutate_graph&) = default;
};

// Parses the whole text, then builds it in *graph. Returns true; every
// failure is an exception (a null graph is std::invalid_argument).
VANTLE_GRAPH_DECL bool read_graphviz_new(const std::string& text, mutate_graph* graph);

}  // namespace graph
}  // namespace detail

inline bool read_graphviz(const std::string& text, detail::graph::mutate_graph& graph) {
    return detail::graph::read_graphviz_new(text, &graph);
}

// Reads the stream to its end through its buffer, then parses it.
inline bool read_graphviz(std::istream& in, detail::graph::mutate_graph& graph) {
    std::string text;
    if (std::streambuf* buf = in.rdbuf())
        text.assign(std::istreambuf_iterator<char>(buf), std::istreambuf_iterator<char>());
    return read_graphviz(text, graph);
}

}  // namespace vantle

namespace std {
template <>
struct hash<vantle::detail::graph::edge_id> {
    std::size_t operator()(vantle::detail::graph::edge_id e) const noexcept {
        return std::hash<std::int32_t>()(e.value());
    }
};
}  // namespace std

#endif
