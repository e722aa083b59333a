#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs each program pinned to one
# CPU with interleaved repetitions, then prints one table of ours/peer ratios
# (bench/pairs.tsv says which rows are compared). As root it first installs
# the peers' Debian packages; a peer still missing is named on its rows.
#   bench/run.sh [program ...]   e.g. bench/run.sh thread_bench utf8_bench
# VANTLE_BENCH_CPU (default: the last CPU), VANTLE_BENCH_REPETITIONS (9),
# VANTLE_ONLY (build only these libraries).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

peers=(libcli11-dev libcxxopts-dev libcereal-dev graphviz libgraphviz-dev libigraph-dev libmimalloc-dev)
missing=()
for p in "${peers[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    if [ "$(id -u)" = 0 ]; then
        echo "bench/run.sh: installing peers ${missing[*]}"
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
            echo "bench/run.sh: could not install every peer; their rows say so"
    else
        echo "bench/run.sh: peers not installed (their rows say so): ${missing[*]}"
    fi
fi

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTLE_BUILD_BENCH=ON -DVANTLE_BUILD_TESTS=OFF \
    -DVANTLE_ONLY="${VANTLE_ONLY:-}" >/dev/null
cmake --build "$build" -j "${VANTLE_JOBS:-$(nproc)}"

cpu=${VANTLE_BENCH_CPU:-$(($(nproc) - 1))}
reps=${VANTLE_BENCH_REPETITIONS:-9}
out=$build/results
rm -rf "$out"
mkdir -p "$out"
programs=("$@")
if ((${#programs[@]} == 0)); then
    for exe in "$build"/bench/*_bench; do
        [ -x "$exe" ] && programs+=("$(basename "$exe")")
    done
fi
for name in "${programs[@]}"; do
    exe=$build/bench/$name
    [ -x "$exe" ] || { echo "bench/run.sh: no program $name"; continue; }
    echo "== $name (CPU $cpu, $reps repetitions, interleaved)"
    (cd "$(mktemp -d)" && taskset -c "$cpu" "$root/$exe" --benchmark_repetitions="$reps" \
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
        --benchmark_out="$root/$out/$name.json" --benchmark_out_format=json) | grep -E '_median|^-|^Benchmark' || true
done
echo
echo "== ours / peer, medians ($(date -u +%F), $(nproc) CPUs, pinned to CPU $cpu)"
python3 bench/ratios.py bench/pairs.tsv "$out"/*.json
