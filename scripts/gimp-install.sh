#!/usr/bin/env bash
# Builds the GIMP bridge and the filter module and installs both into the
# user's plug-ins folder of each GIMP found (2.10, 3.0 or both), where GIMP
# lists every module under Filters the next time it starts.
#
#   bash scripts/gimp-install.sh [--gimp VERSION] [--build-dir DIR] [--no-build] [--plug-ins DIR]
#
# --gimp VERSION   2.10 or 3.0 only (default: every GIMP on PATH)
# --build-dir DIR  the build folder (default: build/ of this checkout)
# --no-build       install what the build folder holds, without building
# --plug-ins DIR   the plug-ins folder, for one GIMP version (default: the
#                  profile's plug-ins/: $GIMP2_DIRECTORY or
#                  ~/.config/GIMP/2.10 for 2.10, $GIMP3_DIRECTORY or
#                  ~/.config/GIMP/3.0 for 3.0)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$top/build
build_first=1
plugins=
versions=()
while (($#)); do
  case $1 in
    --gimp) versions=("$2"); shift 2 ;;
    --build-dir) build=$2; shift 2 ;;
    --plug-ins) plugins=$2; shift 2 ;;
    --no-build) build_first=0; shift ;;
    -h|--help) sed -n '2,14p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "gimp-install.sh: unknown option $1 (try --help)" >&2; exit 2 ;;
  esac
done
. "$top/scripts/gimp-versions.sh"

if ((${#versions[@]} == 0)); then
  for v in 2.10 3.0; do gimp_console "$v" >/dev/null && versions+=("$v"); done
  ((${#versions[@]})) || { echo "gimp-install.sh: no GIMP 2.10 or 3.0 found (gimp-console-2.10, gimp-console-3.0)" >&2; exit 1; }
fi
for v in "${versions[@]}"; do
  [[ $v == 2.10 || $v == 3.0 ]] || { echo "gimp-install.sh: --gimp takes 2.10 or 3.0, not $v" >&2; exit 2; }
done
if [[ -n $plugins ]] && ((${#versions[@]} > 1)); then
  echo "gimp-install.sh: GIMP ${versions[*]} are installed; say which one --plug-ins is for with --gimp" >&2
  exit 2
fi

if ((build_first)); then
  bash "$top/scripts/deps.sh" build gimp
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  targets=(dog)
  for v in "${versions[@]}"; do targets+=("$(bridge_target "$v")"); done
  cmake --build "$build" -j "${DOG_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target "${targets[@]}"
fi

platform=$build/lib/libplatform.so
shopt -s nullglob
modules=("$build"/plugins/*.so)
for v in "${versions[@]}"; do
  for f in "$build/$(bridge_folder "$v")/filterhost-gimp" "$platform"; do
    [[ -f $f ]] || { echo "gimp-install.sh: $f is missing; build first (without --no-build)" >&2; exit 1; }
  done
done
((${#modules[@]})) || { echo "gimp-install.sh: no module in $build/plugins" >&2; exit 1; }

# A GIMP profile folder that exists is taken by GIMP as complete: made here
# only to hold plug-ins/, it would lack the data folders that GIMP writes to,
# and every later start would report "Failed to save data". So an account
# that has never started this GIMP gets its profile from GIMP itself, by one
# start without a display, before anything is put in it. A profile that lacks
# the data folders (as an earlier version of this script left it) gets them,
# and one start to write the files GIMP keeps there (its tag cache). Nothing
# that is in a profile already is changed.
start_gimp_once() {  # VERSION PROFILE make|complete
  local console
  console=$(gimp_console "$1") || return 0
  echo "starting GIMP $1 once without a display to $3 its profile $2"
  if [[ $1 == 3.0 ]]; then
    timeout 300 "$console" -i --quit </dev/null >/dev/null 2>&1 || true
  else
    timeout 300 "$console" -i -b '(gimp-quit 0)' </dev/null >/dev/null 2>&1 || true
  fi
}
prepare_profile() {  # VERSION PROFILE
  [[ -e $2 ]] || start_gimp_once "$1" "$2" make
  local mended=0 d
  for d in brushes dynamics fonts gradients palettes patterns tool-presets templates; do
    [[ -d $2/$d ]] || { mkdir -p "$2/$d"; mended=1; }
  done
  ((mended == 0)) || start_gimp_once "$1" "$2" complete
}

# GIMP runs plug-ins/NAME/NAME; the modules lie beside it, the platform
# layer in lib/. The folder is made apart and then put in place, so a GIMP
# that starts meanwhile sees the old folder or the new one, never half.
install_into() {  # VERSION PLUGINS
  local dest=$2/filterhost-gimp stage
  mkdir -p "$2"
  stage=$(mktemp -d "$2/.filterhost-gimp.XXXXXX")
  trap 'rm -rf "$stage"' EXIT
  mkdir "$stage/lib"
  cp "$build/$(bridge_folder "$1")/filterhost-gimp" "$stage/filterhost-gimp"
  cp "$platform" "$stage/lib/"
  cp "${modules[@]}" "$stage/"
  chmod 755 "$stage"
  rm -rf "$dest"
  mv "$stage" "$dest"
  trap - EXIT
  echo "installed the GIMP $1 bridge with ${#modules[@]} module(s) in $dest"
}

for v in "${versions[@]}"; do
  profile=$(gimp_profile "$v")
  target=${plugins:-$profile/plug-ins}
  [[ $target == "$profile"/* ]] && prepare_profile "$v" "$profile"
  install_into "$v" "$target"
done
echo "restart GIMP; the filters are under Filters"
