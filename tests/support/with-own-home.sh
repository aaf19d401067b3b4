#!/bin/sh
# Runs a command with a home of its own, made in the temporary folder and removed afterwards:
# what the test and the programs it starts keep in a home (window managers' logs, Qt's caches,
# the file dialogs' history) never reaches the user's, however the tests are run.
# Usage: with-own-home.sh COMMAND...
set -u
home=$(mktemp -d) || exit 1
HOME=$home
export HOME
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
"$@"
status=$?
rm -rf "$home"
exit "$status"
