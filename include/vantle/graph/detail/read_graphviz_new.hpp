// The DOT tokenizer's token: its kinds and the printed form used in syntax
// error messages.
#ifndef VANTLE_GRAPH_DETAIL_READ_GRAPHVIZ_NEW_HPP
#define VANTLE_GRAPH_DETAIL_READ_GRAPHVIZ_NEW_HPP

#include <vantle/graph/config.hpp>

#include <iosfwd>
#include <string>
#include <utility>

namespace vantle {
namespace read_graphviz_detail {

struct token {
    // A fixed underlying type, so a value outside the list is still a valid
    // value (printed as "<invalid type>").
    enum token_type : int {
        kw_strict,
        kw_graph,
        kw_digraph,
        kw_node,
        kw_edge,
        kw_subgraph,
        left_brace,
        right_brace,
        semicolon,
        equal,
        left_bracket,
        right_bracket,
        comma,
        colon,
        dash_greater,
        dash_dash,
        plus,
        left_paren,
        right_paren,
        at,
        identifier,
        quoted_string,
        eof,
        invalid
    };

    token_type type = invalid;
    std::string normalized_value;

    token() = default;
    token(token_type t, std::string text) : type(t), normalized_value(std::move(text)) {}
};

// The kind's printed form ("<identifier>", "<invalid type>" for values out
// of range), a space, and the text in single quotes.
VANTLE_GRAPH_DECL std::string to_string(const token& t);
VANTLE_GRAPH_DECL std::ostream& operator<<(std::ostream& out, const token& t);

}  // namespace read_graphviz_detail
}  // namespace vantle

#endif
