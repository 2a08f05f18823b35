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
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target filterhost-gimp dog
fi

bridge=$build/gimp/filterhost-gimp
platform=$build/lib/libplatform.so
shopt -s nullglob
modules=("$build"/plugins/*.so)
for f in "$bridge" "$platform"; do
  [[ -f $f ]] || { echo "gimp-install.sh: $f is missing; build first (without --no-build)" >&2; exit 1; }
done
((${#modules[@]})) || { echo "gimp-install.sh: no module in $build/plugins" >&2; exit 1; }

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
