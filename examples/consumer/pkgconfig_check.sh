#!/bin/sh
# Compiles and runs a program through each installed pkg-config file.
set -eu
stage=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#include <vantle/date_time.hpp>\nint main() { vantle::gregorian::date_time_dummy_exported_function(); }\n' >"$work/main.cpp"
for pc in "$stage"/lib/pkgconfig/vantle_*.pc; do
    name=$(basename "$pc" .pc)
    pkg-config --exists "$name"
    # shellcheck disable=SC2046
    c++ "$work/main.cpp" -o "$work/main" $(pkg-config --cflags --libs "$name") -lvantle_date_time -Wl,-rpath,"$stage/lib"
    "$work/main"
done
echo "pkg-config files usable"
