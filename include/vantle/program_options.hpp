// Everything a program needs to declare, parse, store and print options.
#ifndef VANTLE_PROGRAM_OPTIONS_HPP
#define VANTLE_PROGRAM_OPTIONS_HPP

#include <vantle/program_options/cmdline.hpp>
#include <vantle/program_options/convert.hpp>
#include <vantle/program_options/errors.hpp>
#include <vantle/program_options/option.hpp>
#include <vantle/program_options/options_description.hpp>
#include <vantle/program_options/parsers.hpp>
#include <vantle/program_options/positional_options.hpp>
#include <vantle/program_options/value_semantic.hpp>
#include <vantle/program_options/variables_map.hpp>

#endif
