// A ready-made graph for callers who just want to load a DOT or GraphML
// file: named vertices, edges and their attributes, with the adapters that
// let both readers build it. Storage is compact: attribute names and values
// are interned once per graph, and every element's attributes are one run
// of (name, value) number pairs in a shared table.
#ifndef VANTLE_GRAPH_ATTRIBUTED_GRAPH_HPP
#define VANTLE_GRAPH_ATTRIBUTED_GRAPH_HPP

#include <vantle/any.hpp>
#include <vantle/exception/wrapexcept.hpp>
#include <vantle/graph/graphml.hpp>
#include <vantle/graph/graphviz.hpp>
#include <vantle/graph/write.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantle {
namespace detail {
namespace graph {

// Strings by number: one pool of bytes and an open-addressing index, so a
// string used a million times is stored once and named by 4 bytes.
class string_table {
public:
    static constexpr std::uint32_t none = 0xFFFFFFFFu;

    std::uint32_t intern(std::string_view s) {
        if (slots_.empty())
            slots_.assign(16, none);
        const std::size_t h = std::hash<std::string_view>()(s);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            const std::uint32_t n = slots_[i];
            if (n == none) {
                if (offsets_.size() >= none - 1)
                    VANTLE_THROW_EXCEPTION(std::length_error("attributed_graph: too many strings"));
                const std::uint32_t id = static_cast<std::uint32_t>(offsets_.size());
                offsets_.push_back(pool_.size());
                pool_.append(s.data(), s.size());
                slots_[i] = id;
                if (offsets_.size() * 2 > slots_.size())
                    grow();
                return id;
            }
            if (view(n) == s)
                return n;
        }
    }

    // The number of s, or none.
    std::uint32_t find(std::string_view s) const {
        if (slots_.empty())
            return none;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = std::hash<std::string_view>()(s) & mask;; i = (i + 1) & mask) {
            const std::uint32_t n = slots_[i];
            if (n == none || view(n) == s)
                return n;
        }
    }

    std::string_view view(std::uint32_t id) const {
        const std::size_t b = offsets_[id];
        const std::size_t e = id + 1 < offsets_.size() ? offsets_[id + 1] : pool_.size();
        return std::string_view(pool_.data() + b, e - b);
    }

    void clear() noexcept {
        pool_.clear();
        offsets_.clear();
        slots_.clear();
    }

private:
    void grow() {
        std::vector<std::uint32_t> bigger(slots_.size() * 2, none);
        const std::size_t mask = bigger.size() - 1;
        for (std::uint32_t n = 0; n < offsets_.size(); ++n) {
            std::size_t i = std::hash<std::string_view>()(view(n)) & mask;
            while (bigger[i] != none)
                i = (i + 1) & mask;
            bigger[i] = n;
        }
        slots_.swap(bigger);
    }

    std::string pool_;
    std::vector<std::size_t> offsets_;
    std::vector<std::uint32_t> slots_;
};

// A sequence grown in fixed blocks: a large graph never holds an old and a
// new copy of its tables at once, and never leaves half a table unused.
template <class T>
class block_vector {
public:
    void push_back(const T& v) {
        if (size_ == blocks_.size() * block)
            blocks_.emplace_back(new T[block]);
        (*this)[size_++] = v;
    }
    T& operator[](std::size_t i) { return blocks_[i / block][i % block]; }
    const T& operator[](std::size_t i) const { return blocks_[i / block][i % block]; }
    std::size_t size() const noexcept { return size_; }
    void clear() noexcept {
        blocks_.clear();
        size_ = 0;
    }

private:
    static constexpr std::size_t block = 4096;
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

}  // namespace graph
}  // namespace detail

class attributed_graph_dot_builder;

class attributed_graph {
    friend class attributed_graph_dot_builder;

    struct slot {
        std::uint32_t name;
        std::uint32_t value;
    };
    struct run {
        std::uint32_t first = 0;  // into slots_
        std::uint32_t count = 0;
    };

public:
    // What attribute_view::to_map gives: attributes as an ordinary map.
    using attributes = std::map<std::string, std::string>;

    // The attributes of one element in name order: a view of the graph,
    // valid until the graph changes.
    class attribute_view {
    public:
        using value_type = std::pair<std::string_view, std::string_view>;

        class iterator {
        public:
            using iterator_category = std::input_iterator_tag;
            using value_type = attribute_view::value_type;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = value_type;

            iterator() = default;
            value_type operator*() const {
                const slot& s = g_->slots_[i_];
                return {g_->strings_.view(s.name), g_->strings_.view(s.value)};
            }
            iterator& operator++() {
                ++i_;
                return *this;
            }
            iterator operator++(int) {
                iterator old = *this;
                ++i_;
                return old;
            }
            difference_type operator-(const iterator& o) const {
                return static_cast<difference_type>(i_) - static_cast<difference_type>(o.i_);
            }
            bool operator==(const iterator& o) const { return i_ == o.i_; }
            bool operator!=(const iterator& o) const { return i_ != o.i_; }

        private:
            friend class attribute_view;
            iterator(const attributed_graph* g, std::size_t i) : g_(g), i_(i) {}
            const attributed_graph* g_ = nullptr;
            std::size_t i_ = 0;
        };

        iterator begin() const { return iterator(g_, r_.first); }
        iterator end() const { return iterator(g_, std::size_t(r_.first) + r_.count); }
        std::size_t size() const noexcept { return r_.count; }
        bool empty() const noexcept { return r_.count == 0; }

        // The value of name, or end().
        iterator find(std::string_view name) const {
            const std::uint32_t id = g_->strings_.find(name);
            for (iterator i = begin(); i != end(); ++i)
                if (g_->slots_[i.i_].name == id)
                    return i;
            return end();
        }
        std::size_t count(std::string_view name) const { return find(name) != end() ? 1 : 0; }
        std::string_view at(std::string_view name) const {
            iterator i = find(name);
            if (i == end())
                VANTLE_THROW_EXCEPTION(std::out_of_range("attributed_graph: no such attribute"));
            return (*i).second;
        }

        // The attributes as an ordinary map, for callers that keep them.
        attributes to_map() const {
            attributes m;
            for (const auto& a : *this)
                m.emplace(std::string(a.first), std::string(a.second));
            return m;
        }

        friend bool operator==(const attribute_view& a, const attribute_view& b) {
            return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
        }
        friend bool operator!=(const attribute_view& a, const attribute_view& b) { return !(a == b); }

    private:
        friend class attributed_graph;
        attribute_view(const attributed_graph* g, run r) : g_(g), r_(r) {}
        const attributed_graph* g_;
        run r_;
    };

    struct vertex {
        std::string_view name;  // the DOT node name; GraphML gives none
        attribute_view attrs;
    };
    struct edge {
        std::size_t source;  // indices into vertices()
        std::size_t target;
        attribute_view attrs;
    };

    // vertices() and edges(): indexable, iterable views of the graph.
    template <class Element, class Make>
    class element_range {
    public:
        class iterator {
        public:
            using iterator_category = std::input_iterator_tag;
            using value_type = Element;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = Element;

            Element operator*() const { return Make()(*g_, i_); }
            iterator& operator++() {
                ++i_;
                return *this;
            }
            difference_type operator-(const iterator& o) const {
                return static_cast<difference_type>(i_) - static_cast<difference_type>(o.i_);
            }
            bool operator==(const iterator& o) const { return i_ == o.i_; }
            bool operator!=(const iterator& o) const { return i_ != o.i_; }

        private:
            friend class element_range;
            iterator(const attributed_graph* g, std::size_t i) : g_(g), i_(i) {}
            const attributed_graph* g_;
            std::size_t i_;
        };

        explicit element_range(const attributed_graph* g, std::size_t n) : g_(g), n_(n) {}
        std::size_t size() const noexcept { return n_; }
        bool empty() const noexcept { return n_ == 0; }
        Element operator[](std::size_t i) const { return Make()(*g_, i); }
        Element at(std::size_t i) const {
            if (i >= n_)
                VANTLE_THROW_EXCEPTION(std::out_of_range("attributed_graph: no such element"));
            return Make()(*g_, i);
        }
        Element front() const { return Make()(*g_, 0); }
        Element back() const { return Make()(*g_, n_ - 1); }
        iterator begin() const { return iterator(g_, 0); }
        iterator end() const { return iterator(g_, n_); }

    private:
        const attributed_graph* g_;
        std::size_t n_;
    };

private:
    struct make_vertex {
        vertex operator()(const attributed_graph& g, std::size_t i) const {
            return vertex{g.strings_.view(g.vertices_[i].name), attribute_view(&g, g.vertices_[i].attrs)};
        }
    };
    struct make_edge {
        edge operator()(const attributed_graph& g, std::size_t i) const {
            const edge_record& e = g.edges_[i];
            return edge{e.source, e.target, attribute_view(&g, e.attrs)};
        }
    };

public:
    using vertex_range = element_range<vertex, make_vertex>;
    using edge_range = element_range<edge, make_edge>;

    // No real index can equal this, because a vector cannot hold that many elements.
    static constexpr std::size_t npos = SIZE_MAX;

    // The direction is fixed here: reading does not change it, the builders report it to the
    // readers, and clear() keeps it.
    explicit attributed_graph(bool directed = true) : directed_(directed) {}

    bool directed() const noexcept { return directed_; }

    std::size_t add_vertex(std::string_view name = std::string_view()) {
        check_size(vertices_.size());
        vertices_.push_back(vertex_record{strings_.intern(name), run()});
        return vertices_.size() - 1;
    }

    std::size_t add_edge(std::size_t source, std::size_t target) {
        if (source >= vertices_.size() || target >= vertices_.size())
            VANTLE_THROW_EXCEPTION(std::out_of_range("attributed_graph::add_edge: no such vertex"));
        check_size(edges_.size());
        edges_.push_back(edge_record{static_cast<std::uint32_t>(source), static_cast<std::uint32_t>(target), run()});
        return edges_.size() - 1;
    }

    // Sets (or replaces) one attribute.
    void set_vertex_attribute(std::size_t v, std::string_view name, std::string_view value) {
        if (v >= vertices_.size())
            VANTLE_THROW_EXCEPTION(std::out_of_range("attributed_graph: no such vertex"));
        set(vertices_[v].attrs, name, value);
    }
    void set_edge_attribute(std::size_t e, std::string_view name, std::string_view value) {
        if (e >= edges_.size())
            VANTLE_THROW_EXCEPTION(std::out_of_range("attributed_graph: no such edge"));
        set(edges_[e].attrs, name, value);
    }
    void set_graph_attribute(std::string_view name, std::string_view value) { set(graph_attrs_, name, value); }

    // The first vertex with this name, or npos; a linear search.
    std::size_t find_vertex(std::string_view name) const noexcept {
        const std::uint32_t id = strings_.find(name);
        if (id == detail::graph::string_table::none)
            return npos;
        for (std::size_t i = 0; i < vertices_.size(); ++i)
            if (vertices_[i].name == id)
                return i;
        return npos;
    }

    vertex_range vertices() const noexcept { return vertex_range(this, vertices_.size()); }
    edge_range edges() const noexcept { return edge_range(this, edges_.size()); }
    attribute_view graph_attributes() const noexcept { return attribute_view(this, graph_attrs_); }

    // The value type a GraphML key declared for an attribute name, per
    // domain ("graph", "node" or "edge"); empty when none was declared.
    std::string_view attribute_type(std::string_view domain, std::string_view name) const {
        const std::uint32_t id = strings_.find(name);
        if (id == detail::graph::string_table::none)
            return std::string_view();
        auto it = attribute_types_.find(type_key(domain, id));
        return it == attribute_types_.end() ? std::string_view() : strings_.view(it->second);
    }
    void set_attribute_type(std::string_view domain, std::string_view name, std::string_view type) {
        if (type.empty())
            return;
        const std::uint64_t key = type_key(domain, strings_.intern(name));
        auto it = attribute_types_.find(key);
        if (it == attribute_types_.end() || strings_.view(it->second) != type)
            attribute_types_[key] = strings_.intern(type);
    }

    void clear() noexcept {
        vertices_.clear();
        edges_.clear();
        slots_.clear();
        graph_attrs_ = run();
        strings_.clear();
        attribute_types_.clear();
    }

private:
    struct vertex_record {
        std::uint32_t name;
        run attrs;
    };
    struct edge_record {
        std::uint32_t source;
        std::uint32_t target;
        run attrs;
    };

    static void check_size(std::size_t n) {
        if (n >= 0xFFFFFFFFu)
            VANTLE_THROW_EXCEPTION(std::length_error("attributed_graph: too many elements"));
    }

    // Domains differ in their first letter.
    static std::uint64_t type_key(std::string_view domain, std::uint32_t name) {
        const char d = domain.empty() ? '\0' : domain[0];
        return (std::uint64_t(static_cast<unsigned char>(d)) << 32) | name;
    }

    // Keeps the run in name order. A run that ends the table grows in
    // place (readers set one element's attributes together, in name order
    // for DOT); any other is moved to the end first.
    void set(run& r, std::string_view name, std::string_view value) {
        const std::uint32_t n = strings_.intern(name);
        const std::uint32_t v = strings_.intern(value);
        for (std::uint32_t i = 0; i < r.count; ++i) {
            slot& x = slots_[r.first + i];
            if (x.name == n) {
                x.value = v;
                return;
            }
        }
        if (slots_.size() >= 0xFFFFFFFFu)
            VANTLE_THROW_EXCEPTION(std::length_error("attributed_graph: too many attributes"));
        if (r.count != 0 && r.first + r.count != slots_.size()) {
            const std::size_t from = r.first;
            r.first = static_cast<std::uint32_t>(slots_.size());
            for (std::uint32_t i = 0; i < r.count; ++i)
                slots_.push_back(slots_[from + i]);
        } else if (r.count == 0) {
            r.first = static_cast<std::uint32_t>(slots_.size());
        }
        slots_.push_back(slot{n, v});
        ++r.count;
        // Into name order: usually already there.
        for (std::size_t i = std::size_t(r.first) + r.count - 1;
             i > r.first && strings_.view(slots_[i].name) < strings_.view(slots_[i - 1].name); --i)
            std::swap(slots_[i], slots_[i - 1]);
    }

    bool directed_;
    detail::graph::block_vector<vertex_record> vertices_;
    detail::graph::block_vector<edge_record> edges_;
    detail::graph::block_vector<slot> slots_;
    run graph_attrs_;
    detail::graph::string_table strings_;  // names, attribute names and values, types
    std::unordered_map<std::uint64_t, std::uint32_t> attribute_types_;
};

// Builds an attributed_graph from the DOT reader's calls. Each read appends
// its own vertices: names are resolved only among the vertices of this read.
class attributed_graph_dot_builder final : public detail::graph::mutate_graph {
public:
    explicit attributed_graph_dot_builder(attributed_graph& g) : g_(g) {}

    bool graph_is_directed() const override { return g_.directed(); }
    void add_vertex(const detail::graph::node_t& node) override {
        last_vertex_ = g_.add_vertex(node);
        const std::uint32_t id = g_.vertices_[last_vertex_].name;
        if (id >= by_name_.size())
            by_name_.resize(std::max<std::size_t>(id + 1, by_name_.size() * 2), none);
        by_name_[id] = static_cast<std::uint32_t>(last_vertex_);
    }
    void add_edge(const detail::graph::edge_id& e, const detail::graph::node_t& source,
                  const detail::graph::node_t& target) override {
        const std::size_t index = g_.add_edge(vertex_of(source), vertex_of(target));
        if (run_count_ == 0) {
            run_id_ = static_cast<std::uint32_t>(e.value());
            run_index_ = index;
        }
        if (others_.empty() && static_cast<std::uint32_t>(e.value()) - run_id_ == run_count_ &&
            index - run_index_ == run_count_)
            ++run_count_;
        else
            others_.push_back(edge_entry{e.value(), index});
    }
    void set_vertex_attribute(const detail::graph::id_t& key, const detail::graph::node_t& node,
                              const detail::graph::id_t& value) override {
        // The reader sets a vertex's attributes right after adding it.
        std::size_t v = last_vertex_ != attributed_graph::npos && g_.vertices()[last_vertex_].name == node
                            ? last_vertex_
                            : vertex_of(node);
        g_.set_vertex_attribute(v, key, value);
    }
    void set_edge_attribute(const detail::graph::id_t& key, const detail::graph::edge_id& e,
                            const detail::graph::id_t& value) override {
        g_.set_edge_attribute(edge_of(e), key, value);
    }
    void set_graph_attribute(const detail::graph::id_t& key, const detail::graph::id_t& value) override {
        g_.set_graph_attribute(key, value);
    }
    void finish_graph() override {}

private:
    struct edge_entry {
        std::int32_t id;
        std::size_t index;
    };

    // Names are interned by the graph, so a vertex of this read is found by
    // its name's number: one probe of the graph's string index.
    std::size_t vertex_of(const std::string& name) const {
        const std::uint32_t id = g_.strings_.find(name);
        if (id >= by_name_.size() || by_name_[id] == none)
            VANTLE_THROW_EXCEPTION(std::out_of_range("attributed_graph: no such vertex: " + name));
        return by_name_[id];
    }

    // A read hands out consecutive identifiers unless another read runs at
    // the same time: the consecutive run is kept as its first identifier and
    // index, only the edges after a break are listed.
    std::size_t edge_of(const detail::graph::edge_id& e) const {
        const std::uint32_t offset = static_cast<std::uint32_t>(e.value()) - run_id_;
        if (offset < run_count_)
            return run_index_ + offset;
        if (!others_.empty() && others_.back().id == e.value())
            return others_.back().index;
        for (const edge_entry& x : others_)
            if (x.id == e.value())
                return x.index;
        VANTLE_THROW_EXCEPTION(std::out_of_range("attributed_graph: no such edge"));
    }

    static constexpr std::uint32_t none = 0xFFFFFFFFu;

    attributed_graph& g_;
    std::vector<std::uint32_t> by_name_;  // vertex of this read by name number
    std::uint32_t run_id_ = 0;
    std::size_t run_index_ = 0;
    std::size_t run_count_ = 0;
    std::vector<edge_entry> others_;
    std::size_t last_vertex_ = attributed_graph::npos;
};

// Builds an attributed_graph from the GraphML reader's calls; handles are
// vertex and edge indices. Values stay strings; each key's declared type is
// kept per domain and name for writing the graph back.
class attributed_graph_graphml_builder final : public vantle::mutate_graph {
public:
    explicit attributed_graph_graphml_builder(attributed_graph& g) : g_(g) {}

    bool graph_is_directed() const override { return g_.directed(); }
    any add_vertex() override { return any(g_.add_vertex()); }
    std::pair<any, bool> add_edge(any source, any target) override {
        return {any(g_.add_edge(any_cast<std::size_t>(source), any_cast<std::size_t>(target))), true};
    }
    void set_graph_data(const std::string& name, const std::string& value, const std::string& type) override {
        g_.set_graph_attribute(name, value);
        g_.set_attribute_type("graph", name, type);
    }
    void set_vertex_data(const std::string& name, any v, const std::string& value, const std::string& type) override {
        g_.set_vertex_attribute(any_cast<std::size_t>(v), name, value);
        g_.set_attribute_type("node", name, type);
    }
    void set_edge_data(const std::string& name, any e, const std::string& value, const std::string& type) override {
        g_.set_edge_attribute(any_cast<std::size_t>(e), name, value);
        g_.set_attribute_type("edge", name, type);
    }

private:
    attributed_graph& g_;
};

// The declared GraphML type of an attribute for write_graphml: one of
// GraphML's own types when a read declared it, else "string".
inline std::string graphml_attribute_type(const attributed_graph& g, const char* domain, std::string_view name) {
    const std::string_view type = g.attribute_type(domain, name);
    for (const char* known : {"boolean", "int", "long", "float", "double", "string"})
        if (type == known)
            return std::string(type);
    return "string";
}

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
