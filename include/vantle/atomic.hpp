// libvantle_atomic: the lock pool, waiting and notification on object
// addresses, and a lock-based atomic.
#ifndef VANTLE_ATOMIC_HPP
#define VANTLE_ATOMIC_HPP

#include <vantle/atomic/detail/address_hash.hpp>
#include <vantle/atomic/lock_pool.hpp>
#include <vantle/atomic/locked_atomic.hpp>
#include <vantle/atomic/wait.hpp>

#endif
