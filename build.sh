#!/usr/bin/env bash
# Builds and installs vantle into ./stage, then builds and runs the examples
# against the installed package. Installs missing Debian packages when root.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

packages=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config binutils
          libgtest-dev libgmock-dev libbenchmark-dev
          zlib1g-dev libbz2-dev liblzma-dev libzstd-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    if [ "$(id -u)" = 0 ]; then
        echo "build.sh: installing ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
    else
        echo "build.sh: missing Debian packages: ${missing[*]}" >&2
        echo "build.sh: run as root, or: sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
fi

jobs=${VANTLE_JOBS:-$(nproc)}
werror=${VANTLE_WERROR:-OFF}

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$root/stage" -DVANTLE_WERROR="$werror" >/dev/null
cmake --build build/release -j "$jobs"
rm -rf stage
cmake --install build/release >/dev/null

cmake -S examples -B build/examples -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$root/stage" -DVANTLE_WERROR="$werror" >/dev/null
cmake --build build/examples -j "$jobs"
for exe in build/examples/bin/*; do
    [ -x "$exe" ] || continue
    echo "== example $(basename "$exe")"
    scratch=$(mktemp -d)
    (cd "$scratch" && "$root/$exe" >/dev/null) || { echo "build.sh: example $(basename "$exe") failed" >&2; rm -rf "$scratch"; exit 1; }
    rm -rf "$scratch"
done
echo "build.sh: installed into $root/stage; examples ran"
