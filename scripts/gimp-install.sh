#!/usr/bin/env bash
# Builds the GIMP bridge and the filter module and installs both into the
# user's GIMP 2.10 plug-ins folder, where GIMP lists every module under
# Filters the next time it starts.
#
#   bash scripts/gimp-install.sh [--build-dir DIR] [--no-build] [--plug-ins DIR]
#
# --build-dir DIR  the build folder (default: build/ of this checkout)
# --no-build       install what the build folder holds, without building
# --plug-ins DIR   GIMP's plug-ins folder (default: $GIMP2_DIRECTORY/plug-ins,
#                  else ~/.config/GIMP/2.10/plug-ins)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$top/build
build_first=1
plugins=
while (($#)); do
  case $1 in
    --build-dir) build=$2; shift 2 ;;
    --plug-ins) plugins=$2; shift 2 ;;
    --no-build) build_first=0; shift ;;
    -h|--help) sed -n '2,11p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "gimp-install.sh: unknown option $1 (try --help)" >&2; exit 2 ;;
  esac
done
gimp_dir=${GIMP2_DIRECTORY:-${XDG_CONFIG_HOME:-$HOME/.config}/GIMP/2.10}
plugins=${plugins:-$gimp_dir/plug-ins}

if ((build_first)); then
  bash "$top/scripts/deps.sh" build gimp
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "${DOG_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target filterhost-gimp dog
fi

bridge=$build/gimp/filterhost-gimp
platform=$build/lib/libplatform.so
shopt -s nullglob
modules=("$build"/plugins/*.so)
for f in "$bridge" "$platform"; do
  [[ -f $f ]] || { echo "gimp-install.sh: $f is missing; build first (without --no-build)" >&2; exit 1; }
done
((${#modules[@]})) || { echo "gimp-install.sh: no module in $build/plugins" >&2; exit 1; }

# A GIMP profile folder that exists is taken by GIMP as complete: made here
# only to hold plug-ins/, it would lack the data folders that GIMP writes to,
# and every later start would report "Failed to save data". So an account
# that has never started GIMP gets its profile from GIMP itself, by one start
# without a display, before anything is put in it. A profile that lacks the
# data folders (as an earlier version of this script left it) gets them, and
# one start to write the files GIMP keeps there (its tag cache). Nothing that
# is in a profile already is changed.
start_gimp_once() {
  local console
  for console in gimp-console-2.10 gimp-console; do
    command -v "$console" >/dev/null || continue
    echo "starting GIMP once without a display to $1 its profile $gimp_dir"
    timeout 300 "$console" -i -b '(gimp-quit 0)' </dev/null >/dev/null 2>&1 || true
    return
  done
}
if [[ $plugins == "$gimp_dir"/* ]]; then
  [[ -e $gimp_dir ]] || start_gimp_once make
  mended=0
  for d in brushes dynamics fonts gradients palettes patterns tool-presets templates; do
    [[ -d $gimp_dir/$d ]] || { mkdir -p "$gimp_dir/$d"; mended=1; }
  done
  ((mended == 0)) || start_gimp_once complete
fi

# GIMP runs plug-ins/NAME/NAME; the modules lie beside it, the platform
# layer in lib/. The folder is made apart and then put in place, so a GIMP
# that starts meanwhile sees the old folder or the new one, never half.
mkdir -p "$plugins"
dest=$plugins/filterhost-gimp
stage=$(mktemp -d "$plugins/.filterhost-gimp.XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/lib"
cp "$bridge" "$stage/filterhost-gimp"
cp "$platform" "$stage/lib/"
cp "${modules[@]}" "$stage/"
chmod 755 "$stage"
rm -rf "$dest"
mv "$stage" "$dest"
trap - EXIT
echo "installed the GIMP bridge with ${#modules[@]} module(s) in $dest"
echo "restart GIMP; the filters are under Filters"
