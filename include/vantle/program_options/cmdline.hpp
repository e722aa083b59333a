// The style bits that choose which command-line syntaxes are recognised.
#ifndef VANTLE_PROGRAM_OPTIONS_CMDLINE_HPP
#define VANTLE_PROGRAM_OPTIONS_CMDLINE_HPP

namespace vantle {
namespace program_options {
namespace command_line_style {

enum style_t : unsigned {
    // "--name" and "--name=value".
    allow_long = 1,
    // Short options; needs allow_dash_for_short or allow_slash_for_short.
    allow_short = allow_long << 1,
    allow_dash_for_short = allow_short << 1,
    allow_slash_for_short = allow_dash_for_short << 1,
    long_allow_adjacent = allow_slash_for_short << 1,
    long_allow_next = long_allow_adjacent << 1,
    short_allow_adjacent = long_allow_next << 1,
    short_allow_next = short_allow_adjacent << 1,
    // "-abc" for several zero-token short options.
    allow_short_groups = short_allow_next << 1,
    allow_abbreviation = allow_short_groups << 1,
    long_ignore_case = allow_abbreviation << 1,
    short_ignore_case = long_ignore_case << 1,
    // "-name" for a long option.
    allow_long_disguise = short_ignore_case << 1,

    ignore_case = long_ignore_case | short_ignore_case,
    standard_style = allow_long | allow_short | allow_dash_for_short | long_allow_adjacent | long_allow_next |
                     short_allow_adjacent | short_allow_next | allow_short_groups | allow_abbreviation,
};

static_assert(standard_style == 1015 && ignore_case == 3072 && allow_long_disguise == 4096, "style bit values");

}  // namespace command_line_style
}  // namespace program_options
}  // namespace vantle

#endif
