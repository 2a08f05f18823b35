#!/usr/bin/env bash
# The GIMP 3 bridge's dialog in a real window, as a user meets it: GIMP 3
# with its windows on an Xvfb server of its own, the installed bridge, an
# image shown in a display and the procedure called interactively for it.
# The dialog window must be transient for that image window; Return (its
# default button, OK) must end it and the call must succeed. Skips (77)
# without GIMP 3, its bridge, Xvfb, xdotool or xprop.
#
#   dialog_window3_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
for p in gimp-3.0 Xvfb xdotool xprop; do
  command -v "$p" >/dev/null || { echo "SKIP: $p is not installed"; exit 77; }
done
[[ -x $build/gimp3/filterhost-gimp ]] || { echo "SKIP: the GIMP 3 bridge is not built"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/gimp3-window.XXXXXX")
xvfb= gimp=
cleanup() {
  [[ -z $gimp ]] || kill "$gimp" 2>/dev/null || true
  [[ -z $xvfb ]] || kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [[ -f $work/gimp.log ]] && tail -20 "$work/gimp.log" >&2; exit 1; }

export HOME=$work/home BABL_INHIBIT_CACHE=1
unset GIMP3_DIRECTORY XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
mkdir -p "$HOME"
bash "$source/scripts/gimp-install.sh" --gimp 3.0 --no-build --build-dir "$build" >"$work/install.log" 2>&1 ||
  fail "the installer failed: $(cat "$work/install.log")"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
[[ -s $work/display ]] || fail "Xvfb did not start"
export DISPLAY=:$(cat "$work/display")

call='(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE "'$source'/samples/coffee.png")))
             (layers (car (gimp-image-get-selected-layers image))))
        (gimp-display-new image)
        (gimp-displays-flush)
        (plug-in-difference-of-gaussians #:run-mode RUN-INTERACTIVE #:image image #:drawables layers)
        (let ((port (open-output-file "'$work'/returned"))) (display "ok" port) (close-output-port port)))'
timeout 120 gimp-3.0 -d -f -s --quit --batch-interpreter=plug-in-script-fu-eval -b "$call" \
  </dev/null >"$work/gimp.log" 2>&1 &
gimp=$!

wait_for() {  # xdotool search arguments: prints the first window
  local w
  for _ in $(seq 300); do
    w=$(xdotool search "$@" 2>/dev/null | head -1) || true
    [[ -n $w ]] && { echo "$w"; return 0; }
    sleep 0.2
  done
  return 1
}
dialog=$(wait_for --classname '^filterhost-gimp$') || fail "the dialog did not open"
image=$(wait_for --name ' – GIMP$') || fail "no image window"
transient=$(xprop -id "$dialog" WM_TRANSIENT_FOR | sed -n 's/.*window id # //p')
[[ -n $transient ]] || fail "the dialog is transient for no window"
((transient == image)) || fail "the dialog is transient for window $transient, not the image window $image"

sleep 1
xdotool windowfocus --sync "$dialog"
xdotool key Return
status=0
wait "$gimp" || status=$?
gimp=
[[ -f $work/returned ]] || fail "the interactive call did not succeed (GIMP's status $status)"
echo "the dialog was transient for the image window; OK ended it and the call succeeded"
