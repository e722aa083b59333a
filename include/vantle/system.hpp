// The error facility: categories, error codes and conditions, system_error.
#ifndef VANTLE_SYSTEM_HPP
#define VANTLE_SYSTEM_HPP

#include <vantle/system/errc.hpp>
#include <vantle/system/error_category.hpp>
#include <vantle/system/error_code.hpp>
#include <vantle/system/error_condition.hpp>
#include <vantle/system/source_location.hpp>
#include <vantle/system/system_error.hpp>

#endif
