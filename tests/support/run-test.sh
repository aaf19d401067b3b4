#!/bin/sh
# Runs a QtTest program as a whole, then each of its test functions alone in a process of its
# own, so that none passes only thanks to those run before it. Usage: run-test.sh PROGRAM
set -u
program=$1
"$program"
whole=$?
[ "$whole" -eq 0 ] || echo "FAIL: $program as a whole"

# QtTest ends a -functions run with exit(), before the test object's folders are removed: they
# go to a folder of the listing's own.
listing=$(mktemp -d)
functions=$(TMPDIR=$listing "$program" -functions)
listed=$?
rm -rf "$listing"
[ "$listed" -eq 0 ] || { echo "FAIL: $program -functions"; exit 1; }
failed=0
count=0
for function in $(printf '%s\n' "$functions" | sed -n 's/()$//p'); do
    count=$((count + 1))
    if ! output=$("$program" "$function" 2>&1); then
        printf '%s\n' "$output"
        echo "FAIL alone: $function"
        failed=$((failed + 1))
    fi
done
[ "$count" -gt 0 ] || { echo "FAIL: $program lists no test functions"; exit 1; }
echo "$count functions run alone, $failed failed"
[ "$whole" -eq 0 ] && [ "$failed" -eq 0 ]
