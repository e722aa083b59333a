// libvantle_random: the random-number device.
#ifndef VANTLE_RANDOM_HPP
#define VANTLE_RANDOM_HPP

#include <vantle/random/random_device.hpp>

#endif
