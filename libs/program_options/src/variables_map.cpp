// Storing parsed options as typed values, filling defaults, checking
// required options and delivering the values.
#include <vantle/exception/wrapexcept.hpp>
#include <vantle/program_options/variables_map.hpp>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace vantle {
namespace program_options {

namespace detail {

namespace {

// The type as written in source, with the common strings shortened.
std::string type_name(const std::type_info& t) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
    std::string name = (status == 0 && d) ? d.get() : t.name();
    const std::pair<const char*, const char*> shorter[] = {
        {"std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >", "std::string"},
        {"std::__cxx11::basic_string<wchar_t, std::char_traits<wchar_t>, std::allocator<wchar_t> >", "std::wstring"},
    };
    for (const auto& s : shorter) {
        const std::string from = s.first;
        for (std::string::size_type at = name.find(from); at != std::string::npos; at = name.find(from, at))
            name.replace(at, from.size(), s.second);
    }
    // Default allocator arguments say nothing to a reader.
    const std::string alloc = ", std::allocator<";
    for (std::string::size_type at = name.find(alloc); at != std::string::npos; at = name.find(alloc, at)) {
        std::string::size_type end = at + alloc.size();
        for (int depth = 1; end < name.size() && depth > 0; ++end)
            depth += name[end] == '<' ? 1 : name[end] == '>' ? -1 : 0;
        name.erase(at, end - at);
    }
    for (std::string::size_type at = name.find(" >"); at != std::string::npos; at = name.find(" >", at))
        name.erase(at, 1);
    return name;
}

}  // namespace

void throw_bad_value_type(const std::type_info& requested, const std::type_info* held) {
    if (!held)
        VANTLE_THROW_EXCEPTION(error("the option has no value to read as '" + type_name(requested) + "'"));
    VANTLE_THROW_EXCEPTION(
        error("the option value is of type '" + type_name(*held) + "', not '" + type_name(requested) + "'"));
}

}  // namespace detail

void store(const basic_parsed_options<char>& options, variables_map& xm, bool utf8) {
    if (!options.description)
        VANTLE_THROW_EXCEPTION(error("the parsed options have no options description"));
    const options_description& desc = *options.description;
    const bool index_ok = desc.index_fresh();
    const std::vector<std::shared_ptr<option_description>>& all = desc.options();
    // Descriptions that got an entry under their own key here, so filling
    // defaults need not look them up; into a map empty before this call,
    // the others cannot have an entry either.
    std::vector<char> stored_here(all.size());
    const bool was_empty = xm.empty();

    // Keys are fixed only once the whole source is stored, so the same
    // ordinary option twice in one source is caught by its semantic.
    std::vector<variable_value*> new_final;
    new_final.reserve(options.options.size());
    using value_map = std::map<std::string, variable_value>;
    for (const auto& opt : options.options) {
        const std::string& key = opt.option_key;
        if (key.empty() || opt.is_unregistered)
            continue;
        value_map::iterator entry = xm.lower_bound(key);
        const bool exists = entry != xm.end() && entry->first == key;
        if (exists && entry->second.m_final)
            continue;
        const std::string& original_token = opt.source_tokens.empty() ? key : opt.source_tokens.front();
        try {
            std::size_t at = 0;
            const option_description* d = desc.lookup(key, false, false, false, index_ok, &at);
            if (!d)
                VANTLE_THROW_EXCEPTION(unknown_option());
            const std::shared_ptr<const value_semantic>& semantic = d->semantic();
            if (!exists)
                entry = xm.emplace_hint(entry, key, variable_value());
            variable_value& v = entry->second;
            if (v.defaulted())
                v = variable_value();
            semantic->parse(v.value(), opt.values, utf8);
            if (v.m_value_semantic != semantic)
                v.m_value_semantic = semantic;
            if (!semantic->composes())
                new_final.push_back(&v);
            const std::string& own_key = d->key(key);
            if (&own_key != &key && own_key == key)
                stored_here[at] = 1;
        } catch (unknown_option& e) {
            // An option with no token of its own (environment, an added
            // parser) is named by its key.
            e.attach_context(key, original_token, options.option_style);
            throw;
        } catch (error_with_option_name& e) {
            e.attach_context(key, opt.source_tokens.empty() ? std::string() : original_token, options.option_style);
            throw;
        }
    }
    for (variable_value* v : new_final)
        v->m_final = true;

    const std::string no_name;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const option_description& d = *all[i];
        // Empty for a wildcard option or one without names: no default, no
        // required check.
        const std::string& key = d.key(no_name);
        if (key.empty())
            continue;
        const value_semantic& semantic = *d.semantic();
        if (!stored_here[i]) {
            auto it = was_empty ? xm.end() : xm.lower_bound(key);
            if (it == xm.end() || it->first != key) {
                vantle::any def;
                if (semantic.fill_default(def)) {
                    // Two descriptions may share a key: the first default
                    // stays, as a lookup would have found it.
                    const std::size_t before = xm.size();
                    it = was_empty ? xm.emplace(key, variable_value(std::move(def), true)).first
                                   : xm.emplace_hint(it, key, variable_value(std::move(def), true));
                    if (xm.size() != before)
                        it->second.m_value_semantic = d.semantic();
                }
            }
        }
        if (semantic.must_appear()) {
            std::string display = d.canonical_display_name(options.option_style);
            std::string& known = xm.required_names[key];
            if (display.size() > known.size())
                known = std::move(display);
        }
    }
}

void store(const basic_parsed_options<wchar_t>& options, variables_map& m) {
    // The semantics do their own conversion from UTF-8, so the narrow copy is stored and the wide
    // strings are not used.
    store(options.utf8_options, m, true);
}

void notify(variables_map& vm) {
    vm.notify();
}

abstract_variables_map::abstract_variables_map() : m_next(nullptr) {}

abstract_variables_map::abstract_variables_map(const abstract_variables_map* next) : m_next(next) {}

abstract_variables_map::~abstract_variables_map() = default;

const variable_value& abstract_variables_map::operator[](const std::string& name) const {
    const abstract_variables_map* a = this;
    const variable_value* v = &a->get(name);
    while (v->empty() && a->m_next) {
        a = a->m_next;
        v = &a->get(name);
    }
    // A default here 1 and an explicit 5 further on give 5; if the other value is also a default,
    // this one stays. The recursive call searches the whole rest of the chain.
    if (v->defaulted() && a->m_next) {
        const variable_value& w = (*a->m_next)[name];
        if (!w.empty() && !w.defaulted())
            return w;
    }
    return *v;
}

void abstract_variables_map::next(abstract_variables_map* next) {
    // The next map is not owned and must outlive lookups through this one; null ends the chain.
    m_next = next;
}

variables_map::variables_map() = default;

variables_map::variables_map(const abstract_variables_map* next) : abstract_variables_map(next) {}

variables_map::~variables_map() = default;

void variables_map::clear() {
    std::map<std::string, variable_value>::clear();
    required_names.clear();
}

const variable_value& variables_map::get(const std::string& name) const {
    // One shared empty value lets a missing name return a reference without inserting an entry.
    static const variable_value empty;
    const_iterator i = find(name);
    return i == end() ? empty : i->second;
}

void variables_map::notify() {
    // Every required option is checked before anything is delivered.
    for (const auto& r : required_names) {
        // Only this map is searched, so a value in a chained map does not satisfy a required
        // option.
        const_iterator i = find(r.first);
        if (i == end() || i->second.empty())
            VANTLE_THROW_EXCEPTION(required_option(r.second));
    }
    // Delivery follows the sorted order of the keys, not the order of the command line.
    for (auto& entry : *this)
        if (entry.second.m_value_semantic)
            entry.second.m_value_semantic->deliver(entry.second.value());
}

}  // namespace program_options
}  // namespace vantle
