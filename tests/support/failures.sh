# Sourced by the check scripts: `fail WHAT` names a failed check on stderr and counts it in
# $failures, so that a script goes on to its other checks and ends failed if any was counted.
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
