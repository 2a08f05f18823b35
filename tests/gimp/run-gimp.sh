#!/usr/bin/env bash
# One GIMP start for the bridge's tests: a profile folder of its own with the
# bridge installed, a Script-Fu file run in batch mode, and GIMP quit after it.
#
#   run-gimp.sh [--gimp3] [--gui [--drive DRIVER]] PROFILE SCRIPT.scm
#
# --gimp3 starts GIMP 3 (gimp-console-3.0) with the GIMP 3 bridge, headless
# only; otherwise GIMP 2.10.
#
# PROFILE is made when it holds no gimprc yet (files already in it, such as a
# parasiterc carried over from an earlier start, are kept). Its gimprc limits
# GIMP to the plug-ins the tests use (the bridge, Script-Fu, PNG) and no
# Script-Fu scripts (GIMP 3's Script-Fu keeps its own, which it needs),
# which makes a start take about a second instead of querying every plug-in.
# The module's preferences go to PROFILE/xdg, caches and data to
# PROFILE/cache and PROFILE/data. babl's cache of conversions is not used:
# each process that reads it back first builds lookup tables of some 300 MB,
# which made every plug-in call take a third of a second more.
# --gui starts GIMP with its windows on an Xvfb server of its own; otherwise
# gimp-console runs without a display. --drive runs the program DRIVER (with
# DISPLAY set) beside GIMP, as a person at the screen; GIMP's exit status is
# the result, unless the driver fails. Needs DOG_BUILD_DIR and DOG_SOURCE_DIR.
set -euo pipefail
gui=0
driver=
version=2.10
if [[ ${1:-} == --gimp3 ]]; then version=3.0; shift; fi
if [[ ${1:-} == --gui ]]; then gui=1; shift; fi
if [[ ${1:-} == --drive ]]; then driver=$2; shift 2; fi
profile=$1
script=$2
: "${DOG_BUILD_DIR:?}" "${DOG_SOURCE_DIR:?}"

if [[ $version == 3.0 ]]; then
  system_plugins=$(pkg-config --variable=gimplibdir gimp-3.0 2>/dev/null ||
                   echo /usr/lib/x86_64-linux-gnu/gimp/3.0)/plug-ins
else
  system_plugins=$(pkg-config --variable=gimplibdir gimp-2.0 2>/dev/null || echo /usr/lib/gimp/2.0)/plug-ins
  system_scripts=$(pkg-config --variable=gimpdatadir gimp-2.0 2>/dev/null || echo /usr/share/gimp/2.0)/scripts
fi

if [[ ! -f $profile/gimprc ]]; then
  mkdir -p "$profile/system-plug-ins" "$profile/scripts" "$profile/xdg"
  # Data folders GIMP writes to on exit; without them it complains.
  for d in brushes dynamics gradients palettes patterns tool-presets; do mkdir -p "$profile/$d"; done
  for p in script-fu file-png; do ln -s "$system_plugins/$p" "$profile/system-plug-ins/$p"; done
  echo '(plug-in-path "${gimp_dir}/plug-ins:${gimp_dir}/system-plug-ins")' > "$profile/gimprc"
  if [[ $version == 2.10 ]]; then
    for f in script-fu.init script-fu-compat.init plug-in-compat.init; do
      ln -s "$system_scripts/$f" "$profile/scripts/$f"
    done
    echo '(script-fu-path "${gimp_dir}/scripts")' >> "$profile/gimprc"
  fi
  bash "$DOG_SOURCE_DIR/scripts/gimp-install.sh" --gimp "$version" --no-build --build-dir "$DOG_BUILD_DIR" \
    --plug-ins "$profile/plug-ins" >/dev/null
fi

export GIMP2_DIRECTORY=$profile GIMP3_DIRECTORY=$profile XDG_CONFIG_HOME=$profile/xdg XDG_CACHE_HOME=$profile/cache \
  XDG_DATA_HOME=$profile/data BABL_INHIBIT_CACHE=1
if [[ $version == 3.0 ]]; then
  unset DISPLAY
  exec timeout 120 gimp-console-3.0 -i -d -f --quit --batch-interpreter=plug-in-script-fu-eval \
    -b "(load \"$script\")"
fi
batch=(-b "(load \"$script\")" -b '(gimp-quit 1)')
if ((gui == 0)); then
  unset DISPLAY
  exec timeout 120 gimp-console-2.10 -i -d -f "${batch[@]}"
fi

# -displayfd: the server takes a free display number and writes it.
display_file=$profile/xvfb-display
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>"$profile/xvfb.log" &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [[ -s $display_file ]] && break; sleep 0.05; done
[[ -s $display_file ]] || { echo "run-gimp.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$display_file")
if [[ -z $driver ]]; then
  timeout 120 gimp-2.10 -d -f -s "${batch[@]}"
  exit
fi
timeout 120 gimp-2.10 -d -f -s "${batch[@]}" &
gimp=$!
driven=0
bash "$driver" || driven=$?
# A driver that failed leaves GIMP waiting for it: end it now.
((driven == 0)) || kill $gimp 2>/dev/null || true
status=0
wait $gimp || status=$?
((driven == 0)) || { echo "run-gimp.sh: the driver failed ($driven)" >&2; exit 1; }
exit $status
