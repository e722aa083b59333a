// The graph readers against their peers on the same generated input: DOT
// (100,000 nodes, 1,000,000 attributed edges) against Graphviz's agmemread,
// GraphML (100,000 nodes, 500,000 edges, three typed keys) against igraph.
// Each benchmark also reports the extra peak memory of one read, measured in
// a forked child so the readers do not share a high-water mark.
#include <vantle/graph/graphml.hpp>
#include <vantle/graph/graphviz.hpp>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#ifdef VANTLE_BENCH_HAVE_CGRAPH
#include <graphviz/cgraph.h>
#endif
#ifdef VANTLE_BENCH_HAVE_IGRAPH
#include <igraph.h>
#endif

namespace {

// These sizes drive the generators, and the edge counts also divide the time in the us_per_edge
// counters, so both follow a change made here.
constexpr int node_count = 100000;
constexpr int dot_edge_count = 1000000;
constexpr int graphml_edge_count = 500000;

// The state is advanced through the reference, so a caller's sequence depends on its seed alone.
// Dropping the low eight bits leaves a value of 0..16777215, far above the moduli used below.
unsigned next_random(unsigned& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

const std::string& dot_text() {
    static const std::string text = [] {
        std::string t = "digraph bench {\n  node [shape=ellipse];\n";
        char line[160];
        // Only every tenth node gets a statement of its own, 10,000 in all. The others come into
        // being when an edge names them, so a reader has to handle both ways.
        for (int i = 0; i < node_count; i += 10) {
            std::snprintf(line, sizeof line, "  n%d [label=\"node %d\", color=blue];\n", i, i);
            t += line;
        }
        unsigned r = 12345;
        for (int i = 0; i < dot_edge_count; ++i) {
            // The endpoints are drawn independently, so self-loops and parallel edges can occur.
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

const std::string& graphml_text() {
    static const std::string text = [] {
        // The header declares the three keys, and the data elements below refer to them by id.
        // kind has a default, yet every edge also writes its own value.
        std::string t =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
            "  <key id=\"label\" for=\"node\" attr.name=\"label\" attr.type=\"string\"/>\n"
            "  <key id=\"weight\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\"/>\n"
            "  <key id=\"kind\" for=\"edge\" attr.name=\"kind\" attr.type=\"int\"><default>0</default></key>\n"
            "  <graph id=\"G\" edgedefault=\"directed\">\n";
        char line[200];
        // Here each node is declared, and before any edge, unlike in the DOT text.
        for (int i = 0; i < node_count; ++i) {
            std::snprintf(line, sizeof line, "    <node id=\"n%d\"><data key=\"label\">node %d</data></node>\n", i, i);
            t += line;
        }
        // A different seed gives this graph other edges than the DOT one.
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

// A "VmHWM:"-style line of /proc/self/status, in KiB.
long status_kib(const char* field) {
    // The result stays -1 if the file cannot be opened or has no such line.
    long value = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        // The field is compared as a prefix, so it must include the colon. strtol then skips the
        // blanks and stops at the unit: a line with VmRSS:, blanks and 5120 kB gives 5120.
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
    // The pipe brings one long back from the child, since memory the child writes after the fork
    // is not visible to the parent.
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    // The callers have already built the input text at this point, so the child inherits it and it
    // counts as memory in use before the read.
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Free heap left by earlier runs would otherwise serve the read's allocations without
        // raising the resident size, and the figure would come out too small.
        malloc_trim(0);
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            // On Linux, writing 5 here resets the peak resident size to the current one. If the
            // file cannot be opened, the measurement goes on without the reset.
            std::fputs("5", f);
            std::fclose(f);
        }
        // The order is trim, reset, then baseline. Taken any earlier, this value would still
        // include heap that is about to be given back.
        long before = status_kib("VmRSS:");
        read_once();
        // The peak is read and not the current size, because read_once frees its graph before it
        // returns.
        long extra = status_kib("VmHWM:") - before;
        ssize_t ignored = write(fds[1], &extra, sizeof extra);
        (void)ignored;
        // _exit skips static destructors and the flushing of stdio buffers, so output the parent
        // has buffered is not printed a second time by the child.
        _exit(0);
    }
    // The parent's write end must be closed before the read. Otherwise a child that died without
    // writing would leave the read waiting for an end of file that never comes.
    close(fds[1]);
    long extra = -1;
    // Anything but a full long means the child failed, and the -1 then gives a slightly negative
    // figure.
    if (::read(fds[0], &extra, sizeof extra) != static_cast<ssize_t>(sizeof extra))
        extra = -1;
    close(fds[0]);
    int status;
    // Collecting the child keeps it from staying behind as a zombie during the benchmarks that
    // follow.
    waitpid(pid, &status, 0);
    // The child reports KiB, so 204800 becomes 200 MiB.
    return extra / 1024.0;
}

// This receiver keeps two counters and no graph, so the time and memory measured belong almost
// wholly to the reader. The strings are touched just enough to add up their lengths.
class counting_dot_graph : public vantle::detail::graph::mutate_graph {
public:
    // The answer is constant because the generated text is a digraph.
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

// With no parameters and no result, the function can serve both the timed loop and extra_peak_mib,
// which takes a std::function<void()>.
void vantle_read_dot() {
    counting_dot_graph g;
    vantle::detail::graph::read_graphviz_new(dot_text(), &g);
    benchmark::DoNotOptimize(g.bytes);
}

void BM_dot_vantle(benchmark::State& state) {
    // This call builds the static text ahead of the timed loop; without it the first iteration
    // would pay for the generation.
    dot_text();
    for (auto _ : state)
        vantle_read_dot();
    // The rate flag divides the edges read by the seconds taken, and the invert flag turns that
    // into seconds per edge. One read of 1,000,000 edges in 2 s gives 0.000002 s, or 2 us.
    state.counters["us_per_edge"] = benchmark::Counter(double(dot_edge_count) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The timer has stopped when the loop ends, so the fork and this further read are not part of
    // the time.
    state.counters["peak_MiB"] = extra_peak_mib(vantle_read_dot);
}
// One iteration reads the whole text, so a small fixed count replaces the library's search for a
// suitable one.
BENCHMARK(BM_dot_vantle)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef VANTLE_BENCH_HAVE_CGRAPH
void graphviz_read_dot() {
    // agmemread builds the complete graph in memory, so this row includes storing it, which the
    // counting receiver above does not do.
    Agraph_t* g = agmemread(dot_text().c_str());
    std::size_t bytes = 0;
    // The walk makes use of the names and attribute values as the counting receiver does. Starting
    // from outgoing edges only visits each edge once, at its tail.
    for (Agnode_t* n = agfstnode(g); n; n = agnxtnode(g, n)) {
        bytes += std::strlen(agnameof(n));
        // A null last argument asks for the first declared attribute, and passing the previous one
        // moves on. agxget also returns a value for a node that never set the attribute, namely
        // its default.
        for (Agsym_t* a = agnxtattr(g, AGNODE, nullptr); a; a = agnxtattr(g, AGNODE, a))
            bytes += std::strlen(a->name) + std::strlen(agxget(n, a));
        for (Agedge_t* e = agfstout(g, n); e; e = agnxtout(g, e))
            for (Agsym_t* a = agnxtattr(g, AGEDGE, nullptr); a; a = agnxtattr(g, AGEDGE, a))
                bytes += std::strlen(a->name) + std::strlen(agxget(e, a));
    }
    for (Agsym_t* a = agnxtattr(g, AGRAPH, nullptr); a; a = agnxtattr(g, AGRAPH, a))
        bytes += std::strlen(agxget(g, a));
    benchmark::DoNotOptimize(bytes);
    // Closing the graph inside the timed function makes freeing it part of the cost, and keeps
    // iterations from piling up memory.
    agclose(g);
}

void BM_dot_graphviz(benchmark::State& state) {
    dot_text();
    for (auto _ : state)
        graphviz_read_dot();
    state.counters["us_per_edge"] = benchmark::Counter(double(dot_edge_count) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak_MiB"] = extra_peak_mib(graphviz_read_dot);
}
BENCHMARK(BM_dot_graphviz)->Unit(benchmark::kMillisecond)->Iterations(2);
#endif

// Nodes and edges are only numbered, not stored. The reader gets those numbers back as handles
// wrapped in vantle::any.
class counting_graphml_graph : public vantle::mutate_graph {
public:
    bool graph_is_directed() const override { return true; }
    // The handle is the count before the increment, so the first node is 0. add_edge numbers its
    // edges the same way.
    vantle::any add_vertex() override { return vantle::any(vertices++); }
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

void vantle_read_graphml() {
    // The stream takes its own copy of the text, so that copy counts in both the time and the peak
    // memory. igraph_read works on the existing buffer instead.
    std::istringstream in(graphml_text());
    counting_graphml_graph g;
    vantle::read_graphml(in, g, 0);
    benchmark::DoNotOptimize(g.bytes);
}

void BM_graphml_vantle(benchmark::State& state) {
    graphml_text();
    for (auto _ : state)
        vantle_read_graphml();
    state.counters["us_per_edge"] = benchmark::Counter(double(graphml_edge_count) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak_MiB"] = extra_peak_mib(vantle_read_graphml);
}
BENCHMARK(BM_graphml_vantle)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef VANTLE_BENCH_HAVE_IGRAPH
// igraph keeps the attributes only with an attribute handler installed.
void igraph_read() {
    // The comma expression installs the handler and yields true, so the static's initialisation
    // runs the call once, on the first read.
    static const bool attributes = (igraph_set_attribute_table(&igraph_cattribute_table), true);
    (void)attributes;
    const std::string& text = graphml_text();
    // The stream reads straight from the string's buffer. The cast is needed because fmemopen
    // takes a non-const pointer, but mode r never writes through it.
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    igraph_t g;
    // The graph is set up only when the read succeeds, so it is used and destroyed only in that
    // case. The 0 selects the first graph in the file.
    if (igraph_read_graph_graphml(&g, f, 0) == IGRAPH_SUCCESS) {
        benchmark::DoNotOptimize(igraph_ecount(&g));
        igraph_destroy(&g);
    }
    // The stream is closed on both outcomes. That frees the stream object and leaves the static
    // text alone for the next read.
    std::fclose(f);
}

void BM_graphml_igraph(benchmark::State& state) {
    graphml_text();
    for (auto _ : state)
        igraph_read();
    state.counters["us_per_edge"] = benchmark::Counter(double(graphml_edge_count) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The child inherits the attribute handler from the timed reads, so the extra read keeps
    // attributes as they did.
    state.counters["peak_MiB"] = extra_peak_mib(igraph_read);
}
BENCHMARK(BM_graphml_igraph)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

}  // namespace

BENCHMARK_MAIN();
