#!/bin/sh
# tools/test's check that a run leaves no process behind (tests/support/left-processes.sh): a
# process of the run left in a session of its own is named and ended, and the check fails; one
# that ends within the grace, or one without the mark, doesn't count; with none left it passes.
# Usage: left-processes-check.sh LEFT_PROCESSES
set -u
check=$1
work=$(mktemp -d)
mark=left-processes-check-$$-$(od -An -N4 -tx1 /dev/urandom | tr -d ' \n')
left=
unmarked=
cleanup() {
    for pid in $left $unmarked; do kill "$pid" 2>/dev/null; done
    wait
    rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/../support/failures.sh"

TAGPAD_TEST_RUN=$mark setsid sleep 300 &
left=$!
TAGPAD_TEST_RUN=$mark sleep 1 &
ending=$!
sleep 300 &
unmarked=$!
env -u TAGPAD_TEST_RUN bash "$check" "$mark" 2>"$work/out"
code=$?
[ "$code" -eq 1 ] || fail "the check ended with $code with a process left"
grep -qx "  $left: sleep 300 " "$work/out" || fail "the left process is not named: $(cat "$work/out")"
grep -q "^  $ending:" "$work/out" && fail "a process that ended in time is named"
grep -q "^  $unmarked:" "$work/out" && fail "a process without the mark is named"
[ "$(grep -c '^  ' "$work/out")" -eq 1 ] || fail "not one process named: $(cat "$work/out")"
# Ended: gone, or a zombie until this shell takes its status.
ended() {
    case "$(ps -o stat= -p "$1" | cut -c1)" in "" | Z) return 0 ;; *) return 1 ;; esac
}
for _ in $(seq 20); do
    ended "$left" && break
    sleep 0.1
done
if ended "$left"; then
    wait "$left" 2>/dev/null
    left=
else
    fail "the left process was not ended"
fi
kill -0 "$unmarked" 2>/dev/null || fail "a process without the mark was ended"

env -u TAGPAD_TEST_RUN bash "$check" "$mark" 2>"$work/out" ||
    fail "the check fails with nothing left: $(cat "$work/out")"
exit "$failures"
