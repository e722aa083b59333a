// The document-tree errors the GraphML reader raises: a missing path and an
// XML syntax or read error with its line.
#ifndef VANTLE_GRAPH_PROPERTY_TREE_ERROR_HPP
#define VANTLE_GRAPH_PROPERTY_TREE_ERROR_HPP

#include <vantle/graph/config.hpp>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace vantle {
namespace property_tree {

// Forms one chain of exception types under std::runtime_error, so a handler can catch ptree_error
// for all of them or a derived type for one kind. The derived types also keep the details as
// separate values, which spares handlers from parsing what().
class VANTLE_GRAPH_DECL ptree_error : public std::runtime_error {
public:
    explicit ptree_error(const std::string& what);
    ~ptree_error() noexcept override;
};

class VANTLE_GRAPH_DECL ptree_bad_path : public ptree_error {
public:
    ptree_bad_path(const std::string& what, const std::string& path);
    ~ptree_bad_path() noexcept override;

    // The reference lives only as long as the exception object; copy the string to keep it after
    // the handler.
    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
};

class VANTLE_GRAPH_DECL file_parser_error : public ptree_error {
public:
    file_parser_error(const std::string& message, const std::string& filename, unsigned long line);
    ~file_parser_error() noexcept override;

    // The message without file or line, as passed to the constructor.
    const std::string& message() const noexcept { return message_; }
    const std::string& filename() const noexcept { return filename_; }
    unsigned long line() const noexcept { return line_; }

private:
    std::string message_;
    std::string filename_;
    unsigned long line_;
};

namespace xml_parser {

// Adds no data; the separate type lets a handler tell XML failures from other parser errors.
class VANTLE_GRAPH_DECL xml_parser_error : public file_parser_error {
public:
    xml_parser_error(const std::string& message, const std::string& filename, unsigned long line);
    ~xml_parser_error() noexcept override;
};

}  // namespace xml_parser
}  // namespace property_tree
}  // namespace vantle

#endif
