#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing, of
# the groups named (build, tests, gimp), or of every group without arguments.
# As root it runs apt-get; otherwise it prints the command and fails. A line
# "A | B" takes whichever of its packages is installed, else the first that
# this system's Debian release has (Debian 12 has libgimp2.0-dev, 13
# libgimp-3.0-dev).
#
#   bash scripts/deps.sh [GROUP...]
#   bash scripts/deps.sh --list [GROUP...]   only prints the packages
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
list_only=0
if [[ ${1:-} == --list ]]; then list_only=1; shift; fi
wanted=("$@")
known=$(sed -n 's/^\[\(.*\)\]$/\1/p' "$here/packages.txt")
for g in "${wanted[@]}"; do
  grep -qx "$g" <<<"$known" || { echo "deps.sh: no package group '$g' (groups: $(echo $known))" >&2; exit 2; }
done

# The package of a line: itself, or the alternative to take.
choose() {
  [[ $1 == *'|'* ]] || { echo "$1"; return; }
  local alternatives pkg
  IFS='|' read -r -a alternatives <<<"${1// /}"
  for pkg in "${alternatives[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' && { echo "$pkg"; return; }
  done
  for pkg in "${alternatives[@]}"; do
    [[ -n $(apt-cache policy "$pkg" 2>/dev/null | sed -n 's/^ *Candidate: //p' | grep -v '(none)') ]] &&
      { echo "$pkg"; return; }
  done
  echo "${alternatives[0]}"
}

packages=()
group=
while read -r line; do
  [[ -z $line || $line == \#* ]] && continue
  if [[ $line =~ ^\[(.*)\]$ ]]; then group=${BASH_REMATCH[1]}; continue; fi
  if ((${#wanted[@]})); then
    [[ " ${wanted[*]} " == *" $group "* ]] || continue
  fi
  packages+=("$(choose "$line")")
done < "$here/packages.txt"
if ((list_only)); then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi
if [[ $(id -u) -eq 0 ]]; then
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || true
  apt-get install -y -qq "${missing[@]}" >&2
else
  echo "missing Debian packages; install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
