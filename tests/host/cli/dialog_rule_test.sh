#!/usr/bin/env bash
# dialog_rule_test.sh FILTERHOST SOURCE_DIR
# With a display (Xvfb), a plain run opens the dialog by itself only for a
# person at the terminal: in the terminal's foreground it does; started
# with & from a shell with job control, or with a pipe for its input, it
# plays back the last-used values and finishes with no window.
set -euo pipefail
filterhost=$1 source=$2
for tool in Xvfb script xdotool timeout; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/dialog-rule.XXXXXX")
xvfb=
cleanup() {
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

Xvfb -displayfd 3 -nolisten tcp -screen 0 800x600x24 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb did not start"
export DISPLAY=:$(cat "$work/display") XDG_CONFIG_HOME=$work/config TMPDIR=$work
mkdir -p "$XDG_CONFIG_HOME"
input=$source/samples/coffee.png
# script(1) gives the command a terminal of its own, as a person's shell has.
in_terminal() { timeout 60 script -qec "$1" /dev/null </dev/null >"$work/terminal.log" 2>&1; }
windows() { xdotool search --class filterhost 2>/dev/null | wc -l; }

# Started with & from a shell with job control: its own process group, not
# the terminal's foreground.
in_terminal "bash -c 'set -m; \"$filterhost\" --quiet \"$input\" \"$work/background.png\" & wait \$!'" ||
  fail "the background job did not finish by itself (status $?): $(cat "$work/terminal.log")"
[[ -s $work/background.png ]] || fail "the background job wrote nothing"
# Its input a pipe, its error output a terminal.
in_terminal "echo | \"$filterhost\" --quiet \"$input\" \"$work/piped.png\"" ||
  fail "the run with a pipe for input did not finish by itself"
[[ -s $work/piped.png ]] || fail "the run with a pipe for input wrote nothing"
[[ $(windows) == 0 ]] || fail "a window is left"

# In the terminal's foreground the dialog opens; Escape cancels it (exit 3).
in_terminal "\"$filterhost\" --quiet \"$input\" \"$work/foreground.png\"" &
runner=$!
xdotool search --sync --onlyvisible --class filterhost >/dev/null &
finder=$!
( sleep 30; kill $finder 2>/dev/null ) >/dev/null 2>&1 &
watchdog=$!
wait $finder || fail "no dialog opened in the terminal's foreground"
kill $watchdog 2>/dev/null || true
dialog=$(xdotool search --onlyvisible --class filterhost | tail -n 1)
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
sleep 0.5
xdotool key Escape
status=0
wait $runner || status=$?
[[ $status == 3 ]] || fail "the foreground run ended with $status, not 3 (cancelled in the dialog): $(cat "$work/terminal.log")"
[[ ! -e $work/foreground.png ]] || fail "the cancelled run wrote its output"
echo "the dialog opens by itself only in the terminal's foreground"
