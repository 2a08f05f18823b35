#!/usr/bin/env bash
# The whole test suite, in five passes:
#  1. build/ (the normal build) and ctest;
#  2. build-asan/, built with AddressSanitizer, LeakSanitizer and
#     UndefinedBehaviorSanitizer, and the same suite again; any report fails
#     the test it happens in;
#  3. build-tsan/, built with clang and ThreadSanitizer: the filter's and the
#     host's tests labelled tsan (the filter's engine and the runs of the
#     module, where threads meet), built alone to stay cheap; any report
#     fails the test it happens in;
#  4. each fuzz target for a few seconds (bench/fuzz.sh, its own clang tree
#     build-fuzz/); a finding fails the pass;
#  5. GIMP 3: the project built inside a Debian 13 root with GIMP 3.0 and its
#     GIMP 3 tests run there (scripts/gimp3-pass.sh; the root is made once
#     and kept in $DOG_ROOT_CACHE, default build/debian-roots).
# The output ends with one verdict line for the whole suite.
# Installs the Debian packages it needs first. DOG_FUZZ_SECONDS sets the time
# per fuzz target (default 5; 0 leaves the pass out); DOG_GIMP3=0 leaves the
# GIMP 3 pass out; DOG_PLAIN_ONLY=1 runs the first pass alone.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$top/scripts/deps.sh"
jobs=${DOG_JOBS:-$(nproc 2>/dev/null || echo 2)}

# The last line of the output is the verdict on the whole suite: each pass
# run with its tests passed, skipped and failed (from ctest's log of it),
# and whether every pass succeeded.
started=$(mktemp)
verdict() {
  local status=$? summary="" dir log passed failed ran
  for dir in build build-asan build-tsan; do
    log=$top/$dir/Testing/Temporary/LastTest.log
    [[ -f $log && $log -nt $started ]] || continue
    passed=$(grep -c '^Test Passed\.$' "$log" || true)
    failed=$(grep -c '^Test Failed' "$log" || true)
    ran=$(grep -c '^Test time = ' "$log" || true)
    summary+=" $dir/ $passed passed, $((ran - passed - failed)) skipped, $failed failed;"
  done
  rm -f "$started"
  if ((status == 0)); then
    if [[ ${DOG_PLAIN_ONLY:-} == 1 ]]; then
      summary+=" the other passes left out (DOG_PLAIN_ONLY=1)"
    else
      summary+=" fuzzing ${DOG_FUZZ_SECONDS:-5} s per target"
      [[ ${DOG_GIMP3:-1} == 0 ]] || summary+="; GIMP 3 in a Debian 13 root"
    fi
    echo "scripts/test.sh: PASSED, every pass:$summary"
  else
    echo "scripts/test.sh: FAILED (exit status $status):${summary:- before the first test pass}"
  fi
}
trap verdict EXIT

echo "== tests (build/)"
# Warnings of our own code fail the build here (third-party headers are
# SYSTEM includes, so theirs do not).
bash "$top/scripts/build.sh" "$top/build" -DDOG_WARNINGS_AS_ERRORS=ON
ctest --test-dir "$top/build" --output-on-failure -j "$jobs" --timeout 600
if [[ ${DOG_PLAIN_ONLY:-} == 1 ]]; then exit 0; fi

echo "== tests under AddressSanitizer, LeakSanitizer and UBSan (build-asan/)"
bash "$top/scripts/build.sh" "$top/build-asan" -DDOG_SANITIZE=ON -DDOG_WARNINGS_AS_ERRORS=ON
# Valgrind cannot run sanitized programs: its tests belong to the first pass.
# Tests labelled no-asan are left out here as too slow under the sanitizers.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  LSAN_OPTIONS=suppressions="$top/scripts/lsan-suppressions.txt" \
  ctest --test-dir "$top/build-asan" --output-on-failure -j "$jobs" --timeout 1200 -LE 'valgrind|no-asan'

echo "== filter and host tests under ThreadSanitizer (build-tsan/, the tests labelled tsan)"
CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOG_TSAN=ON \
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

if [[ ${DOG_GIMP3:-1} != 0 ]]; then
  echo "== GIMP 3 tests inside a Debian 13 root"
  bash "$top/scripts/gimp3-pass.sh"
fi
