#!/usr/bin/env bash
# Fuzzes each target for a given time and prints executions and findings.
#
#   bash bench/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 60); TARGETs by name (png tiff jpeg preferences
# playback decimal_text resources; default all). Builds the fuzz tree
# build-fuzz/ with clang first. Each target starts from its seeds, the
# inputs that once failed (fuzz/regressions/<target>) and the corpus of
# earlier runs (build-fuzz/corpus/<target>); what fails now is kept in
# build-fuzz/findings/<target>/. Exits 1 when anything was found.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
shift || true
build=${DOG_FUZZ_BUILD:-$top/build-fuzz}

bash "$top/scripts/deps.sh"
jobs=${DOG_JOBS:-$(nproc 2>/dev/null || echo 2)}
CC=clang CXX=clang++ cmake -S "$top/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_targets fuzz_seeds >"$build/build.log" 2>&1 || {
  tail -40 "$build/build.log" >&2
  exit 2
}

if (($# > 0)); then
  targets=("$@")
else
  mapfile -t targets < <(sed 's/^fuzz_//' "$build/fuzz_targets.txt")
fi

found_any=0
printf '%-14s %8s %12s %10s %8s %9s\n' target seconds executions exec/s corpus findings
for t in "${targets[@]}"; do
  exe="$build/fuzz_$t"
  [[ -x "$exe" ]] || { echo "no fuzz target '$t'" >&2; exit 2; }
  corpus="$build/corpus/$t"
  findings="$build/findings/$t"
  mkdir -p "$corpus" "$findings"
  rm -f "$findings"/*
  dirs=("$corpus" "$build/seeds/$t")
  [[ -d "$top/fuzz/regressions/$t" ]] && dirs+=("$top/fuzz/regressions/$t")
  log="$build/fuzz-$t.log"
  status=0
  "$exe" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "${dirs[@]}" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  found=$(find "$findings" -type f | wc -l)
  if ((status != 0 && found == 0)); then found=1; fi  # a failure that left no input
  printf '%-14s %8s %12s %10s %8s %9s\n' "$t" "$seconds" "${runs:-?}" "${rate:-?}" \
    "$(find "$corpus" -type f | wc -l)" "$found"
  if ((found > 0)); then
    found_any=1
    grep -m1 -E 'ERROR|runtime error|SUMMARY' "$log" >&2 || true
    echo "  inputs in $findings, log $log" >&2
  fi
done
exit "$found_any"
