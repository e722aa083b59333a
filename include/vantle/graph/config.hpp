// Export macro of libvantle_graph.
#ifndef VANTLE_GRAPH_CONFIG_HPP
#define VANTLE_GRAPH_CONFIG_HPP

#include <vantle/config/export.hpp>

#if defined(VANTLE_GRAPH_SOURCE)
// Exports the symbols while the library itself is built, and imports them otherwise.
#define VANTLE_GRAPH_DECL VANTLE_SYMBOL_EXPORT
#else
#define VANTLE_GRAPH_DECL VANTLE_SYMBOL_IMPORT
#endif

#endif
