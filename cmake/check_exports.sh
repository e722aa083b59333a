#!/bin/sh
# Compares the dynamic symbols a library defines with its reviewed list.
# check_exports.sh <lib.so> <exports.txt> [--update]
set -eu
lib=$1
expected=$2
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
nm -D --defined-only -C "$lib" | sed -E 's/^[0-9a-fA-F]+ [A-Za-z] //' |
    grep -Ev '^(_init|_fini|__bss_start|_edata|_end)$|^__(asan|ubsan|odr_asan|sancov|tsan)' |
    LC_ALL=C sort -u >"$actual"
if [ "${3:-}" = "--update" ]; then
    mkdir -p "$(dirname "$expected")"
    cp "$actual" "$expected"
    echo "wrote $expected"
    exit 0
fi
if ! diff -u "$expected" "$actual"; then
    echo "exports of $lib differ from $expected; if the change is deliberate run:" >&2
    echo "  $0 $lib $expected --update" >&2
    exit 1
fi
