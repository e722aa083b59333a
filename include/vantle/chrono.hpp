// libvantle_chrono: system, steady, thread and process clocks.
#ifndef VANTLE_CHRONO_HPP
#define VANTLE_CHRONO_HPP

#include <vantle/chrono/process_cpu_clocks.hpp>
#include <vantle/chrono/system_clocks.hpp>
#include <vantle/chrono/thread_clock.hpp>

#endif
