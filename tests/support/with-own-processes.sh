#!/bin/sh
# Runs a command as the first process of a process namespace of its own: there it sees none of
# the user's processes and can signal none (a screen reader started with --replace kills only
# what is inside), and once it ends, or this process is killed, the kernel ends whatever it
# left running there. Root needs nothing more; an ordinary user gets the namespace inside a
# user namespace of their own, where they keep their own user id.
# Usage: with-own-processes.sh COMMAND...
set -eu
if [ "$(id -u)" -eq 0 ]; then
    exec unshare --pid --fork --mount-proc --kill-child -- "$@"
fi
exec unshare --map-current-user --pid --fork --mount-proc --kill-child -- "$@"
