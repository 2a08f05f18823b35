#!/usr/bin/env bash
# The whole test suite, in four passes:
#  1. build/ (the normal build) and ctest;
#  2. build-asan/, built with AddressSanitizer, LeakSanitizer and
#     UndefinedBehaviorSanitizer, and the same suite again; any report fails
#     the test it happens in;
#  3. build-tsan/, built with clang and ThreadSanitizer: the filter's and the
#     host's tests labelled tsan (the filter's engine and the runs of the
#     module, where threads meet), built alone to stay cheap; any report
#     fails the test it happens in;
#  4. each fuzz target for a few seconds (bench/fuzz.sh, its own clang tree
#     build-fuzz/); a finding fails the pass.
# Installs the Debian packages it needs first. DOG_FUZZ_SECONDS sets the time
# per fuzz target (default 5; 0 leaves the pass out); DOG_PLAIN_ONLY=1 runs
# the first pass alone.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$top/scripts/deps.sh"
jobs=${DOG_JOBS:-$(nproc 2>/dev/null || echo 2)}

echo "== tests (build/)"
# Warnings of our own code fail the build here (third-party headers are
# SYSTEM includes, so theirs do not).
bash "$top/scripts/build.sh" "$top/build" -DDOG_WARNINGS_AS_ERRORS=ON
ctest --test-dir "$top/build" --output-on-failure -j "$jobs" --timeout 600
if [[ ${DOG_PLAIN_ONLY:-} == 1 ]]; then
  echo "== DOG_PLAIN_ONLY=1: the other passes are left out"
  exit 0
fi

echo "== tests under AddressSanitizer, LeakSanitizer and UBSan (build-asan/)"
bash "$top/scripts/build.sh" "$top/build-asan" -DDOG_SANITIZE=ON -DDOG_WARNINGS_AS_ERRORS=ON
# Valgrind cannot run sanitized programs: its tests belong to the first pass.
# Tests labelled no-asan are left out here as too slow under the sanitizers.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  LSAN_OPTIONS=suppressions="$top/scripts/lsan-suppressions.txt" \
  ctest --test-dir "$top/build-asan" --output-on-failure -j "$jobs" --timeout 1200 -LE 'valgrind|no-asan'

echo "== filter and host tests under ThreadSanitizer (build-tsan/, the tests labelled tsan)"
CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$top/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOG_TSAN=ON \
  -DDOG_BUILD_TESTS=ON -DDOG_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$top/build-tsan" -j "$jobs" --target tsan_tests
# Left out: a test that times signals against progress lines, which under
# the sanitizer's own signal delivery failed one run in three (ended by
# SIGTERM).
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$top/build-tsan" --output-on-failure -j "$jobs" --timeout 1200 -L tsan \
  -E 'FilterhostProcess\.SignalsWhileDecodingOrEncodingCancel'

seconds=${DOG_FUZZ_SECONDS:-5}
if ((seconds > 0)); then
  echo "== fuzzing, $seconds s per target (build-fuzz/)"
  bash "$top/bench/fuzz.sh" "$seconds"
fi
