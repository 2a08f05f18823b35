#!/usr/bin/env bash
# The main job: installs what it needs, builds, and filters the bundled sample.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$top/scripts/deps.sh"
bash "$top/scripts/build.sh" "$top/build"
if [[ -x "$top/build/filterhost" && -f "$top/samples/coffee.png" ]]; then
  "$top/build/filterhost" --param DOGa=1 --param DOGb=4 --param DOGc=100 \
    "$top/samples/coffee.png" "$top/build/coffee-dog.png"
  echo "filtered: $top/build/coffee-dog.png"
else
  echo "built into $top/build, but build/filterhost or the sample is missing" >&2
  exit 1
fi
