// Writing a graph as Graphviz DOT or as GraphML, so that the readers here,
// Graphviz and GraphML tools read back the same names, edges and attributes.
#ifndef VANTLE_GRAPH_WRITE_HPP
#define VANTLE_GRAPH_WRITE_HPP

#include <vantle/graph/config.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vantle {
namespace detail {
namespace graph {

// One DOT identifier as a double-quoted string: '"' becomes \" and every
// other byte is written as it is (newlines included). A backslash that the
// DOT grammar cannot carry as a single character (one right before a '"' or
// a newline, or at the end) is written doubled, as Graphviz spells it.
VANTLE_GRAPH_DECL void write_dot_string(std::ostream& out, std::string_view text);

// Character data or an attribute value (in double quotes): markup
// characters as entities, and tab, line feed, carriage return and the
// spaces a reader would trim or fold as character references, so the text
// comes back byte for byte. Throws std::invalid_argument for a control
// character XML 1.0 cannot hold at all.
VANTLE_GRAPH_DECL void write_xml_text(std::ostream& out, std::string_view text);

// The identifiers a writer gives vertices: their names when they are
// distinct (and, unless the format can carry one, non-empty), otherwise
// "n0", "n1", ... for all of them. DOT names a vertex "" as well as any
// other, so a graph read from DOT keeps its names.
template <class Vertices>
std::vector<std::string> vertex_ids(const Vertices& vertices, bool empty_name_allowed) {
    std::vector<std::string> ids;
    ids.reserve(vertices.size());
    std::unordered_set<std::string_view> seen;
    bool usable = true;
    for (const auto& v : vertices) {
        const std::string_view name(v.name);
        if ((name.empty() && !empty_name_allowed) || !seen.insert(name).second) {
            usable = false;
            break;
        }
    }
    std::size_t i = 0;
    for (const auto& v : vertices) {
        ids.push_back(usable ? std::string(v.name) : "n" + std::to_string(i));
        ++i;
    }
    return ids;
}

template <class Attributes>
void write_dot_attributes(std::ostream& out, const Attributes& attrs) {
    out << " [";
    bool first = true;
    for (const auto& a : attrs) {
        if (!first)
            out << ", ";
        first = false;
        write_dot_string(out, a.first);
        out << '=';
        write_dot_string(out, a.second);
    }
    out << ']';
}

}  // namespace graph
}  // namespace detail

// The GraphML type of a key, "string" unless the graph says otherwise.
template <class G>
std::string graphml_attribute_type(const G&, const char* /*domain*/, std::string_view /*name*/) {
    return "string";
}

// Writes g as DOT. G offers directed(), vertices() (each with name and
// attrs), edges() (each with source and target indices into vertices() and
// attrs) and graph_attributes(); attrs are ranges of (name, value) pairs.
// Every identifier is written as a quoted string, so keywords, numbers and
// markup in names need no special case.
template <class G>
void write_graphviz(std::ostream& out, const G& g) {
    using detail::graph::write_dot_attributes;
    using detail::graph::write_dot_string;
    const std::vector<std::string> ids = detail::graph::vertex_ids(g.vertices(), true);
    out << (g.directed() ? "digraph G {\n" : "graph G {\n");
    if (!g.graph_attributes().empty()) {
        out << "graph";
        write_dot_attributes(out, g.graph_attributes());
        out << ";\n";
    }
    std::size_t i = 0;
    for (const auto& v : g.vertices()) {
        write_dot_string(out, ids[i++]);
        if (!v.attrs.empty())
            write_dot_attributes(out, v.attrs);
        out << ";\n";
    }
    const char* op = g.directed() ? " -> " : " -- ";
    for (const auto& e : g.edges()) {
        write_dot_string(out, ids[e.source]);
        out << op;
        write_dot_string(out, ids[e.target]);
        if (!e.attrs.empty())
            write_dot_attributes(out, e.attrs);
        out << ";\n";
    }
    out << "}\n";
}

// Writes g (the same walk as write_graphviz) as GraphML: one key per
// attribute name and domain with its type, the graph's edgedefault, and a
// data element for every attribute.
template <class G>
void write_graphml(std::ostream& out, const G& g) {
    using detail::graph::write_xml_text;
    const std::vector<std::string> ids = detail::graph::vertex_ids(g.vertices(), false);
    // Key ids by domain and name, in first-use order within each domain.
    std::map<std::string, std::string, std::less<>> keys[3];
    std::vector<const std::string*> order[3];
    auto declare = [&](int domain, std::string_view name) {
        static const char* const prefix[] = {"g", "n", "e"};
        auto found = keys[domain].find(name);
        if (found != keys[domain].end())
            return;
        auto ins = keys[domain].emplace(std::string(name), std::string());
        if (ins.second) {
            ins.first->second = prefix[domain] + std::to_string(order[domain].size());
            order[domain].push_back(&ins.first->first);
        }
    };
    for (const auto& a : g.graph_attributes())
        declare(0, a.first);
    for (const auto& v : g.vertices())
        for (const auto& a : v.attrs)
            declare(1, a.first);
    for (const auto& e : g.edges())
        for (const auto& a : e.attrs)
            declare(2, a.first);

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xsi:schemaLocation=\"http://graphml.graphdrawing.org/xmlns "
           "http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd\">\n";
    static const char* const domains[] = {"graph", "node", "edge"};
    for (int d = 0; d < 3; ++d) {
        for (const std::string* name : order[d]) {
            out << "  <key id=\"" << keys[d].find(*name)->second << "\" for=\"" << domains[d] << "\" attr.name=\"";
            write_xml_text(out, *name);
            out << "\" attr.type=\"";
            write_xml_text(out, graphml_attribute_type(g, domains[d], *name));
            out << "\"/>\n";
        }
    }
    out << "  <graph id=\"G\" edgedefault=\"" << (g.directed() ? "directed" : "undirected") << "\">\n";
    auto data = [&](int domain, const auto& attrs, const char* indent) {
        for (const auto& a : attrs) {
            out << indent << "<data key=\"" << keys[domain].find(a.first)->second << "\">";
            write_xml_text(out, a.second);
            out << "</data>\n";
        }
    };
    data(0, g.graph_attributes(), "    ");
    std::size_t i = 0;
    for (const auto& v : g.vertices()) {
        out << "    <node id=\"";
        write_xml_text(out, ids[i++]);
        if (v.attrs.empty()) {
            out << "\"/>\n";
            continue;
        }
        out << "\">\n";
        data(1, v.attrs, "      ");
        out << "    </node>\n";
    }
    for (const auto& e : g.edges()) {
        out << "    <edge source=\"";
        write_xml_text(out, ids[e.source]);
        out << "\" target=\"";
        write_xml_text(out, ids[e.target]);
        if (e.attrs.empty()) {
            out << "\"/>\n";
            continue;
        }
        out << "\">\n";
        data(2, e.attrs, "      ");
        out << "    </edge>\n";
    }
    out << "  </graph>\n</graphml>\n";
}

}  // namespace vantle

#endif
