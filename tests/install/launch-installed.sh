#!/bin/sh
# Installs a build into a new prefix, one with a space in its name, and starts the installed
# menu entry the way a desktop does (gio launch), with the prefix's bin folder not on the PATH
# and the prefix's share folder among the desktop's data folders. The program's window must
# appear, the program running from the prefix in the installed tag library, with an icon.
# Needs an X server (DISPLAY). Usage: launch-installed.sh CMAKE BUILD_DIR BINDIR DATADIR
set -eu

cmake=$1
build_dir=$2
bindir=$3
datadir=$4

. "$(dirname "$0")/install-manifest.sh"
new_install_work "$build_dir"
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    restore_manifest
    rm -rf "$work"
}
trap cleanup EXIT

install_build "$cmake" "$build_dir"

PATH=/usr/bin:/bin
XDG_DATA_DIRS="$prefix/$datadir:/usr/local/share:/usr/share"
export PATH XDG_DATA_DIRS
command -v tagpad >/dev/null && { echo "FAIL: a tagpad on the PATH: $(command -v tagpad)" >&2; exit 1; }

gio launch "$prefix/$datadir/applications/tagpad.desktop" ||
    { echo "FAIL: gio launch refuses the installed entry" >&2; exit 1; }
window=$(timeout 60 xdotool search --sync --onlyvisible --classname '^tagpad$' | head -n 1)
[ -n "$window" ] || { echo "FAIL: no window of the program within a minute" >&2; exit 1; }
pid=$(xdotool getwindowpid "$window")

. "$(dirname "$0")/../support/failures.sh"
[ "$(readlink "/proc/$pid/exe")" = "$prefix/$bindir/tagpad" ] ||
    fail "the window is not the installed program's: $(readlink "/proc/$pid/exe")"
[ "$(readlink "/proc/$pid/cwd")" = "$prefix/$datadir/tagpad/html" ] ||
    fail "the program started in $(readlink "/proc/$pid/cwd"), not in the HTML tag library"
xprop -id "$window" WM_NAME | grep -qF 'Приложение к программе Ворсетка' ||
    fail "the window is not the main window: $(xprop -id "$window" WM_NAME)"
# The icon follows the window's first frame.
has_icon() { xprop -id "$window" _NET_WM_ICON | grep -q 'Icon ('; }
for _ in $(seq 50); do has_icon && break; sleep 0.1; done
has_icon || fail "the window has no icon"

[ "$failures" -eq 0 ] || exit 1
echo "Started from the menu entry in $prefix"
