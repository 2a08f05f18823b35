#!/usr/bin/env bash
# The whole test suite: installs what it needs, builds into build/, runs ctest.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$top/scripts/deps.sh"
bash "$top/scripts/build.sh" "$top/build"
jobs=$(nproc 2>/dev/null || echo 2)
ctest --test-dir "$top/build" --output-on-failure -j "$jobs" --timeout 600
