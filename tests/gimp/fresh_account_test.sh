#!/usr/bin/env bash
# scripts/gimp-install.sh on accounts whose GIMP profile is missing (never
# started GIMP) or was left with plug-ins/ alone (by an earlier installer),
# each followed by a GIMP start that must report no profile error and must
# offer the filter, in its menu place, for grey and RGB images. Skips (77) without that GIMP or its built bridge.
#
#   fresh_account_test.sh BUILD_DIR SOURCE_DIR [VERSION]   (2.10, the default, or 3.0)
set -euo pipefail
build=$1 source=$2 version=${3:-2.10}
. "$source/scripts/gimp-versions.sh"
console=$(gimp_console "$version") || { echo "SKIP: GIMP $version is not installed"; exit 77; }
[[ -x $build/$(bridge_folder "$version")/filterhost-gimp ]] ||
  { echo "SKIP: the GIMP $version bridge is not built (its libgimp's development package)"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/gimp-account.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

query='(gimp-message (if (= 1 (car (gimp-procedural-db-proc-exists "plug-in-difference-of-gaussians"))) "filter offered" "filter missing"))'
batch=(-b "$query" -b '(gimp-quit 0)')
if [[ $version == 3.0 ]]; then
  batch=(--quit --batch-interpreter=plug-in-script-fu-eval -b "${query/procedural-db-proc-exists/pdb-procedure-exists}")
fi
for account in never-started plug-ins-only; do
  home=$work/$account
  mkdir -p "$home"
  [[ $account == plug-ins-only ]] && mkdir -p "$home/.config/GIMP/$version/plug-ins"
  # The account's own places only: nothing of the test's environment.
  run() { env -u GIMP2_DIRECTORY -u GIMP3_DIRECTORY -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME \
            -u DISPLAY HOME="$home" BABL_INHIBIT_CACHE=1 "$@"; }
  run bash "$source/scripts/gimp-install.sh" --gimp "$version" --no-build --build-dir "$build" \
    >"$work/$account-install.log" 2>&1 || fail "$account: the installer failed: $(cat "$work/$account-install.log")"
  [[ -x $home/.config/GIMP/$version/plug-ins/filterhost-gimp/filterhost-gimp ]] ||
    fail "$account: nothing installed in the GIMP $version profile: $(cat "$work/$account-install.log")"
  run timeout 300 "$console" -i "${batch[@]}" </dev/null >"$work/$account-start.log" 2>&1 ||
    fail "$account: GIMP did not start: $(cat "$work/$account-start.log")"
  out=$(cat "$work/$account-start.log")
  # GIMP's own plug-ins that fail to start on a loaded machine ("Unable to
  # run plug-in", "Failed to execute child process") say nothing of the
  # profile; every other failure does.
  profile=$(grep -Eiv 'Unable to run plug-in|Failed to execute child process|/plug-ins/' <<<"$out" || true)
  if grep -Eiq 'Failed to|does not exist|GIMP-Error' <<<"$profile"; then fail "$account: GIMP reported: $out"; fi
  grep -q "filter offered" <<<"$out" || fail "$account: the filter is not offered: $out"
  # What GIMP registered: the menu place and the image types it is offered for.
  rc=$home/.config/GIMP/$version/pluginrc
  grep -qF '(menu-path "<Image>/Filters/Band Pass")' "$rc" || fail "$account: not under Filters > Band Pass"
  grep -A12 '"plug-in-difference-of-gaussians"' "$rc" | grep -qF '"RGB*, GRAY*"' ||
    fail "$account: not offered for RGB and grey images"
  echo "$account: GIMP $version starts cleanly with the filter"
done
