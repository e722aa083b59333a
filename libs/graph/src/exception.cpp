// The graph readers' exception classes; their type information and vtables
// live here so a handler in any module catches them.
#include <vantle/graph/exception.hpp>
#include <vantle/graph/graphml.hpp>
#include <vantle/graph/graphviz.hpp>
#include <vantle/graph/property_tree_error.hpp>

#include <cstdio>
#include <utility>

namespace vantle {

// Supplies the out-of-line members of the exceptions raised while graph files are read, and two
// mutate_graph destructors. Classes with variable text build it whole in the constructor and keep
// it, so that what() can hand back a stored pointer without allocating, while the two direction
// errors return literals. The property tree errors pass their finished text down to
// std::runtime_error instead.
graph_exception::~graph_exception() noexcept = default;

bad_graphviz_syntax::bad_graphviz_syntax(std::string message) : errmsg(std::move(message)) {}
bad_graphviz_syntax::~bad_graphviz_syntax() noexcept = default;
const char* bad_graphviz_syntax::what() const noexcept {
    // The pointer refers to errmsg's storage, so it is good only while this exception object
    // lives.
    return errmsg.c_str();
}

directed_graph_error::~directed_graph_error() noexcept = default;
const char* directed_graph_error::what() const noexcept {
    return "read_graphviz: Tried to read a directed graph into an undirected graph.";
}

undirected_graph_error::~undirected_graph_error() noexcept = default;
const char* undirected_graph_error::what() const noexcept {
    return "read_graphviz: Tried to read an undirected graph into a directed graph.";
}

// Both members are built from the parameter, so their declaration order does not matter.
parse_error::parse_error(const std::string& err) : error(err), statement("parse error: " + err) {}
parse_error::~parse_error() noexcept = default;
const char* parse_error::what() const noexcept {
    return statement.c_str();
}

// For "a" and "b" the text is "Failed to add parallel edge: (a,b)" with a newline at its end; from
// and to keep the bare ids.
bad_parallel_edge::bad_parallel_edge(const std::string& source, const std::string& target)
    : from(source), to(target), statement_("Failed to add parallel edge: (" + source + "," + target + ")\n") {}
bad_parallel_edge::~bad_parallel_edge() noexcept = default;
const char* bad_parallel_edge::what() const noexcept {
    return statement_.c_str();
}

mutate_graph::~mutate_graph() = default;

namespace detail {
namespace graph {
mutate_graph::~mutate_graph() = default;
}  // namespace graph
}  // namespace detail

namespace property_tree {

ptree_error::ptree_error(const std::string& what) : std::runtime_error(what) {}
ptree_error::~ptree_error() noexcept = default;

ptree_bad_path::ptree_bad_path(const std::string& what, const std::string& path)
    : ptree_error(what + " (" + path + ")"), path_(path) {}
ptree_bad_path::~ptree_bad_path() noexcept = default;

namespace {
std::string format_parser_message(const std::string& message, const std::string& filename, unsigned long line) {
    std::string out = filename.empty() ? std::string("<unspecified file>") : filename;
    if (line != 0) {
        // A 64-bit line number takes at most 20 digits, so with brackets and terminator 23 bytes
        // are enough.
        char digits[32];
        std::snprintf(digits, sizeof digits, "(%lu)", line);
        out += digits;
    }
    out += ": ";
    out += message;
    return out;
}
}  // namespace

file_parser_error::file_parser_error(const std::string& message, const std::string& filename, unsigned long line)
    : ptree_error(format_parser_message(message, filename, line)),
      message_(message),
      filename_(filename),
      line_(line) {}
file_parser_error::~file_parser_error() noexcept = default;

namespace xml_parser {
xml_parser_error::xml_parser_error(const std::string& message, const std::string& filename, unsigned long line)
    : file_parser_error(message, filename, line) {}
xml_parser_error::~xml_parser_error() noexcept = default;
}  // namespace xml_parser

}  // namespace property_tree
}  // namespace vantle
