// Counting physical cores from cpuinfo text.
#include "thread/src/cpuinfo.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Feeds small cpuinfo texts to the core counter and compares the number of distinct package and
// core pairs, or the fallback when the text yields no usable ids. The value 99 differs from every
// real count expected here, so getting it back proves the fallback was taken.
constexpr unsigned fallback = 99;

TEST(PhysicalConcurrency, CountsDistinctCoresOrFallsBack) {
    struct cpuinfo_case {
        const char* name;
        std::string text;
        unsigned expected;
    };
    // The four pairs 0/0, 0/1, 1/0 and 1/1 count as 4, while two processors that both report 0/0
    // count as 1. Cut to 32 bits, 4294967296 would become 0 and 42949672950 would become
    // 4294967286, each passing for a valid id and giving 1 instead of the fallback.
    const std::vector<cpuinfo_case> cases = {
        {"empty", "", fallback},
        {"no id lines", "processor\t: 0\nmodel name\t: x\n", fallback},
        {"hyperthreads share a core",
         "processor\t: 0\nphysical id\t: 0\ncore id\t\t: 0\n\nprocessor\t: 1\nphysical id\t: 0\ncore id\t\t: 0\n", 1},
        {"two packages of two cores",
         "physical id : 0\ncore id : 0\nphysical id : 0\ncore id : 1\n"
         "physical id : 1\ncore id : 0\nphysical id : 1\ncore id : 1\n",
         4},
        {"core id without physical id counts package 0", "core id : 3\ncore id : 4\n", 2},
        {"further colons stay in the value", "model name : a:b:c\ncore id : 1\n", 1},
        {"carriage returns and blanks trimmed", "  physical id \t:\t 2 \r\n core id :7\r\n", 1},
        {"blank lines skipped", "\n\ncore id : 0\n\n", 1},
        {"line without colon", "core id : 0\ngarbage\ncore id : 1\n", fallback},
        {"non-numeric id", "core id : x1\n", fallback},
        {"signed id", "core id : -1\n", fallback},
        {"empty id", "core id :\n", fallback},
        {"largest id", "physical id : 4294967295\ncore id : 4294967295\n", 1},
        {"id above 32 bits", "core id : 4294967296\n", fallback},
        {"id far above 32 bits", "core id : 42949672950\n", fallback},
        {"key must match exactly", "core ids : 1\nphysical  id : 1\n", fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        EXPECT_EQ(vantle::detail::count_physical_cores(in, fallback), c.expected);
    }
}

TEST(PhysicalConcurrency, ReadFailureFallsBack) {
    std::istringstream in("core id : 0\n");
    // With this mask the stream throws when it reaches its end. The core already read must not be
    // reported as a count of 1.
    in.exceptions(std::ios::badbit | std::ios::failbit | std::ios::eofbit);
    EXPECT_EQ(vantle::detail::count_physical_cores(in, fallback), fallback);
}

}  // namespace
