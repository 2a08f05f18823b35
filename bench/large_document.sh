#!/usr/bin/env bash
# Runs the filter on large 8-bit grey documents held in file images and
# reports the time of each phase and the peak memory. A SIZE is WIDTHxHEIGHT
# or one number for a square; DOG_THREADS caps the worker threads.
#
#   bash bench/large_document.sh [SIZE...]   (default: 8000 32000x4000 32000)
#
# A 32000 x 32000 document takes 1 GB in the host and 1 GB in a temporary
# file (under $TMPDIR, default /tmp). Builds build/ first.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${DOG_BUILD:-$top/build}
bash "$top/scripts/deps.sh"
bash "$top/scripts/build.sh" "$build" >/dev/null
cmake --build "$build" --target large_document dog >/dev/null

# The plug-in's preferences and image files go to a folder of this run.
work=$(mktemp -d "${TMPDIR:-/tmp}/dog-large-XXXXXX")
trap 'rm -rf "$work"' EXIT
free_kb=$(df -Pk "$work" | awk 'NR == 2 {print $4}')
if ((free_kb < 1200000)); then
  echo "large_document: $work has less than 1.2 GB free for the image file" >&2
  exit 2
fi
XDG_CONFIG_HOME="$work" TMPDIR="$work" /usr/bin/time -v -o "$work/time.txt" \
  "$build/large_document" "$build/plugins/dog.so" "$@"
echo "whole process: $(sed -n 's/^\s*Maximum resident set size (kbytes): /max RSS /p' "$work/time.txt") kB," \
  "$(sed -n 's/^\s*Elapsed (wall clock) time (h:mm:ss or m:ss): /wall /p' "$work/time.txt")," \
  "$(sed -n 's/^\s*File system outputs: /file system outputs /p' "$work/time.txt") blocks"
