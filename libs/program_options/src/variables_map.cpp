// Storing parsed options as typed values, filling defaults, checking
// required options and delivering the values.
#include <vantle/exception/wrapexcept.hpp>
#include <vantle/program_options/variables_map.hpp>

namespace vantle {
namespace program_options {

// Merges parsed sources into typed values, looks them up and hands them out. store parses each
// option through its semantic, fixes the keys that do not compose so that the earlier source wins,
// then adds defaults and records required names. notify belongs after the last store, because it
// checks those names before delivering values. Lookup can run along a chain of maps, where an
// explicit value further on beats a nearer default.
void store(const basic_parsed_options<char>& options, variables_map& xm, bool utf8) {
    if (!options.description)
        VANTLE_THROW_EXCEPTION(error("the parsed options have no options description"));
    const options_description& desc = *options.description;
    const bool index_ok = desc.index_fresh();

    // Keys are fixed only once the whole source is stored, so the same
    // ordinary option twice in one source is caught by its semantic.
    std::vector<const std::string*> new_final;
    for (const auto& opt : options.options) {
        const std::string& key = opt.option_key;
        if (key.empty() || opt.is_unregistered || xm.final_names.count(key))
            continue;
        const std::string& original_token = opt.source_tokens.empty() ? key : opt.source_tokens.front();
        try {
            const option_description* d = desc.lookup(key, false, false, false, index_ok);
            if (!d)
                VANTLE_THROW_EXCEPTION(unknown_option());
            const std::shared_ptr<const value_semantic>& semantic = d->semantic();
            // The base operator is named explicitly because it inserts; the class's own operator[]
            // is the const lookup along the chain.
            variable_value& v = xm.std::map<std::string, variable_value>::operator[](key);
            // A default left by an earlier store has to be emptied first, or the semantic would
            // find a filled value and could report a repeated option.
            if (v.defaulted())
                v = variable_value();
            semantic->parse(v.value(), opt.values, utf8);
            v.m_value_semantic = semantic;
            // A composing option stays open, so later sources can add to it.
            if (!semantic->composes())
                new_final.push_back(&key);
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
    // Reached only when every option parsed, so a store that throws fixes no keys. The pointers
    // refer to keys inside options, which is still alive here.
    for (const std::string* key : new_final)
        xm.final_names.insert(*key);

    const std::string no_name;
    for (const auto& d : desc.options()) {
        // Empty for a wildcard option or one without names: no default, no
        // required check.
        const std::string& key = d->key(no_name);
        if (key.empty())
            continue;
        const value_semantic& semantic = *d->semantic();
        // lower_bound serves both as the search and as the insertion hint below.
        auto it = xm.lower_bound(key);
        if (it == xm.end() || it->first != key) {
            vantle::any def;
            if (semantic.fill_default(def)) {
                // The true flag marks the value as a default, which a later store may replace and
                // a chained map may override. The semantic is attached so that notify delivers
                // defaults too.
                it = xm.emplace_hint(it, key, variable_value(std::move(def), true));
                it->second.m_value_semantic = d->semantic();
            }
        }
        if (semantic.must_appear()) {
            std::string display = d->canonical_display_name(options.option_style);
            std::string& known = xm.required_names[key];
            // Several stores may name the same option in different styles; the longest name is
            // kept for the error, so "--name" replaces "-n" but not the reverse.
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
    // Qualified, because the plain name would call this method again. The link to the next map is
    // kept.
    std::map<std::string, variable_value>::clear();
    final_names.clear();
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
