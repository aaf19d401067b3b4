#!/bin/sh
# Installs a build with `cmake --install` into a new prefix, one with a space in its name, and
# checks the files: the executable, the browser engine's module where the program looks for it,
# the tag library, the desktop entry that starts the program
# in the library, the icon and the AppStream metadata. The desktop tools validate the entry and
# the metadata where they are installed.
# Usage: check-install.sh CMAKE BUILD_DIR BUILT_LIBRARY_DIR BINDIR DATADIR ENGINE_MODULE
#                         ENGINE_FROM_PROGRAM
# ENGINE_MODULE is the module's path in the prefix, ENGINE_FROM_PROGRAM the folder the program
# looks in, from its own.
set -eu

cmake=$1
build_dir=$2
built_library=$3
bindir=$4
datadir=$5
engine_module=$6
engine_from_program=$7

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/a prefix"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

"$cmake" --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }

[ -f "$prefix/$bindir/tagpad" ] && [ -x "$prefix/$bindir/tagpad" ] ||
    fail "no executable $bindir/tagpad"

module="$prefix/$engine_module"
[ -f "$module" ] && [ "$(head -c 4 "$module")" = "$(printf '\177ELF')" ] ||
    fail "no browser engine module $engine_module"
# The very file the installed program finds from its own folder.
found="$prefix/$bindir/$engine_from_program/$(basename "$engine_module")"
[ "$found" -ef "$module" ] || fail "the program would look for its module at $found"
# The engine loads with the module, not with the program.
if command -v readelf >/dev/null; then
    readelf -d "$prefix/$bindir/tagpad" | grep -q 'NEEDED.*libQt6WebEngine' &&
        fail "the executable links the browser engine"
    readelf -d "$module" | grep -q 'NEEDED.*libQt6WebEngine' ||
        fail "the module does not link the browser engine"
fi

# The library, file for file as the build made it (the build's own test checks its content).
library="$prefix/$datadir/tagpad"
[ -f "$library/Теги.txt" ] && [ -f "$library/Тег.txt" ] && [ -d "$library/Data" ] ||
    fail "no tag library in $datadir/tagpad"
diff -r "$built_library" "$library" >&2 || fail "the installed library differs from the built one"

# The desktop entry: the program, its icon, and the installed library as its working folder.
entry="$prefix/$datadir/applications/tagpad.desktop"
if [ -f "$entry" ]; then
    for line in "[Desktop Entry]" "Type=Application" "Name=Tagpad" "Exec=tagpad" \
        "Path=$library" "Icon=tagpad" "Terminal=false" \
        "Categories=Development;TextEditor;WebDevelopment;"; do
        grep -qxF "$line" "$entry" || fail "$entry lacks the line $line"
    done
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$entry" >&2 || fail "desktop-file-validate refuses $entry"
    fi
else
    fail "no desktop entry $datadir/applications/tagpad.desktop"
fi

icon="$prefix/$datadir/icons/hicolor/scalable/apps/tagpad.svg"
[ -f "$icon" ] && grep -q "<svg " "$icon" || fail "no SVG icon at $icon"

metainfo="$prefix/$datadir/metainfo/tagpad.metainfo.xml"
if [ -f "$metainfo" ]; then
    for text in "<id>tagpad</id>" "<project_license>GPL-3.0-or-later</project_license>" \
        '<launchable type="desktop-id">tagpad.desktop</launchable>'; do
        grep -qF "$text" "$metainfo" || fail "$metainfo lacks $text"
    done
    # The id is the program's plain name, as the desktop entry's and the executable's are.
    if command -v appstreamcli >/dev/null; then
        appstreamcli validate --no-net --override=cid-desktopapp-is-not-rdns=info "$metainfo" >&2 ||
            fail "appstreamcli refuses $metainfo"
    fi
else
    fail "no AppStream metadata $datadir/metainfo/tagpad.metainfo.xml"
fi

[ "$failures" -eq 0 ] || exit 1
echo "Installed and checked in $prefix"
