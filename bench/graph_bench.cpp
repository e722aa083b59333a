// The graph readers and writers against their peers on the same generated
// input: DOT (100,000 nodes, 1,000,000 attributed edges) against Graphviz's
// agmemread and agwrite, GraphML (100,000 nodes, 500,000 edges, three typed
// keys) against igraph's reader and writer. Each reader is timed into a
// counting graph and into the ready-made attributed_graph; the peers build
// their own full graph; counts are checked on both sides. Each benchmark
// also reports the extra peak memory of one run, measured in a forked child
// so the runs do not share a high-water mark.
#include <vantle/graph.hpp>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>

#ifdef VANTLE_BENCH_HAVE_CGRAPH
#include <graphviz/cgraph.h>
#endif
#ifdef VANTLE_BENCH_HAVE_IGRAPH
#include <igraph.h>
#endif

namespace {

constexpr int node_count = 100000;
constexpr int dot_edge_count = 1000000;
constexpr int graphml_edge_count = 500000;

// Advances the caller's state and returns its upper 24 bits; the lowest bits of such a generator
// repeat quickly. The range of about 16.7 million is well above node_count, so the remainder can
// reach each node.
unsigned next_random(unsigned& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Builds the DOT document once. Callers touch it before their timed loop, which keeps the
// generation out of the results.
const std::string& dot_text() {
    static const std::string text = [] {
        std::string t = "digraph bench {\n  node [shape=ellipse];\n";
        char line[160];
        // Only every tenth node gets its own statement, 10,000 in all. The other 90,000 exist only
        // because edges name them: two million endpoints over 100,000 numbers average 20 per node,
        // and the checks for node_count rely on none being left out.
        for (int i = 0; i < node_count; i += 10) {
            std::snprintf(line, sizeof line, "  n%d [label=\"node %d\", color=blue];\n", i, i);
            t += line;
        }
        unsigned r = 12345;
        for (int i = 0; i < dot_edge_count; ++i) {
            // The two endpoints are drawn independently, so self-loops and parallel edges can
            // occur and must be kept for the edge count to match.
            unsigned a = next_random(r) % node_count, b = next_random(r) % node_count;
            std::snprintf(line, sizeof line, "  n%u -> n%u [weight=%u.%u, color=red];\n", a, b, next_random(r) % 100,
                          next_random(r) % 10);
            t += line;
        }
        t += "}\n";
        return t;
    }();
    return text;
}

// Unlike the DOT text, this document declares each node itself, so its node count does not depend
// on which nodes the edges happen to hit.
const std::string& graphml_text() {
    static const std::string text = [] {
        std::string t =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
            "  <key id=\"label\" for=\"node\" attr.name=\"label\" attr.type=\"string\"/>\n"
            "  <key id=\"weight\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\"/>\n"
            "  <key id=\"kind\" for=\"edge\" attr.name=\"kind\" attr.type=\"int\"><default>0</default></key>\n"
            "  <graph id=\"G\" edgedefault=\"directed\">\n";
        char line[200];
        for (int i = 0; i < node_count; ++i) {
            std::snprintf(line, sizeof line, "    <node id=\"n%d\"><data key=\"label\">node %d</data></node>\n", i, i);
            t += line;
        }
        unsigned r = 54321;
        for (int i = 0; i < graphml_edge_count; ++i) {
            unsigned a = next_random(r) % node_count, b = next_random(r) % node_count;
            std::snprintf(line, sizeof line,
                          "    <edge source=\"n%u\" target=\"n%u\"><data key=\"weight\">%u.%u</data>"
                          "<data key=\"kind\">%u</data></edge>\n",
                          a, b, next_random(r) % 100, next_random(r) % 10, next_random(r) % 5);
            t += line;
        }
        t += "  </graph>\n</graphml>\n";
        return t;
    }();
    return text;
}

// A stream over the text in place (as fmemopen gives igraph), so no read
// pays for a copy of the document.
class memory_buf : public std::streambuf {
public:
    // The stream only refers to the text, which must outlive it. The cast is needed because the
    // get area takes non-const pointers; nothing is written through them.
    explicit memory_buf(const std::string& text) {
        char* p = const_cast<char*>(text.data());
        // The whole text is the get area from the start. Once it is used up, the inherited
        // underflow reports end of file, so no further override is needed.
        setg(p, p, p + text.size());
    }
};

// Counts what a writer produces and keeps none of it, like /dev/null.
class null_buf : public std::streambuf {
public:
    std::size_t bytes = 0;

protected:
    // Takes blocks of characters. Returning n says all were accepted; a smaller number would put
    // the stream into an error state.
    std::streamsize xsputn(const char*, std::streamsize n) override {
        bytes += static_cast<std::size_t>(n);
        return n;
    }
    // No put area is ever set, so single characters arrive here one at a time. not_eof makes sure
    // the return value cannot be mistaken for a failure.
    int_type overflow(int_type c) override {
        ++bytes;
        return traits_type::not_eof(c);
    }
};

// The C side of null_buf, for the peers' writers.
ssize_t count_write(void* cookie, const char*, size_t n) {
    *static_cast<long*>(cookie) += static_cast<long>(n);
    // Reporting the full length keeps stdio from treating the write as failed.
    return static_cast<ssize_t>(n);
}

// Wraps the counter in a FILE through glibc's fopencookie. The counter must outlive the FILE, and
// its value is complete only after fclose, because stdio buffers the output.
FILE* counting_file(long& bytes) {
    cookie_io_functions_t io{};
    io.write = count_write;
    return fopencookie(&bytes, "w", io);
}

// A "VmHWM:"-style line of /proc/self/status, in KiB.
long status_kib(const char* field) {
    // Stays -1 when the file cannot be opened or has no such line.
    long value = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        // The field is passed with its colon, so it matches the whole label. strtol then skips the
        // blanks and stops at the unit: "VmRSS:   1234 kB" gives 1234.
        const std::size_t n = std::strlen(field);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, field, n) == 0)
                value = std::strtol(line + n, nullptr, 10);
        std::fclose(f);
    }
    return value;
}

// Peak resident memory one call of read_once adds, in MiB. It runs in a
// forked child that first hands its free heap back and resets its high-water
// mark, so earlier benchmarks' memory is not counted.
double extra_peak_mib(const std::function<void()>& read_once) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Free memory kept by the inherited heap would otherwise be reused by read_once without
        // showing up as growth.
        malloc_trim(0);
        // On Linux, writing 5 to this file resets the peak resident size to the current one. It
        // has to happen before the starting value is read below.
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        long before = status_kib("VmRSS:");
        read_once();
        // Peak minus starting size, so the document built by the parent is already in the baseline
        // and only what the call adds is left.
        long extra = status_kib("VmHWM:") - before;
        // One long fits easily into the pipe's buffer, so the child can finish before the parent
        // reads.
        ssize_t ignored = write(fds[1], &extra, sizeof extra);
        (void)ignored;
        // Leaves without running static destructors or flushing stdio buffers copied from the
        // parent, which would print pending output twice.
        _exit(0);
    }
    // The parent must give up its own write end first; otherwise the read would wait forever if
    // the child died without sending a result.
    close(fds[1]);
    long extra = -1;
    // A child that crashed leaves an empty pipe, and the short read turns into -1.
    if (::read(fds[0], &extra, sizeof extra) != static_cast<ssize_t>(sizeof extra))
        extra = -1;
    close(fds[0]);
    int status;
    // Collects the child's exit status so that it does not linger as a zombie.
    waitpid(pid, &status, 0);
    // Converts KiB to MiB: 2048 becomes 2.0. A missing result shows as a tiny negative number.
    return extra / 1024.0;
}

// Receives the parser's callbacks and stores nothing but totals, so the timing shows the parser
// and not a graph structure. The lengths are added up so that the strings passed in are really
// used.
class counting_dot_graph : public vantle::detail::graph::mutate_graph {
public:
    bool graph_is_directed() const override { return true; }
    void add_vertex(const std::string& n) override { bytes += n.size(); }
    void add_edge(const vantle::detail::graph::edge_id&, const std::string& s, const std::string& t) override {
        ++edges;
        bytes += s.size() + t.size();
    }
    void set_vertex_attribute(const std::string& k, const std::string&, const std::string& v) override {
        bytes += k.size() + v.size();
    }
    void set_edge_attribute(const std::string& k, const vantle::detail::graph::edge_id&,
                            const std::string& v) override {
        bytes += k.size() + v.size();
    }
    void set_graph_attribute(const std::string& k, const std::string& v) override { bytes += k.size() + v.size(); }
    void finish_graph() override {}

    std::size_t edges = 0;
    std::size_t bytes = 0;
};

// Call it after the timed loop, when the iteration count is final. The two flags turn the total
// into elapsed seconds per edge: 3 runs over 1,000,000 edges in 1.5 s give 0.0000005 s, which is
// half a microsecond.
void per_edge(benchmark::State& state, int edges) {
    state.counters["us_per_edge"] = benchmark::Counter(double(edges) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One complete read, used both in the timed loop and in the forked memory measurement. The latter
// ignores the returned result, so correctness is checked only in the loop.
bool vantle_read_dot() {
    counting_dot_graph g;
    vantle::detail::graph::read_graphviz_new(dot_text(), &g);
    benchmark::DoNotOptimize(g.bytes);
    return g.edges == dot_edge_count;
}

void BM_dot_vantle(benchmark::State& state) {
    // Builds the text now, so neither the first iteration nor the child process pays for it.
    dot_text();
    for (auto _ : state)
        if (!vantle_read_dot())
            state.SkipWithError("wrong edge count");
    per_edge(state, dot_edge_count);
    state.counters["peak_MiB"] = extra_peak_mib(vantle_read_dot);
}
BENCHMARK(BM_dot_vantle)->Unit(benchmark::kMillisecond)->Iterations(3);

bool vantle_read_dot_attributed() {
    vantle::attributed_graph g(true);
    vantle::read_graphviz(dot_text(), g);
    benchmark::DoNotOptimize(g);
    // Vertices are checked as well, which counting_dot_graph cannot offer because it does not
    // count them.
    return g.edges().size() == std::size_t(dot_edge_count) && g.vertices().size() == std::size_t(node_count);
}

void BM_dot_vantle_attributed_graph(benchmark::State& state) {
    dot_text();
    for (auto _ : state)
        if (!vantle_read_dot_attributed())
            state.SkipWithError("wrong counts");
    per_edge(state, dot_edge_count);
    state.counters["peak_MiB"] = extra_peak_mib(vantle_read_dot_attributed);
}
BENCHMARK(BM_dot_vantle_attributed_graph)->Unit(benchmark::kMillisecond)->Iterations(3);

// Many edge statements using one subgraph that holds many empty subgraph
// references: the time per statement stays flat as the text doubles.
const std::string& subgraph_refs_text(int n) {
    static std::string texts[2];
    // One slot per size: 10,000 uses the first and 20,000 the second. A slot keeps the text of the
    // first n it was filled with, so adding further sizes to the benchmark needs a different
    // choice of slot.
    std::string& t = texts[n > 10000];
    if (t.empty()) {
        t = "digraph {\nsubgraph big {";
        char line[64];
        for (int i = 0; i < n; ++i) {
            std::snprintf(line, sizeof line, " subgraph s%d;", i);
            t += line;
        }
        t += "}\n";
        // Each statement uses "big" as the tail of an edge, so the reader has to work out its
        // members n times.
        for (int i = 0; i < n; ++i) {
            std::snprintf(line, sizeof line, "subgraph big -> n%d;\n", i);
            t += line;
        }
        t += "}\n";
    }
    return t;
}

void BM_dot_vantle_subgraph_refs(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string& text = subgraph_refs_text(n);
    for (auto _ : state) {
        counting_dot_graph g;
        vantle::detail::graph::read_graphviz_new(text, &g);
        // "big" and all it refers to contain no nodes, so no statement yields an edge and zero is
        // the right count.
        if (g.edges != 0)
            state.SkipWithError("wrong edge count");
    }
    state.counters["KB"] = double(text.size()) / 1000;
    // Time divided by the number of edge statements. Comparing the rows for 10,000 and 20,000
    // shows whether the cost per statement grows with the text.
    state.counters["us_per_stmt"] =
        benchmark::Counter(double(n) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_dot_vantle_subgraph_refs)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

#ifdef VANTLE_BENCH_HAVE_CGRAPH
// Reads the text into Graphviz's own graph, then visits the names and attribute values, as the
// counting graph on the other side is handed them too.
bool graphviz_read_dot() {
    Agraph_t* g = agmemread(dot_text().c_str());
    const bool counts_right = agnedges(g) == dot_edge_count && agnnodes(g) == node_count;
    std::size_t bytes = 0;
    for (Agnode_t* n = agfstnode(g); n; n = agnxtnode(g, n)) {
        bytes += std::strlen(agnameof(n));
        // A null pointer starts the list of declared node attributes. The declaration is shared by
        // all nodes, so agxget also returns a value, the default, for nodes that did not set it.
        for (Agsym_t* a = agnxtattr(g, AGNODE, nullptr); a; a = agnxtattr(g, AGNODE, a))
            bytes += std::strlen(a->name) + std::strlen(agxget(n, a));
        // Only outgoing edges are followed, so each edge is visited once, from its tail.
        for (Agedge_t* e = agfstout(g, n); e; e = agnxtout(g, e))
            for (Agsym_t* a = agnxtattr(g, AGEDGE, nullptr); a; a = agnxtattr(g, AGEDGE, a))
                bytes += std::strlen(a->name) + std::strlen(agxget(e, a));
    }
    for (Agsym_t* a = agnxtattr(g, AGRAPH, nullptr); a; a = agnxtattr(g, AGRAPH, a))
        bytes += std::strlen(agxget(g, a));
    benchmark::DoNotOptimize(bytes);
    // Freeing the graph is part of the timed call, just as the local graph in
    // vantle_read_dot_attributed is destroyed within its call.
    agclose(g);
    return counts_right;
}

void BM_dot_graphviz(benchmark::State& state) {
    dot_text();
    for (auto _ : state)
        if (!graphviz_read_dot())
            state.SkipWithError("wrong counts");
    per_edge(state, dot_edge_count);
    state.counters["peak_MiB"] = extra_peak_mib(graphviz_read_dot);
}
BENCHMARK(BM_dot_graphviz)->Unit(benchmark::kMillisecond)->Iterations(2);
#endif

// The GraphML counterpart of counting_dot_graph. Its two counters double as descriptors: vertices
// and edges are handed out as 0, 1, 2 and so on, wrapped in any, and the data callbacks ignore
// them.
class counting_graphml_graph : public vantle::mutate_graph {
public:
    bool graph_is_directed() const override { return true; }
    vantle::any add_vertex() override { return vantle::any(vertices++); }
    // The bool tells the reader that the edge was added; parallel edges are accepted too.
    std::pair<vantle::any, bool> add_edge(vantle::any, vantle::any) override { return {vantle::any(edges++), true}; }
    void set_graph_data(const std::string&, const std::string& v, const std::string&) override { bytes += v.size(); }
    void set_vertex_data(const std::string&, vantle::any, const std::string& v, const std::string&) override {
        bytes += v.size();
    }
    void set_edge_data(const std::string&, vantle::any, const std::string& v, const std::string&) override {
        bytes += v.size();
    }

    int vertices = 0;
    int edges = 0;
    std::size_t bytes = 0;
};

bool vantle_read_graphml() {
    // The buffer is declared before the stream because the stream keeps a pointer to it and must
    // be destroyed first.
    memory_buf buf(graphml_text());
    std::istream in(&buf);
    counting_graphml_graph g;
    vantle::read_graphml(in, g, 0);
    benchmark::DoNotOptimize(g.bytes);
    return g.edges == graphml_edge_count && g.vertices == node_count;
}

void BM_graphml_vantle(benchmark::State& state) {
    // Generates the document ahead of the loop and of the fork in extra_peak_mib.
    graphml_text();
    for (auto _ : state)
        if (!vantle_read_graphml())
            state.SkipWithError("wrong counts");
    per_edge(state, graphml_edge_count);
    state.counters["peak_MiB"] = extra_peak_mib(vantle_read_graphml);
}
BENCHMARK(BM_graphml_vantle)->Unit(benchmark::kMillisecond)->Iterations(3);

bool vantle_read_graphml_attributed() {
    memory_buf buf(graphml_text());
    std::istream in(&buf);
    vantle::attributed_graph g(true);
    vantle::read_graphml(in, g);
    benchmark::DoNotOptimize(g);
    // Checks both totals, since a reader that dropped nodes or edges would look faster than it is.
    return g.edges().size() == std::size_t(graphml_edge_count) && g.vertices().size() == std::size_t(node_count);
}

void BM_graphml_vantle_attributed_graph(benchmark::State& state) {
    graphml_text();
    for (auto _ : state)
        if (!vantle_read_graphml_attributed())
            state.SkipWithError("wrong counts");
    per_edge(state, graphml_edge_count);
    state.counters["peak_MiB"] = extra_peak_mib(vantle_read_graphml_attributed);
}
BENCHMARK(BM_graphml_vantle_attributed_graph)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef VANTLE_BENCH_HAVE_IGRAPH
// igraph keeps the attributes only with an attribute handler installed.
void igraph_attributes() {
    // The static initialiser runs once however often this is called; the comma expression only
    // exists to give it a value.
    static const bool attributes = (igraph_set_attribute_table(&igraph_cattribute_table), true);
    (void)attributes;
}

bool igraph_read() {
    igraph_attributes();
    const std::string& text = graphml_text();
    // Opened for reading, so the cast does not lead to the shared text being changed.
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    igraph_t g;
    bool counts_right = false;
    // The graph is initialised only when the read succeeds, so it is counted and destroyed inside
    // this branch, while the file is closed on both outcomes.
    if (igraph_read_graph_graphml(&g, f, 0) == IGRAPH_SUCCESS) {
        counts_right = igraph_ecount(&g) == graphml_edge_count && igraph_vcount(&g) == node_count;
        igraph_destroy(&g);
    }
    std::fclose(f);
    return counts_right;
}

void BM_graphml_igraph(benchmark::State& state) {
    graphml_text();
    for (auto _ : state)
        if (!igraph_read())
            state.SkipWithError("wrong counts");
    per_edge(state, graphml_edge_count);
    state.counters["peak_MiB"] = extra_peak_mib(igraph_read);
}
BENCHMARK(BM_graphml_igraph)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

// Writers: the same graphs written by both sides to a sink that keeps
// nothing; the graphs are read once, outside the timing.
const vantle::attributed_graph& dot_graph() {
    // Parsed at the first call, which the writing benchmark makes before its loop.
    static const vantle::attributed_graph g = [] {
        vantle::attributed_graph r(true);
        vantle::read_graphviz(dot_text(), r);
        return r;
    }();
    return g;
}

const vantle::attributed_graph& graphml_graph() {
    // As with dot_graph, the parse happens once and the result stays alive until exit.
    static const vantle::attributed_graph g = [] {
        vantle::attributed_graph r(true);
        memory_buf buf(graphml_text());
        std::istream in(&buf);
        vantle::read_graphml(in, r);
        return r;
    }();
    return g;
}

void BM_write_graphviz_vantle(benchmark::State& state) {
    const vantle::attributed_graph& g = dot_graph();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A fresh sink per iteration, so bytes ends up as the size of one document and not the sum
        // over all iterations.
        null_buf sink;
        std::ostream out(&sink);
        vantle::write_graphviz(out, g);
        bytes = sink.bytes;
    }
    per_edge(state, dot_edge_count);
    state.counters["MB_out"] = double(bytes) / 1e6;
    // The size of one document times the number of iterations gives the throughput in bytes per
    // second.
    state.SetBytesProcessed(std::int64_t(bytes) * state.iterations());
}
BENCHMARK(BM_write_graphviz_vantle)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef VANTLE_BENCH_HAVE_CGRAPH
void BM_write_graphviz_agwrite(benchmark::State& state) {
    Agraph_t* g = agmemread(dot_text().c_str());
    long bytes = 0;
    for (auto _ : state) {
        // counting_file adds to this variable, so it has to be cleared for the total to describe a
        // single document.
        bytes = 0;
        FILE* f = counting_file(bytes);
        agwrite(g, f);
        // Closing flushes what stdio still holds into the counter. It belongs inside the loop,
        // since the output is not finished before it.
        std::fclose(f);
    }
    agclose(g);
    per_edge(state, dot_edge_count);
    state.counters["MB_out"] = double(bytes) / 1e6;
}
BENCHMARK(BM_write_graphviz_agwrite)->Unit(benchmark::kMillisecond)->Iterations(2);
#endif

void BM_write_graphml_vantle(benchmark::State& state) {
    const vantle::attributed_graph& g = graphml_graph();
    std::size_t bytes = 0;
    for (auto _ : state) {
        null_buf sink;
        std::ostream out(&sink);
        vantle::write_graphml(out, g);
        bytes = sink.bytes;
    }
    per_edge(state, graphml_edge_count);
    state.counters["MB_out"] = double(bytes) / 1e6;
    state.SetBytesProcessed(std::int64_t(bytes) * state.iterations());
}
BENCHMARK(BM_write_graphml_vantle)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef VANTLE_BENCH_HAVE_IGRAPH
void BM_write_graphml_igraph(benchmark::State& state) {
    // Must come before the read: without the handler the graph would carry no attributes, and the
    // writer would have less to write than the other side.
    igraph_attributes();
    const std::string& text = graphml_text();
    FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    igraph_t g;
    if (igraph_read_graph_graphml(&g, in, 0) != IGRAPH_SUCCESS) {
        state.SkipWithError("igraph could not read the document");
        std::fclose(in);
        return;
    }
    // The graph does not need the input any more once it is read, so the stream is closed before
    // the timing starts.
    std::fclose(in);
    long bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        FILE* f = counting_file(bytes);
        igraph_write_graph_graphml(&g, f, true);
        std::fclose(f);
    }
    // Reached only after a successful read; the early return above leaves no graph to destroy.
    igraph_destroy(&g);
    per_edge(state, graphml_edge_count);
    state.counters["MB_out"] = double(bytes) / 1e6;
}
BENCHMARK(BM_write_graphml_igraph)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

}  // namespace

BENCHMARK_MAIN();
