#!/usr/bin/env bash
# Runs a command on the X server in $DISPLAY with openbox managing its windows, as on a desktop
# whose window manager draws frames. Openbox is stopped when the command ends, whatever its end.
set -u

openbox --sm-disable >/dev/null 2>&1 &
openbox_pid=$!
trap 'kill "$openbox_pid" 2>/dev/null; wait "$openbox_pid" 2>/dev/null' EXIT

# Openbox is ready once it has named itself on the root window.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    kill -0 "$openbox_pid" 2>/dev/null || { echo "openbox did not start" >&2; exit 1; }
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || {
    echo "openbox did not take the screen" >&2
    exit 1
}

"$@"
