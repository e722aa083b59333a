// The smallest program that links a vantle library: call the date-time
// library's exported function.
#include <vantle/date_time.hpp>

#include <cstdio>

int main() {
    vantle::gregorian::date_time_dummy_exported_function();
    std::puts("linked against libvantle_date_time");
    return 0;
}
