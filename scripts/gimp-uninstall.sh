#!/usr/bin/env bash
# Removes the GIMP bridge and its modules from the user's GIMP 2.10 plug-ins
# folder; GIMP drops their menu entries the next time it starts.
#
#   bash scripts/gimp-uninstall.sh [--plug-ins DIR]
set -euo pipefail
plugins=
while (($#)); do
  case $1 in
    --plug-ins) plugins=$2; shift 2 ;;
    -h|--help) sed -n '2,5p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "gimp-uninstall.sh: unknown option $1 (try --help)" >&2; exit 2 ;;
  esac
done
gimp_dir=${GIMP2_DIRECTORY:-${XDG_CONFIG_HOME:-$HOME/.config}/GIMP/2.10}
plugins=${plugins:-$gimp_dir/plug-ins}
dest=$plugins/filterhost-gimp
if [[ -d $dest ]]; then
  rm -rf "$dest"
  echo "removed $dest"
else
  echo "the GIMP bridge is not installed in $plugins"
fi
