#!/bin/sh
# Run on a real X server (tests/desktop/run-on-x.sh): the window program given starts, shows its
# window with its title and icon, and ends with status 0 on Alt+X.
set -eu
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ORVANE_SETTINGS_FILE=$work/settings.ini XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config "$program" &
pid=$!
fail() {
    echo "check-window: $1" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
}
window=$(timeout 30 xdotool search --sync --onlyvisible --class '^orvane$' | head -n 1) || true
[ -n "$window" ] || fail "no window of class orvane showed within 30 s"
xprop -id "$window" _NET_WM_NAME | grep -q '= "Orvane' || fail "the window's title is not Orvane's"
xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (64 x 64)' || fail "the window has no 64 px icon"
xdotool windowactivate --sync "$window"
xdotool key --clearmodifiers alt+x
tries=0
while kill -0 "$pid" 2>/dev/null; do
    tries=$((tries + 1))
    [ $tries -le 200 ] || fail "Alt+X did not close the window within 20 s"
    sleep 0.1
done
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the window ended with status $status"
