#!/usr/bin/env bash
# Configures and builds everything, tests and benchmarks included, into
# build/ (or the folder given as $1, with further cmake options after it).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-$top/build}
shift || true
jobs=${DOG_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOG_BUILD_TESTS=ON -DDOG_BUILD_BENCH=ON "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
