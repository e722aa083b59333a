// The GraphML reader: reads the document into the flat tree, then walks
// keys, graph defaults, the selected graphs, their nodes and their edges,
// calling the caller's graph as it goes.
#include "property_tree.hpp"

#include <vantle/exception/wrapexcept.hpp>
#include <vantle/graph/graphml.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantle {

namespace {

using property_tree::detail::ptree;

// Turns a GraphML document into calls on the caller's mutate_graph. A graphml_reader parses the
// stream into a ptree, records the key declarations and their defaults, collects the wanted graph
// elements, then creates vertices and after them edges. Keys come first because data elements
// refer to them by id, and because vertices and edges take their defaults when they are created.
// Calls reach the graph as the walk goes, and nothing here takes them back when a later step
// throws.
enum key_kind { graph_key, node_key, edge_key, hyperedge_key, port_key, endpoint_key, all_key, graphml_key };

struct key_info {
    key_kind kind = graph_key;
    std::string name;
    std::string type;
};

// Stored in the map below as a type of this file, so the map's template
// code stays out of the library's exports (as for every container here).
struct default_value {
    std::string text;
};

struct graph_ref {
    ptree::index element;
};

// Points into keys_ and key_defaults_ rather than copying. Both are node-based maps, so later
// insertions do not move the strings; erasing an entry would leave these pointers dangling.
struct key_default {
    const std::string* name;
    const std::string* value;
    const std::string* type;
};

// Good for one run: the maps and lists are not cleared afterwards, and t_ and n_ are left pointing
// at locals of run().
class graphml_reader {
public:
    explicit graphml_reader(mutate_graph& g) : g_(g) {}

    void run(std::istream& in, std::size_t graph_index) {
        std::string text;
        // The tree is tied to the still empty text, which the next call fills. Values are read out
        // of that string later, so it must outlive the tree and stay unchanged.
        ptree tree(text);
        property_tree::detail::read_xml_internal(in, text, tree);
        t_ = &tree;
        // Must follow the parse: names are resolved by lookup, which finds just those the document
        // has already interned.
        const names n(tree);
        n_ = &n;
        const std::string empty;

        const ptree::index root = tree.get_child(ptree::root, n.graphml);
        for (ptree::index k = tree.first_child(root); k != ptree::none; k = tree.next_sibling(k)) {
            if (!tree.key_is(k, n.key))
                continue;
            // A missing for attribute reads as empty text, which kind_of does not know, so such a
            // key ends the read with a parse_error.
            std::string id = tree.get(k, n.id, empty);
            std::string for_value = tree.get(k, n.for_, empty);
            key_info info;
            if (!kind_of(for_value, info.kind))
                VANTLE_THROW_EXCEPTION(parse_error("Attribute for is not valid: " + for_value));
            info.name = tree.get(k, n.attr_name, empty);
            info.type = tree.get(k, n.attr_type, empty);
            // A repeated id overwrites the earlier declaration, while an earlier default stays
            // unless the later key brings its own.
            key_info& stored = keys_[id];
            stored = std::move(info);
            ptree::index d = tree.find(k, n.default_);
            if (d != ptree::none)
                key_defaults_[id].text = std::string(tree.value(d));
        }
        // Defaults per kind in ascending id order, resolved once.
        for (const auto& d : key_defaults_) {
            const key_info& info = keys_[d.first];
            key_default entry{&info.name, &d.second.text, &info.type};
            // Graph defaults are sent at once. Node and edge defaults wait in lists, to be
            // replayed for each new vertex or edge; other kinds are not used.
            if (info.kind == graph_key)
                g_.set_graph_data(*entry.name, *entry.value, *entry.type);
            else if (info.kind == node_key)
                node_defaults_.push_back(entry);
            else if (info.kind == edge_key)
                edge_defaults_.push_back(entry);
        }

        std::vector<graph_ref> graphs;
        select_graphs(root, graph_index, graphs);

        for (graph_ref selected : graphs) {
            const ptree::index graph = selected.element;
            for (ptree::index v = tree.first_child(graph); v != ptree::none; v = tree.next_sibling(v)) {
                if (!tree.key_is(v, n.node))
                    continue;
                // A repeated node id gives back the existing vertex, so its data is added to the
                // same one. Defaults were set at creation and thus come before the explicit data
                // below.
                const any& vertex = ensure_vertex(std::string(tree.value(tree.get_child(v, n.id))));
                for (ptree::index d = tree.first_child(v); d != ptree::none; d = tree.next_sibling(d)) {
                    if (!tree.key_is(d, n.data))
                        continue;
                    const key_info& info = key_of(std::string(tree.value(tree.get_child(d, n.data_key))));
                    g_.set_vertex_data(info.name, vertex, std::string(tree.value(d)), info.type);
                }
            }
        }

        // Edges wait until the nodes of all selected graphs exist, so an edge may name a node
        // declared in a later graph.
        for (graph_ref selected : graphs) {
            const ptree::index graph = selected.element;
            // The edgedefault attribute is required, even on a graph without edges: get_child
            // throws ptree_bad_path if it is missing. Any value but "directed" counts as
            // undirected.
            const bool default_directed = tree.value(tree.get_child(graph, n.edgedefault)) == "directed";
            for (ptree::index e = tree.first_child(graph); e != ptree::none; e = tree.next_sibling(e)) {
                if (!tree.key_is(e, n.edge))
                    continue;
                const std::string source(tree.value(tree.get_child(e, n.source)));
                const std::string target(tree.value(tree.get_child(e, n.target)));
                const std::string local = tree.get(e, n.directed, empty);
                // With edgedefault "undirected" and directed="true" the edge is directed, so an
                // undirected target graph gets directed_graph_error. The check comes before
                // handle_edge, so the refused edge adds no vertices.
                const bool directed = local.empty() ? default_directed : local == "true";
                if (directed != g_.graph_is_directed()) {
                    if (directed)
                        VANTLE_THROW_EXCEPTION(directed_graph_error());
                    VANTLE_THROW_EXCEPTION(undirected_graph_error());
                }
                handle_edge(source, target);
                // This reference holds until the next push_back, which comes with the next edge.
                const any& edge = edge_handles_.back();
                for (const key_default& d : edge_defaults_)
                    g_.set_edge_data(*d.name, edge, *d.value, *d.type);
                for (ptree::index d = tree.first_child(e); d != ptree::none; d = tree.next_sibling(d)) {
                    if (!tree.key_is(d, n.data))
                        continue;
                    const key_info& info = key_of(std::string(tree.value(tree.get_child(d, n.data_key))));
                    g_.set_edge_data(info.name, edge, std::string(tree.value(d)), info.type);
                }
            }
        }
    }

private:
    static bool kind_of(const std::string& v, key_kind& kind) {
        static const std::pair<const char*, key_kind> kinds[] = {
            {"graph", graph_key}, {"node", node_key},         {"edge", edge_key}, {"hyperedge", hyperedge_key},
            {"port", port_key},   {"endpoint", endpoint_key}, {"all", all_key},   {"graphml", graphml_key}};
        for (const auto& k : kinds) {
            if (v == k.first) {
                kind = k.second;
                return true;
            }
        }
        return false;
    }

    // Undeclared keys read as an empty name and type.
    const key_info& key_of(const std::string& id) const {
        // Uses find because operator[] would insert an entry for an undeclared id.
        auto it = keys_.find(id);
        return it == keys_.end() ? undeclared_ : it->second;
    }

    // Graph children of the graphml element in document order (only the
    // wanted one unless all are wanted), each followed by the graphs nested
    // in it, depth first. An explicit stack keeps deep nesting off the call
    // stack.
    void select_graphs(ptree::index root, std::size_t wanted, std::vector<graph_ref>& out) {
        const ptree& t = *t_;
        const names& n = *n_;
        // The index counts direct children of the root, not nested graphs. If A contains B and C
        // follows A, index 0 selects A and B, and index 1 selects C. An index past the last graph
        // selects nothing and raises no error.
        const bool all = wanted == graphml_all_graphs || wanted == SIZE_MAX;
        bool first = true;
        std::size_t count = 0;
        for (ptree::index c = t.first_child(root); c != ptree::none; c = t.next_sibling(c)) {
            if (!t.key_is(c, n.graph))
                continue;
            if (all || count == wanted) {
                out.push_back({c});
                // Graph data is taken from the first selected top-level graph alone; data of
                // nested or later graphs is not sent.
                if (first) {
                    for (ptree::index d = t.first_child(c); d != ptree::none; d = t.next_sibling(d)) {
                        if (!t.key_is(d, n.data))
                            continue;
                        const key_info& info = key_of(std::string(t.value(t.get_child(d, n.data_key))));
                        g_.set_graph_data(info.name, std::string(t.value(d)), info.type);
                    }
                    first = false;
                }
                // Each entry is the next sibling to look at on one nesting level, or none when
                // that level is finished.
                std::vector<graph_ref> next_child{{t.first_child(c)}};
                while (!next_child.empty()) {
                    ptree::index g = next_child.back().element;
                    while (g != ptree::none && !t.key_is(g, n.graph))
                        g = t.next_sibling(g);
                    if (g == ptree::none) {
                        next_child.pop_back();
                        continue;
                    }
                    // Move this level on before descending, or the walk would find g again after
                    // the inner level is popped. It also has to precede the push_back, which may
                    // relocate the entry.
                    next_child.back().element = t.next_sibling(g);
                    out.push_back({g});
                    next_child.push_back({t.first_child(g)});
                }
                if (!all)
                    return;
            }
            ++count;
        }
    }

    // Defaults are applied just once, on creation. The returned reference survives later
    // insertions, since unordered_map does not move its elements; handle_edge relies on that when
    // it holds the source while adding the target.
    const any& ensure_vertex(const std::string& id) {
        auto found = vertices_.find(id);
        if (found != vertices_.end())
            return found->second;
        const any& v = vertices_.emplace(id, g_.add_vertex()).first->second;
        for (const key_default& d : node_defaults_)
            g_.set_vertex_data(*d.name, v, *d.value, *d.type);
        return v;
    }

    // Endpoints without a node element are created here, with the node defaults. A false second
    // member from add_edge is reported as a parallel edge.
    void handle_edge(const std::string& source, const std::string& target) {
        const any& s = ensure_vertex(source);
        const any& t = ensure_vertex(target);
        std::pair<any, bool> added = g_.add_edge(s, t);
        if (!added.second)
            VANTLE_THROW_EXCEPTION(bad_parallel_edge(source, target));
        edge_handles_.push_back(std::move(added.first));
    }

    mutate_graph& g_;
    // The element names and attribute paths the walk looks for, resolved
    // against the document's interned names once.
    struct names {
        explicit names(const ptree& t)
            : graphml(t.compile("graphml")),
              id(t.compile("<xmlattr>/id")),
              for_(t.compile("<xmlattr>/for")),
              attr_name(t.compile("<xmlattr>/attr.name")),
              attr_type(t.compile("<xmlattr>/attr.type")),
              data_key(t.compile("<xmlattr>/key")),
              edgedefault(t.compile("<xmlattr>/edgedefault")),
              source(t.compile("<xmlattr>/source")),
              target(t.compile("<xmlattr>/target")),
              directed(t.compile("<xmlattr>/directed")),
              key(t.lookup("key")),
              default_(t.lookup("default")),
              graph(t.lookup("graph")),
              node(t.lookup("node")),
              edge(t.lookup("edge")),
              data(t.lookup("data")) {}
        ptree::path graphml, id, for_, attr_name, attr_type, data_key, edgedefault, source, target, directed;
        ptree::key_id key, default_, graph, node, edge, data;
    };

    const ptree* t_ = nullptr;
    const names* n_ = nullptr;
    std::unordered_map<std::string, key_info> keys_;
    // Ids compare as strings, so the default of "d10" is applied before that of "d2".
    std::map<std::string, default_value> key_defaults_;
    std::vector<key_default> node_defaults_;
    std::vector<key_default> edge_defaults_;
    std::unordered_map<std::string, any> vertices_;
    std::vector<any> edge_handles_;
    const key_info undeclared_{};
};

}  // namespace

void read_graphml(std::istream& in, mutate_graph& g, std::size_t graph_index) {
    graphml_reader reader(g);
    reader.run(in, graph_index);
}

}  // namespace vantle
