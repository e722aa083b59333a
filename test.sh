#!/usr/bin/env bash
# Builds everything (./build.sh) and runs every test: the unit tests in the
# release tree, again under ASan+UBSan, the thread tests under TSan, the
# installed-package consumer, a clang build of every library and a short
# libFuzzer smoke run.
set -uo pipefail
cd "$(dirname "$0")"
root=$PWD
export VANTLE_WERROR=ON
jobs=${VANTLE_JOBS:-$(nproc)}
passed=0
failed=0
status=0

fail() { echo "test.sh: FAILED: $*" >&2; status=1; }

# Adds ctest's counts to the totals; ctest's own summary is printed as is.
run_ctest() {
    local dir=$1
    shift
    local log
    log=$(mktemp)
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error "$@" 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]}
    local line
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
    if [[ $line =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
        failed=$((failed + BASH_REMATCH[1]))
        passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
    fi
    rm -f "$log"
    return "$rc"
}

# Tools some tests use as oracles; a test skips with a message when its tool
# is absent, so they are installed here only when we can.
oracles=(gzip bzip2 xz-utils zstd graphviz python3-networkx libxml2-utils)
missing=()
for p in "${oracles[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})) && [ "$(id -u)" = 0 ]; then
    echo "test.sh: installing test oracles ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
        echo "test.sh: could not install ${missing[*]}; the tests that need them skip"
fi

./build.sh || { echo "test.sh: build failed"; echo "vantle: 0 passed, 1 failed"; exit 1; }

echo "== unit tests (release)"
run_ctest build/release || fail "release tests"

echo "== unit tests (address and undefined-behaviour sanitizers)"
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
if cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTLE_WERROR=ON \
        -DVANTLE_SANITIZE=address,undefined >/dev/null &&
    cmake --build build/asan -j "$jobs" --target vantle_tests; then
    run_ctest build/asan || fail "sanitizer tests"
else
    fail "sanitizer build"
    failed=$((failed + 1))
fi
unset ASAN_OPTIONS UBSAN_OPTIONS

echo "== thread, atomic and pool tests (thread sanitizer)"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
if cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTLE_WERROR=ON \
        -DVANTLE_SANITIZE=thread >/dev/null &&
    cmake --build build/tsan -j "$jobs" --target vantle_tests; then
    if ctest --test-dir build/tsan -N -L tsan | grep -q 'Total Tests: [1-9]'; then
        run_ctest build/tsan -L tsan || fail "thread-sanitizer tests"
    else
        echo "no thread-sanitizer tests yet"
    fi
else
    fail "thread-sanitizer build"
    failed=$((failed + 1))
fi
unset TSAN_OPTIONS

echo "== consumer project against ./stage"
if cmake -S examples/consumer -B build/consumer -G Ninja -DCMAKE_PREFIX_PATH="$root/stage" >/dev/null &&
    cmake --build build/consumer && build/consumer/vantle_consumer &&
    PKG_CONFIG_PATH="$root/stage/lib/pkgconfig" examples/consumer/pkgconfig_check.sh "$root/stage"; then
    passed=$((passed + 1))
else
    fail "consumer project"
    failed=$((failed + 1))
fi

echo "== clang build of every library (warnings as errors) and the libFuzzer smoke run"
if command -v clang++ >/dev/null; then
    # The libraries themselves are built with the sanitizers and coverage.
    if CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTLE_WERROR=ON \
            -DVANTLE_BUILD_TESTS=OFF -DVANTLE_BUILD_FUZZ=ON -DVANTLE_SANITIZE=address,undefined >/dev/null &&
        cmake --build build/fuzz -j "$jobs"; then
        for fuzzer in build/fuzz/fuzz/*_fuzzer; do
            [ -x "$fuzzer" ] || continue
            name=$(basename "$fuzzer" _fuzzer)
            work=$(mktemp -d)
            mkdir -p build/fuzz-artifacts
            if "$fuzzer" "$work" "fuzz/corpus/$name" -max_total_time="${VANTLE_FUZZ_SECONDS:-10}" \
                    -rss_limit_mb=2048 -timeout=10 -artifact_prefix="build/fuzz-artifacts/$name-" >"$work.log" 2>&1; then
                runs=$(grep -Eo '^#[0-9]+' "$work.log" | tail -1)
                cov=$(grep -Eo 'cov: [0-9]+' "$work.log" | tail -1)
                ft=$(grep -Eo 'ft: [0-9]+' "$work.log" | tail -1)
                echo "fuzz $name: ${runs#\#} runs, ${cov:-cov: ?} edges, ${ft:-ft: ?} features, no failure"
                passed=$((passed + 1))
            else
                tail -40 "$work.log"
                fail "fuzz target $name"
                failed=$((failed + 1))
            fi
            rm -rf "$work" "$work.log"
        done
    else
        fail "fuzz build"
        failed=$((failed + 1))
    fi
else
    echo "clang++ not found: libFuzzer smoke run skipped (the corpora were replayed as unit tests)"
fi

echo "vantle: $passed passed, $failed failed"
exit $status
