#!/bin/sh
# tools/start with no display, or with one named that doesn't answer, says so and fails at once:
# nothing is installed, built or started. Usage: start-without-display.sh TOOLS_START
set -u
start=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"

# A stand-in for every command it might run after the check, so that going on shows.
for command in apt-get sudo cmake xvfb-run; do
    printf '#!/bin/sh\necho ran >>"%s/ran"\n' "$work" >"$work/$command"
    chmod +x "$work/$command"
done

failures=0
# check NAME EXPECTED-TEXT LINES ENV-ARGUMENTS...
check() {
    name=$1
    text=$2
    lines=$3
    shift 3
    rm -f "$work/ran"
    env -u DISPLAY -u WAYLAND_DISPLAY "$@" PATH="$work:$PATH" XDG_RUNTIME_DIR="$work/runtime" \
        "$start" >"$work/out" 2>&1
    code=$?
    [ "$code" -eq 1 ] || { echo "FAIL: $name: exit code $code" >&2; failures=$((failures + 1)); }
    grep -q "$text" "$work/out" && [ "$(wc -l <"$work/out")" -eq "$lines" ] ||
        { echo "FAIL: $name: it does not say why in $lines line(s):" >&2; cat "$work/out" >&2; failures=$((failures + 1)); }
    [ ! -e "$work/ran" ] || { echo "FAIL: $name: it went on to install, build or start" >&2; failures=$((failures + 1)); }
}
check "no display" "no display" 2
check "a Wayland display that isn't there" "no display answers" 1 WAYLAND_DISPLAY=tagpad-none
check "an X display that isn't there" "no display answers" 1 DISPLAY=:987
exit "$failures"
