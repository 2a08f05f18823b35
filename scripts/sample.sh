#!/usr/bin/env bash
# The main job: installs what building and running need (the first group of
# scripts/packages.txt), builds only what the demo runs (filterhost, the
# module and the platform layer) and filters the bundled sample.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$top/scripts/deps.sh" build
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j "${DOG_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target filterhost dog
if [[ -x "$top/build/filterhost" && -f "$top/samples/coffee.png" ]]; then
  "$top/build/filterhost" --param DOGa=1 --param DOGb=4 --param DOGc=100 \
    "$top/samples/coffee.png" "$top/build/coffee-dog.png"
  echo "filtered: $top/build/coffee-dog.png"
else
  echo "built into $top/build, but build/filterhost or the sample is missing" >&2
  exit 1
fi
