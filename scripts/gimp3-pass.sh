#!/usr/bin/env bash
# The GIMP 3 pass of scripts/test.sh: GIMP 3.0 comes with Debian 13, so the
# project is built and its GIMP 3 tests run inside a Debian 13 root with GIMP
# 3.0 and libgimp-3.0-dev from Debian (scripts/debian-root.sh; made once and
# kept, with its packages, in ${DOG_ROOT_CACHE:-build/debian-roots}). The
# checkout goes in read-only; the root's own compiler builds the module,
# filterhost, the GIMP 3 bridge and the tests into build-gimp3/ of the
# checkout (bound into the root), and
# ctest runs the tests labelled gimp3 (GIMP 3 headless against filterhost
# built there, the installer on a fresh account) and the bridge's own.
# Root only (it says so and does nothing otherwise). Passes run one at a
# time per root.
set -euo pipefail
if [[ $(id -u) -ne 0 ]]; then
  echo "gimp3-pass.sh: skipped: making and entering the Debian root needs root"
  exit 0
fi
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${DOG_JOBS:-$(nproc 2>/dev/null || echo 2)}
roots=${DOG_ROOT_CACHE:-$top/build/debian-roots}
root=$roots/trixie-gimp3
# The build group exists under the same names in Debian 13; the GIMP group's
# are Debian 13's own; Xvfb, xdotool and xprop (x11-utils) for the dialog's
# real window.
packages=($(bash "$top/scripts/deps.sh" --list build) gimp libgimp-3.0-dev libgtest-dev xvfb xdotool x11-utils)
mkdir -p "$roots"
exec 9>"$root.lock"
flock 9

bash "$top/scripts/debian-root.sh" make trixie "$root" "${packages[@]}"
# The build folder belongs to the checkout, as its other build folders do:
# one kept in the root and shared by checkouts would judge one checkout's
# sources by another's object times and link stale objects.
build=/build/dog
mkdir -p "$top/build-gimp3"
inside="set -e
cmake -S /src -B $build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOG_BUILD_TESTS=ON -DDOG_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build $build -j $jobs --target filterhost dog filterhost-gimp3 gimp3_batch_test gimp_bridge_parts_test
mkdir -p /tmp/dog-tests
TMPDIR=/tmp/dog-tests ctest --test-dir $build --output-on-failure -j $jobs --timeout 600 -L gimp3
ctest --test-dir $build --output-on-failure -R '^GimpBridge'"
bash "$top/scripts/debian-root.sh" run "$root" --ro-bind "$top:/src" --bind "$top/build-gimp3:$build" -- sh -c "$inside"
