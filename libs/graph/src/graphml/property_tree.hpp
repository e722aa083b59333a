// The GraphML reader's document tree, stored flat so that neither building
// nor destroying a deeply nested document recurses, and the XML reader that
// fills it.
#ifndef VANTLE_GRAPH_SRC_GRAPHML_PROPERTY_TREE_HPP
#define VANTLE_GRAPH_SRC_GRAPHML_PROPERTY_TREE_HPP

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantle {
namespace property_tree {
namespace detail {

// Nodes are 24 bytes: keys are interned (a document has few distinct element
// and attribute names), and values are spans of the document text where the
// text holds them as they are, or of a side buffer where they were decoded or
// joined. A large document is mostly small nodes, so this is its footprint.
class ptree {
public:
    using index = std::uint32_t;
    using key_id = std::uint32_t;
    static constexpr index none = 0xFFFFFFFFu;
    static constexpr index root = 0;
    static constexpr key_id attributes_key = 0;  // "<xmlattr>"

    // A path resolved to key ids once, for lookups repeated per node.
    struct step {
        key_id key;
    };
    struct path {
        std::string text;
        std::vector<step> steps;  // a type of the library, so the vector's code is not exported
    };

    explicit ptree(const std::string& text);

    // Building.
    void reserve(std::size_t nodes) { nodes_.reserve(nodes); }
    key_id intern(const char* name, std::size_t size);
    // Adds a child after last (the parent's last child so far, or none);
    // returns it and updates last.
    index add_child(index parent, index& last, key_id key);
    // Appends to a node's value; from_text says the bytes lie in the document.
    void append_value(index node, const char* bytes, std::size_t size, bool from_text);

    // Reading.
    key_id lookup(std::string_view name) const;
    path compile(const std::string& text) const;
    bool key_is(index node, key_id key) const { return nodes_[node].key == key; }
    index first_child(index node) const { return nodes_[node].first_child; }
    index next_sibling(index node) const { return nodes_[node].next; }
    std::string_view value(index node) const;
    // The first child keyed key, or none.
    index find(index node, key_id key) const;
    // Follows a path; throws ptree_bad_path naming it.
    index get_child(index node, const path& p) const;
    // The value at a path, or fallback when the path is missing.
    std::string get(index node, const path& p, const std::string& fallback) const;

private:
    index find_path(index node, const path& p) const;

    static constexpr std::uint64_t in_buffer = std::uint64_t(1) << 63;

    struct node {
        key_id key;
        index first_child;
        index next;
        std::uint32_t value_size;
        std::uint64_t value_offset;  // into the text, or into buffer_ with in_buffer set
    };

    struct name_ref {
        std::string_view name;
        bool operator==(const name_ref& o) const { return name == o.name; }
    };
    struct name_hash {
        std::size_t operator()(const name_ref& n) const noexcept { return std::hash<std::string_view>()(n.name); }
    };

    const std::string& text_;
    std::string buffer_;
    std::vector<node> nodes_;
    std::unordered_map<name_ref, key_id, name_hash> keys_;
};

// Reads the whole stream into text and parses it into tree (built over that
// text); throws xml_parser_error on a read or syntax error.
void read_xml_internal(std::istream& in, std::string& text, ptree& tree);

}  // namespace detail
}  // namespace property_tree
}  // namespace vantle

#endif
