#!/bin/sh
# tools/start with no display says so and fails at once: nothing is installed, built or
# started. Usage: start-without-display.sh TOOLS_START
set -u
start=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A stand-in for every command it might run after the check, so that going on shows.
for command in apt-get sudo cmake xvfb-run; do
    printf '#!/bin/sh\necho ran >>"%s/ran"\n' "$work" >"$work/$command"
    chmod +x "$work/$command"
done
env -u DISPLAY -u WAYLAND_DISPLAY PATH="$work:$PATH" "$start" >"$work/out" 2>&1
code=$?

failures=0
[ "$code" -ne 0 ] || { echo "FAIL: exit code 0 without a display" >&2; failures=1; }
grep -q "no display" "$work/out" || { echo "FAIL: it does not say why:" >&2; cat "$work/out" >&2; failures=1; }
[ ! -e "$work/ran" ] || { echo "FAIL: it went on to install, build or start" >&2; failures=1; }
exit "$failures"
