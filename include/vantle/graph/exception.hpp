// The failures of the graph readers: the common base and the DOT and GraphML
// reader errors, all raised as wrapexcept<E>.
#ifndef VANTLE_GRAPH_EXCEPTION_HPP
#define VANTLE_GRAPH_EXCEPTION_HPP

#include <vantle/graph/config.hpp>

#include <exception>
#include <string>

namespace vantle {

class VANTLE_GRAPH_DECL graph_exception : public std::exception {
public:
    ~graph_exception() noexcept override;
    const char* what() const noexcept override = 0;
};

class VANTLE_GRAPH_DECL bad_graphviz_syntax : public graph_exception {
public:
    explicit bad_graphviz_syntax(std::string message);
    ~bad_graphviz_syntax() noexcept override;
    const char* what() const noexcept override;

    std::string errmsg;
};

class VANTLE_GRAPH_DECL directed_graph_error : public graph_exception {
public:
    ~directed_graph_error() noexcept override;
    const char* what() const noexcept override;
};

class VANTLE_GRAPH_DECL undirected_graph_error : public graph_exception {
public:
    ~undirected_graph_error() noexcept override;
    const char* what() const noexcept override;
};

// A GraphML document the reader cannot accept; what() is the statement.
class VANTLE_GRAPH_DECL parse_error : public graph_exception {
public:
    explicit parse_error(const std::string& error);
    ~parse_error() noexcept override;
    const char* what() const noexcept override;

    std::string error;
    std::string statement;
};

// The caller's graph refused an edge. The text is built here rather than on
// first what(), so what() neither allocates nor races between threads.
class VANTLE_GRAPH_DECL bad_parallel_edge : public graph_exception {
public:
    bad_parallel_edge(const std::string& source, const std::string& target);
    ~bad_parallel_edge() noexcept override;
    const char* what() const noexcept override;

    std::string from;
    std::string to;

private:
    std::string statement_;
};

}  // namespace vantle

#endif
