#!/usr/bin/env bash
# The processes a run left behind: every process whose environment holds TAGPAD_TEST_RUN=MARK,
# which the run's processes inherit, is waited for a few seconds, then named on the standard
# error, one a line, and ended; the exit code is 1 when there was any. The run's own process,
# which starts this one, doesn't count; run this one without the mark in its environment.
# Usage: left-processes.sh MARK
set -u
mark=TAGPAD_TEST_RUN=$1

# The marked processes other than this one and the run's, into `marked`: the shell reads their environments
# itself, since a program started to read them would carry the mark if this shell had it.
find_marked() {
    marked=()
    local environ pid variables variable
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        [ "$pid" = $$ ] || [ "$pid" = "$PPID" ] && continue
        { mapfile -d '' -t variables <"$environ"; } 2>/dev/null || continue
        for variable in "${variables[@]}"; do
            if [ "$variable" = "$mark" ]; then
                marked+=("$pid")
                break
            fi
        done
    done
}

for _ in $(seq 50); do
    find_marked
    [ ${#marked[@]} -eq 0 ] && exit 0
    sleep 0.1
done
echo "Processes left behind:" >&2
for pid in "${marked[@]}"; do
    echo "  $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" >&2
done
kill -KILL "${marked[@]}" 2>/dev/null
exit 1
