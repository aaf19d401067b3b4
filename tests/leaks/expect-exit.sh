#!/bin/sh
# Runs a program and passes when it exits with the status expected and, when given, printed a
# line starting with the text expected.
# Usage: expect-exit.sh STATUS OUTPUT_START PROGRAM [ARGUMENTS...]   (OUTPUT_START may be "")
expected=$1
start=$2
shift 2
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
if [ -n "$start" ] && ! printf '%s\n' "$output" | grep -q "^$start"; then
    echo "FAIL: no line starting with \"$start\""
    exit 1
fi
[ "$status" -eq "$expected" ] || { echo "FAIL: exit status $status, expected $expected"; exit 1; }
