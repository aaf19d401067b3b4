#!/bin/sh
# Installs a build with `cmake --install` into a new prefix, one with a space in its name, and
# checks the files: the executable, the browser engine's module where the program looks for it,
# the HTML and the CSS tag libraries, the desktop entry that starts the program in the HTML
# library and whose two actions start it in either library, the icon and the AppStream
# metadata. The desktop tools validate the entry and the metadata where they are installed.
# Usage: check-install.sh CMAKE BUILD_DIR BUILT_LIBRARY_DIR BUILT_CSS_LIBRARY_DIR BINDIR DATADIR
#                         ENGINE_MODULE ENGINE_FROM_PROGRAM
# ENGINE_MODULE is the module's path in the prefix, ENGINE_FROM_PROGRAM the folder the program
# looks in, from its own.
set -eu

cmake=$1
build_dir=$2
built_library=$3
built_css_library=$4
bindir=$5
datadir=$6
engine_module=$7
engine_from_program=$8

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

# The libraries, file for file as the build made them (the build's own test checks their
# content), side by side.
library="$prefix/$datadir/tagpad/html"
css_library="$prefix/$datadir/tagpad/css"
for pair in "$built_library:$library" "$built_css_library:$css_library"; do
    built=${pair%%:*}
    installed=${pair#*:}
    [ -f "$installed/Теги.txt" ] && [ -f "$installed/Тег.txt" ] && [ -d "$installed/Data" ] ||
        fail "no tag library in $installed"
    diff -r "$built" "$installed" >&2 || fail "the library in $installed differs from the built one"
done

# The value of KEY in the group GROUP of the entry.
entry_value() {
    sed -n "/^\[$1\]\$/,/^\[/s/^$2=//p" "$entry"
}

# A desktop action's Exec= line, split into arguments as a desktop does (the value's string
# escapes, the quoting, which follows the shell's double quotes, and %% for %), must start the
# program in the library's folder; run with pwd in the program's place, it prints that folder.
check_action() {
    action=$1
    name=$2
    folder=$3
    [ "$(entry_value "Desktop Action $action" Name)" = "$name" ] ||
        fail "the action $action is not named $name"
    exec_line=$(entry_value "Desktop Action $action" Exec | sed 's/\\\\/\\/g; s/%%/%/g')
    eval "set -- $exec_line"
    if [ $# -ne 4 ] || [ "$1" != env ] || [ "$2" != -C ]; then
        fail "the action $action runs $exec_line"
        return
    fi
    [ "$3" -ef "$folder" ] || fail "the action $action starts in $3, not $folder"
    [ "$4" -ef "$prefix/$bindir/tagpad" ] || fail "the action $action runs $4"
    started_in=$("$1" "$2" "$3" pwd) || fail "the action $action can't start in $3"
    [ "$started_in" -ef "$folder" ] || fail "the action $action started in $started_in"
}

# The desktop entry: the program, its icon, the installed HTML library as its working folder,
# and one action for each library.
entry="$prefix/$datadir/applications/tagpad.desktop"
if [ -f "$entry" ]; then
    for line in "[Desktop Entry]" "Type=Application" "Name=Tagpad" "Exec=tagpad" \
        "Path=$library" "Icon=tagpad" "Terminal=false" \
        "Categories=Development;TextEditor;WebDevelopment;" "Actions=html;css;"; do
        grep -qxF "$line" "$entry" || fail "$entry lacks the line $line"
    done
    check_action html "Tagpad: HTML" "$library"
    check_action css "Tagpad: CSS" "$css_library"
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
