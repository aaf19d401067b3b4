#!/bin/sh
# The program itself started with no display, or with one named that doesn't answer (X or
# Wayland, chosen by Qt or asked for): it says so in one line, its own, and exits with 1, where
# Qt would abort. Usage: program-without-display.sh PROGRAM
set -u
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"

failures=0
# check NAME EXPECTED-TEXT ENV-ARGUMENTS...
check() {
    name=$1
    text=$2
    shift 2
    env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM \
        XDG_RUNTIME_DIR="$work/runtime" "$@" timeout 30 "$program" >"$work/out" 2>&1
    code=$?
    [ "$code" -eq 1 ] || { echo "FAIL: $name: exit code $code" >&2; failures=$((failures + 1)); }
    grep -q "^$(basename "$program"): $text" "$work/out" && [ "$(wc -l <"$work/out")" -eq 1 ] ||
        { echo "FAIL: $name: it does not say why in one line:" >&2; cat "$work/out" >&2; failures=$((failures + 1)); }
}
check "no display" "no display to show"
check "a Wayland display that isn't there" "no display answers" WAYLAND_DISPLAY=tagpad-none
check "an X display that isn't there" "no display answers" DISPLAY=:987
check "both, neither there" "no display answers" DISPLAY=:987 WAYLAND_DISPLAY=tagpad-none
check "X asked for, not there" "no display answers" QT_QPA_PLATFORM=xcb DISPLAY=:987
check "Wayland asked for, not there" "no display answers" QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=tagpad-none
# A list of platforms, each tried in its order: neither there.
check "a list asked for, none there" "no display answers" "QT_QPA_PLATFORM=xcb;wayland" \
    DISPLAY=:987 WAYLAND_DISPLAY=tagpad-none
# A socket that no compositor listens on any more.
python3 -c 'import socket, sys; s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1])' "$work/runtime/stale" ||
    { echo "FAIL: no stale socket" >&2; exit 1; }
check "a Wayland socket no one listens on" "no display answers" WAYLAND_DISPLAY=stale
exit "$failures"
