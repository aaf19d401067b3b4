#!/bin/sh
# Runs a command with a home of its own, made in the temporary folder and removed afterwards:
# what the test and the programs it starts keep in a home (window managers' logs, Qt's caches,
# the file dialogs' history) never reaches the user's, however the tests are run.
# Usage: with-own-home.sh COMMAND...
set -u
home=$(mktemp -d) || exit 1
# The user's npm settings (a registry mirror, say) still apply to the validator's install.
if [ -z "${NPM_CONFIG_USERCONFIG:-}" ] && [ -f "${HOME:-}/.npmrc" ]; then
    NPM_CONFIG_USERCONFIG=$HOME/.npmrc
    export NPM_CONFIG_USERCONFIG
fi
HOME=$home
export HOME
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
"$@"
status=$?
rm -rf "$home"
exit "$status"
