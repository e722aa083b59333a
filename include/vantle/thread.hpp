// libvantle_thread: threads with interruption, thread-specific storage,
// exit callbacks and once regions.
#ifndef VANTLE_THREAD_HPP
#define VANTLE_THREAD_HPP

#include <vantle/thread/at_thread_exit.hpp>
#include <vantle/thread/condition_variable.hpp>
#include <vantle/thread/exceptions.hpp>
#include <vantle/thread/future_error.hpp>
#include <vantle/thread/mutex.hpp>
#include <vantle/thread/once.hpp>
#include <vantle/thread/shared_ptr.hpp>
#include <vantle/thread/thread.hpp>
#include <vantle/thread/tss.hpp>

#endif
