#!/bin/sh
# Runs one test program on a real X server (Xvfb) under a window manager (openbox): frames,
# focus, activation and the real file dialogs exist only there.
set -e
if [ -z "$ORVANE_ON_X" ]; then
    ORVANE_ON_X=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# The window manager announces itself on the root window once it manages windows.
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    tries=$((tries + 1))
    if [ $tries -gt 400 ]; then
        echo "openbox did not start" >&2
        kill $wm 2>/dev/null || true
        exit 1
    fi
    sleep 0.05
done
status=0
QT_QPA_PLATFORM=xcb "$@" || status=$?
kill $wm 2>/dev/null || true
wait $wm 2>/dev/null || true
exit $status
