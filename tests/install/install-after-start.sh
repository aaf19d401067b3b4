#!/bin/sh
# The README's commands in their order, on a fresh copy of the source: tools/start builds and
# starts the program, then `cmake --install build --prefix PREFIX` installs it all (both
# libraries too) and `tools/uninstall build` takes every file and folder away again. Then an
# install that stops midway (a built library gone) is taken away as completely. The prefix is
# in the test's folder. Run under an X server (xvfb-run). Usage: install-after-start.sh SOURCE_DIR
set -u
source_dir=$1
work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi
    rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/../support/failures.sh"

mkdir "$work/src" "$work/bin"
tar -C "$source_dir" --anchored --exclude='./build*' --exclude=./out -cf - . | tar -C "$work/src" -xf - ||
    { echo "FAIL: copying the source" >&2; exit 1; }
# The build takes four cores at most, whatever the machine has.
printf '#!/bin/sh\necho 4\n' >"$work/bin/nproc"
chmod +x "$work/bin/nproc"
build=$work/src/build
prefix="$work/a prefix"

PATH="$work/bin:$PATH" "$work/src/tools/start" >"$work/start.log" 2>&1 &
pid=$!
# It builds, then becomes the program.
for _ in $(seq 1800); do
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$build/app/tagpad" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
done
if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" != "$build/app/tagpad" ]; then
    cat "$work/start.log" >&2
    echo "FAIL: tools/start did not start the program" >&2
    exit 1
fi
kill "$pid"
wait "$pid" 2>/dev/null
pid=

# What is left in the prefix, folders included, once the uninstall has run.
check_uninstall() {
    "$source_dir/tools/uninstall" "$build" >"$work/uninstall.log" 2>&1 ||
        fail "$1: tools/uninstall: $(cat "$work/uninstall.log")"
    if [ -e "$prefix" ]; then
        fail "$1: left after tools/uninstall: $(find "$prefix" | wc -l) files and folders, such as
$(find "$prefix" | sort | tail -n 5)"
        rm -rf "$prefix"
    fi
}

if cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    for file in bin/tagpad share/tagpad/html/Теги.txt share/tagpad/css/Теги.txt \
        share/applications/tagpad.desktop; do
        [ -f "$prefix/$file" ] || fail "the install after tools/start has no $file"
    done
else
    cat "$work/install.log" >&2
    fail "the install after tools/start failed"
fi
check_uninstall "the finished install"

# An install that stops midway: the CSS library comes after the program.
mv "$build/library-css" "$work/library-css"
if cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    fail "the install without its CSS library did not fail"
fi
[ -f "$prefix/bin/tagpad" ] || fail "the failed install had not yet put the program in place"
check_uninstall "the install that stopped midway"
mv "$work/library-css" "$build/library-css"

[ "$failures" -eq 0 ] || exit 1
echo "tools/start, the install and the uninstall (of a finished install and a failed one) agree"
