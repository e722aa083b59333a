// libvantle_graph: the Graphviz DOT and GraphML readers and writers, their
// exceptions, and a ready-made graph type both can load and write.
#ifndef VANTLE_GRAPH_HPP
#define VANTLE_GRAPH_HPP

#include <vantle/graph/attributed_graph.hpp>
#include <vantle/graph/config.hpp>
#include <vantle/graph/exception.hpp>
#include <vantle/graph/graphml.hpp>
#include <vantle/graph/graphviz.hpp>
#include <vantle/graph/property_tree_error.hpp>
#include <vantle/graph/write.hpp>

#endif
