#!/usr/bin/env bash
# Drives GIMP under Xvfb as a person would (for run-gimp.sh --drive): waits
# for the image window, opens Filters > Band Pass > Difference of Gaussians...
# with the keyboard, waits for the module's dialog window, notes what it is
# transient for, its window type and title, measures the CPU time the plug-in
# process spends over five seconds in which nobody touches the dialog, and
# clicks its OK button. Writes MENU_REPORT:
#   image WINDOW-ID
#   dialog WINDOW-ID
#   transient-for WINDOW-ID   (or "none")
#   window-type ATOM
#   title WORDS OF THE DIALOG'S TITLE
#   idle-cpu PERCENT-OF-A-CORE
set -euo pipefail
: "${MENU_REPORT:?}"
wait_for() {  # wait_for xdotool-search-arguments...: prints the first window
  for _ in $(seq 150); do
    local w
    w=$(xdotool search "$@" 2>/dev/null | head -1) || true
    if [[ -n $w ]]; then echo "$w"; return 0; fi
    sleep 0.2
  done
  return 1
}
image=$(wait_for --name ' – GIMP$') || { echo "drive-menu.sh: no image window" >&2; exit 1; }
echo "image $image" > "$MENU_REPORT"
sleep 1
# Without a window manager the keyboard follows the pointer.
xdotool mousemove 700 600
sleep 0.3
# F10 opens the menu bar at File; Filters is the ninth menu. In it, Up from
# the top wraps to the last entry (Script-Fu), a second Up gives Band Pass.
xdotool key F10; sleep 0.5
for _ in 1 2 3 4 5 6 7 8; do xdotool key Right; sleep 0.1; done
sleep 0.5
xdotool key Up; sleep 0.2
xdotool key Up; sleep 0.2
xdotool key Right; sleep 0.5
xdotool key Return
dialog=$(wait_for --classname '^filterhost-gimp$') || { echo "drive-menu.sh: the dialog did not open" >&2; exit 1; }
echo "dialog $dialog" >> "$MENU_REPORT"
transient=$(xprop -id "$dialog" WM_TRANSIENT_FOR | sed -n "s/.*window id # //p")
[[ -z $transient ]] || transient=$((transient))  # decimal, as xdotool gives ids
echo "transient-for ${transient:-none}" >> "$MENU_REPORT"
type=$(xprop -id "$dialog" _NET_WM_WINDOW_TYPE | sed -n "s/.* = //p")
echo "window-type ${type:-none}" >> "$MENU_REPORT"
echo "title $(xdotool getwindowname "$dialog")" >> "$MENU_REPORT"
# The plug-in process (it names itself on its window): user and system time
# of all its threads, in clock ticks, before and after five idle seconds.
pid=$(xprop -id "$dialog" _NET_WM_PID | sed -n "s/.* = //p")
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat"; }
sleep 1
before=$(ticks)
sleep 5
after=$(ticks)
echo "idle-cpu $(awk -v t="$((after - before))" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", 100 * t / hz / 5 }')" \
  >> "$MENU_REPORT"
# OK is item 1 of the dialog template (resources/dialogs.rtext), 84 x 22
# pixels, 12 pixels in from the right and bottom edges of the window's
# content however large the screen makes the dialog.
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove --window "$dialog" $((WIDTH - 12 - 42)) $((HEIGHT - 12 - 11)) click 1
for _ in $(seq 100); do
  xdotool search --classname '^filterhost-gimp$' >/dev/null 2>&1 || exit 0
  sleep 0.2
done
echo "drive-menu.sh: the dialog stayed open after OK" >&2
exit 1
