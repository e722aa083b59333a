// system_error: composes its text once, from the prefix and the code's what().
#include <vantle/system/system_error.hpp>

namespace vantle {
namespace system {

namespace {

std::string compose(const error_code& ec, const char* prefix) {
    // A null prefix yields the code's text alone, with no separator. An empty prefix is not null
    // and still gives a text starting with ": ".
    if (!prefix)
        return ec.what();
    std::string r = prefix;
    r += ": ";
    r += ec.what();
    return r;
}

}  // namespace

// The text is composed from the parameter ec, because the base is initialised before code_.
system_error::system_error(const error_code& ec, const char* prefix)
    : std::runtime_error(compose(ec, prefix)), code_(ec) {}

// Going through c_str() ends the prefix at its first null character.
system_error::system_error(const error_code& ec, const std::string& prefix)
    : std::runtime_error(compose(ec, prefix.c_str())), code_(ec) {}

system_error::system_error(int ev, const error_category& cat, const char* prefix)
    : system_error(error_code(ev, cat), prefix) {}

system_error::system_error(const error_code& ec) : std::runtime_error(ec.what()), code_(ec) {}

system_error::system_error(int ev, const error_category& cat) : system_error(error_code(ev, cat)) {}

system_error::~system_error() {}

}  // namespace system
}  // namespace vantle
