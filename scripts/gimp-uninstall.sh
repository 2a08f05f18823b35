#!/usr/bin/env bash
# Removes the GIMP bridge and its modules from the user's plug-ins folder of
# GIMP 2.10, 3.0 or both; GIMP drops their menu entries the next time it
# starts.
#
#   bash scripts/gimp-uninstall.sh [--gimp VERSION] [--plug-ins DIR]
#
# --gimp VERSION   2.10 or 3.0 only (default: both)
# --plug-ins DIR   the plug-ins folder to remove it from (default: each
#                  version's, as scripts/gimp-install.sh chose it)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
plugins=
versions=(2.10 3.0)
while (($#)); do
  case $1 in
    --gimp) versions=("$2"); shift 2 ;;
    --plug-ins) plugins=$2; shift 2 ;;
    -h|--help) sed -n '2,10p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "gimp-uninstall.sh: unknown option $1 (try --help)" >&2; exit 2 ;;
  esac
done
. "$top/scripts/gimp-versions.sh"
folders=()
if [[ -n $plugins ]]; then
  folders=("$plugins")
else
  for v in "${versions[@]}"; do
    [[ $v == 2.10 || $v == 3.0 ]] || { echo "gimp-uninstall.sh: --gimp takes 2.10 or 3.0, not $v" >&2; exit 2; }
    folders+=("$(gimp_profile "$v")/plug-ins")
  done
fi
for folder in "${folders[@]}"; do
  dest=$folder/filterhost-gimp
  if [[ -d $dest ]]; then
    rm -rf "$dest"
    echo "removed $dest"
  else
    echo "the GIMP bridge is not installed in $folder"
  fi
done
