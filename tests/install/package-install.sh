#!/bin/sh
# Builds the Debian package with tools/package, installs it as a Debian user does
# (apt install ./tagpad_*.deb), checks that its dependencies hold everything the program and
# its browser module load and what they start by name, that lintian finds no error and warns
# of nothing (a manual page among what it asks for), and that its menu entry starts the
# program; then apt remove takes away every file and folder it brought. The machine is left as it was: the package is removed whatever happens, and the
# test refuses to run where a tagpad package is installed already. Needs root; skipped
# (exit 77) otherwise. Usage: package-install.sh SOURCE_DIR
set -u
source_dir=$1
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing a package needs root (CI runs as root)"
    exit 77
fi
if dpkg-query -W -f='${Status}' tagpad 2>/dev/null | grep -q "installed"; then
    echo "SKIP: a tagpad package is installed on this machine already; it is left alone"
    exit 77
fi

work=$(mktemp -d)
installed=
cleanup() {
    [ -n "$installed" ] && apt-get remove -y tagpad >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/../support/failures.sh"

"$source_dir/tools/package" "$work/out" >"$work/package.log" 2>&1 ||
    { cat "$work/package.log" >&2; echo "FAIL: tools/package" >&2; exit 1; }
deb=$(ls "$work"/out/tagpad_*.deb)
echo "Package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
# Lintian leaves its own scratch files behind: they go to this test's folder, which goes.
TMPDIR=$work lintian "$deb" >"$work/lintian.log" 2>&1
cat "$work/lintian.log"
grep -q '^[EW]: ' "$work/lintian.log" && fail "lintian finds errors or warnings"

dpkg-query -W -f='${Package}\n' | sort >"$work/before"
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$deb" \
    >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; echo "FAIL: apt install" >&2; exit 1; }
installed=1
dpkg -L tagpad >"$work/files"

# Every shared library the program and its module load comes from a package that the
# package depends on, directly or through another.
apt-cache depends --recurse --installed --no-recommends --no-suggests tagpad 2>/dev/null |
    sed -n 's/^ *\(Pre\)\?Depends: \(<\)\?\([^ >:]*\).*/\3/p' | sort -u >"$work/closure"
module=$(grep '/tagpad/.*\.so$' "$work/files" | head -n 1)
[ -n "$module" ] || fail "no browser module in the package"
for binary in /usr/bin/tagpad $module; do
    ldd "$binary" | grep -q "not found" && fail "$binary lacks a library: $(ldd "$binary" | grep 'not found')"
    for library in $(ldd "$binary" | sed -n 's/.*=> \(\/[^ ]*\).*/\1/p'); do
        owner=$(dpkg -S "$(readlink -f "$library")" 2>/dev/null | head -n 1 | cut -d: -f1)
        [ -z "$owner" ] && owner=$(dpkg -S "$library" 2>/dev/null | head -n 1 | cut -d: -f1)
        grep -qx "$owner" "$work/closure" || fail "$library ($owner) is not among the dependencies"
    done
done
# What is loaded or started by name: the engine's helper program and resources, Qt's X and
# Wayland platforms, the translations and a font.
for needed in /usr/lib/qt6/libexec/QtWebEngineProcess /usr/share/qt6/resources/qtwebengine_resources.pak \
    /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so \
    /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so \
    /usr/share/qt6/translations/qtbase_ru.qm /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf; do
    owner=$(dpkg -S "$needed" 2>/dev/null | head -n 1 | cut -d: -f1)
    grep -qx "$owner" "$work/closure" || fail "$needed (${owner:-no package}) is not among the dependencies"
done

# The menu entry starts the installed program, in the installed library.
entry=/usr/share/applications/tagpad.desktop
grep -qxF 'Exec="/usr/bin/tagpad"' "$entry" || fail "the menu entry runs $(grep '^Exec=' "$entry" | head -n 1)"
XDG_RUNTIME_DIR=$work HOME=$work xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
    gio launch /usr/share/applications/tagpad.desktop || exit 1
    window=$(timeout 60 xdotool search --sync --onlyvisible --classname "^tagpad$" | head -n 1)
    [ -n "$window" ] || exit 1
    pid=$(xdotool getwindowpid "$window")
    [ "$(readlink /proc/$pid/exe)" = /usr/bin/tagpad ] && [ "$(readlink /proc/$pid/cwd)" = /usr/share/tagpad/html ]
    code=$?
    kill "$pid"
    exit $code' || fail "the menu entry does not start the program in its library"

DEBIAN_FRONTEND=noninteractive apt-get remove -y tagpad >"$work/remove.log" 2>&1 || fail "apt remove"
installed=
while read -r path; do
    [ "$path" = /. ] && continue
    if [ -e "$path" ] && ! dpkg -S "$path" >/dev/null 2>&1; then
        fail "left after apt remove: $path"
    fi
done <"$work/files"
dpkg-query -W -f='${Package}\n' | sort >"$work/after"
cmp -s "$work/before" "$work/after" || fail "the installed packages changed: $(diff "$work/before" "$work/after")"

[ "$failures" -eq 0 ] || exit 1
echo "Installed, started and removed $(basename "$deb")"
