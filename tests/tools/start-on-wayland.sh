#!/bin/sh
# The program started where only a Wayland display is given (no DISPLAY, no QT_QPA_PLATFORM),
# as on a desktop without XWayland, under the compositor of with-compositor.sh: it runs as a
# Wayland client, its window comes up, and it is still running a while later.
# Usage: start-on-wayland.sh PROGRAM LIBRARY_DIR
set -u
program=$1
library=$2
cd "$library" || exit 1
env -u DISPLAY -u QT_QPA_PLATFORM "$program" >"$XDG_RUNTIME_DIR/program.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT
for _ in $(seq 100); do
    grep -q libqwayland "/proc/$pid/maps" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
sleep 3
if ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the program ended:" >&2
    cat "$XDG_RUNTIME_DIR/program.log" >&2
    exit 1
fi
grep -q libqwayland "/proc/$pid/maps" || { echo "FAIL: the program runs, but not on Wayland" >&2; exit 1; }
echo "The program runs natively on Wayland"
