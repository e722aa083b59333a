// Counting physical cores in the text of /proc/cpuinfo; kept apart from the
// file so tests can feed it text.
#ifndef VANTLE_THREAD_SRC_CPUINFO_HPP
#define VANTLE_THREAD_SRC_CPUINFO_HPP

#include <cstdint>
#include <istream>
#include <set>
#include <string>

namespace vantle {
namespace detail {

struct cpu_core_id {
    std::uint32_t physical;
    std::uint32_t core;
    friend bool operator<(const cpu_core_id& a, const cpu_core_id& b) noexcept {
        return a.physical != b.physical ? a.physical < b.physical : a.core < b.core;
    }
};

// Decimal digits only, within 32 bits.
inline bool parse_cpuinfo_id(const std::string& text, std::uint32_t& out) {
    if (text.empty())
        return false;
    std::uint32_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        const std::uint32_t digit = static_cast<std::uint32_t>(c - '0');
        if (v > 429496729u || (v == 429496729u && digit > 5))
            return false;
        v = v * 10 + digit;
    }
    out = v;
    return true;
}

inline std::string trim_cpuinfo_field(const std::string& s) {
    const char* const blanks = " \t\r\n";
    const std::string::size_type first = s.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    const std::string::size_type last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

// The number of distinct (physical id, core id) pairs, or fallback when the
// text has none or cannot be read as cpuinfo.
inline unsigned count_physical_cores(std::istream& in, unsigned fallback) {
    try {
        std::set<cpu_core_id> cores;
        cpu_core_id current{0, 0};
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty())
                continue;
            const std::string::size_type colon = line.find(':');
            if (colon == std::string::npos)
                return fallback;
            const std::string key = trim_cpuinfo_field(line.substr(0, colon));
            const std::string value = trim_cpuinfo_field(line.substr(colon + 1));
            if (key == "physical id") {
                if (!parse_cpuinfo_id(value, current.physical))
                    return fallback;
            } else if (key == "core id") {
                if (!parse_cpuinfo_id(value, current.core))
                    return fallback;
                cores.insert(current);
            }
        }
        return cores.empty() ? fallback : static_cast<unsigned>(cores.size());
    } catch (...) {
        return fallback;
    }
}

}  // namespace detail
}  // namespace vantle

#endif
