// Includes every umbrella header the installed package has and calls into
// the date-time library, proving headers and libraries are usable as installed.
#if __has_include(<vantle/program_options.hpp>)
#include <vantle/program_options.hpp>
#endif
#if __has_include(<vantle/archive.hpp>)
#include <vantle/archive.hpp>
#endif
#if __has_include(<vantle/filesystem.hpp>)
#include <vantle/filesystem.hpp>
#endif
#if __has_include(<vantle/thread.hpp>)
#include <vantle/thread.hpp>
#endif
#if __has_include(<vantle/container.hpp>)
#include <vantle/container.hpp>
#endif
#if __has_include(<vantle/iostreams.hpp>)
#include <vantle/iostreams.hpp>
#endif
#if __has_include(<vantle/graph.hpp>)
#include <vantle/graph.hpp>
#endif
#if __has_include(<vantle/chrono.hpp>)
#include <vantle/chrono.hpp>
#endif
#if __has_include(<vantle/random.hpp>)
#include <vantle/random.hpp>
#endif
#if __has_include(<vantle/atomic.hpp>)
#include <vantle/atomic.hpp>
#endif
#include <vantle/any.hpp>
#include <vantle/date_time.hpp>
#include <vantle/exception/wrapexcept.hpp>

#include <cstdio>
#include <stdexcept>

// Succeeds only if the thrown error arrives as a std::runtime_error; an exception of an unrelated
// type would escape main and end the program abnormally.
int main() {
    // Calling a function that lives in the library makes the linker find it there, which including
    // headers alone would not test.
    vantle::gregorian::date_time_dummy_exported_function();
    try {
        VANTLE_THROW_EXCEPTION(std::runtime_error("consumer"));
    } catch (const std::runtime_error& e) {
        // Printing what() shows that the text "consumer" survived the trip through the throwing
        // macro.
        std::printf("vantle consumer ok: %s\n", e.what());
        return 0;
    }
}
