#!/usr/bin/env bash
# Runs a test command as the system's unprivileged user (nobody, nogroup), as on a user's
# desktop, where the browser engine keeps its sandbox (it refuses root with it). Only root can
# do this: for anyone else it ends at once with 77, which the tests that use it count as
# skipped, since that user's own run of the tests is the unprivileged one.
# The command gets a home, a temporary folder and a runtime folder of its own, owned by nobody
# and removed afterwards. It runs in a mount namespace of its own, where any folder on the way
# to the source or build folder that nobody can't enter (a clone under /root, or in a folder
# made by mktemp -d) is covered by an empty one leading to the same paths, so that the tests
# find their files where they were built; nothing changes outside the namespace.
# Usage: as-unprivileged.sh SOURCE_DIR BUILD_DIR COMMAND...
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
    echo "Not run as root: the tests already run unprivileged." >&2
    exit 77
fi
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
shift 2

own=$(mktemp -d)
trap 'rm -rf "$own"' EXIT
chmod 711 "$own"
mkdir -m 700 "$own/home" "$own/tmp" "$own/runtime"
chown nobody:nogroup "$own/home" "$own/tmp" "$own/runtime"

as_user() { setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; }

# The folders nobody must reach, and the first folder on the way to each that nobody can't
# enter, if any (the way being walked from the root down, two such folders are the same or
# apart).
reached=("$source_dir" "$build_dir" "$own")
covered=()
for path in "${reached[@]}"; do
    prefix=
    IFS=/ read -ra parts <<<"${path#/}"
    for part in "${parts[@]}"; do
        prefix=$prefix/$part
        if ! as_user test -x "$prefix"; then
            [[ " ${covered[*]} " == *" $prefix "* ]] || covered+=("$prefix")
            break
        fi
    done
done

# In the namespace: each reached folder held open, each blocking folder covered by an empty
# one that anyone may enter, the way to each reached folder made again in it, and the folder
# itself put back from its open descriptor (its old path being covered by then). Then the
# command, as nobody.
# Arguments: the three reached folders, the number of covered ones, those, the command.
inside='
set -euo pipefail
reached=("$1" "$2" "$3")
covered=("${@:5:$4}")
shift $((4 + $4))
exec 3<"${reached[0]}" 4<"${reached[1]}" 5<"${reached[2]}"
for folder in "${covered[@]}"; do
    mount -t tmpfs -o mode=755 tagpad-way "$folder"
done
for i in 0 1 2; do
    mkdir -p -m 755 "${reached[i]}"
    mount --no-canonicalize --bind "/proc/self/fd/$((i + 3))" "${reached[i]}"
done
exec 3<&- 4<&- 5<&-
cd "$PWD"
exec setpriv --reuid=nobody --regid=nogroup --clear-groups -- env HOME="$OWN/home" \
    TMPDIR="$OWN/tmp" XDG_RUNTIME_DIR="$OWN/runtime" USER=nobody LOGNAME=nobody "$@"
'
status=0
OWN=$own unshare --mount --propagation private -- bash -c "$inside" as-unprivileged \
    "${reached[@]}" "${#covered[@]}" "${covered[@]}" "$@" || status=$?
exit "$status"
