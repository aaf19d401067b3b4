#!/bin/sh
# Installs a build with `cmake --install` into a new prefix, one with a space in its name, and
# checks the files: the executable, the browser engine's module and the preview program where
# the program looks for them, the HTML and the CSS tag libraries, the desktop entry that starts
# the program by its full path in the HTML library and whose two actions start it in either
# library, the icons, the AppStream metadata and its screenshot, the manual page. The desktop
# tools validate the entry and the metadata where they are installed. Then the README's
# uninstall command takes every installed file and folder away again.
# Usage: check-install.sh CMAKE BUILD_DIR BUILT_LIBRARY_DIR BUILT_CSS_LIBRARY_DIR BINDIR DATADIR
#                         ENGINE_MODULE ENGINE_FROM_PROGRAM README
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
readme=$9

. "$(dirname "$0")/install-manifest.sh"
new_install_work "$build_dir"
trap 'restore_manifest; rm -rf "$work"' EXIT
mkdir -p "$prefix/$datadir/applications"

. "$(dirname "$0")/../support/failures.sh"

install_build "$cmake" "$build_dir"

[ -f "$prefix/$bindir/tagpad" ] && [ -x "$prefix/$bindir/tagpad" ] ||
    fail "no executable $bindir/tagpad"

module="$prefix/$engine_module"
[ -f "$module" ] && [ "$(head -c 4 "$module")" = "$(printf '\177ELF')" ] ||
    fail "no browser engine module $engine_module"
# The very file the installed program finds from its own folder.
found="$prefix/$bindir/$engine_from_program/$(basename "$engine_module")"
[ "$found" -ef "$module" ] || fail "the program would look for its module at $found"
# The preview program, which runs the engine, beside the module, where the program looks for it.
[ -x "$(dirname "$module")/tagpad-preview" ] ||
    fail "no preview program beside the browser engine module"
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
    # The prefix has a space: the program's path is quoted as the entry's Exec= key wants.
    for line in "[Desktop Entry]" "Type=Application" "Name=Tagpad" "Exec=\"$prefix/$bindir/tagpad\"" \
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
for size in 48 128 256; do
    bitmap="$prefix/$datadir/icons/hicolor/${size}x$size/apps/tagpad.png"
    [ "$(head -c 8 "$bitmap" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
        fail "no PNG icon at $bitmap"
done

metainfo="$prefix/$datadir/metainfo/io.github.tagpad.Tagpad.metainfo.xml"
if [ -f "$metainfo" ]; then
    for text in "<id>io.github.tagpad.Tagpad</id>" \
        "<project_license>GPL-3.0-or-later</project_license>" \
        '<launchable type="desktop-id">tagpad.desktop</launchable>' '<release version='; do
        grep -qF "$text" "$metainfo" || fail "$metainfo lacks $text"
    done
    # Not a warning, not a note, nothing overridden.
    if command -v appstreamcli >/dev/null; then
        appstreamcli validate --no-net --explain "$metainfo" >"$work/validate.log" 2>&1 ||
            fail "appstreamcli refuses $metainfo"
        grep -E '^[EWI]: ' "$work/validate.log" >&2 && fail "appstreamcli finds fault with $metainfo"
    fi
    # The screenshot it shows is the one installed beside the documentation.
    shot=$(find "$prefix" -path '*/doc/tagpad/screenshots/main-window.png')
    [ -n "$shot" ] && [ "$(head -c 8 "$shot" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
        fail "no screenshot installed"
    grep -qF "/screenshots/$(basename "${shot:-none}")</image>" "$metainfo" ||
        fail "$metainfo shows another screenshot"
else
    fail "no AppStream metadata $datadir/metainfo/io.github.tagpad.Tagpad.metainfo.xml"
fi

# The manual page, which man formats without a warning.
manual=$(find "$prefix" -path '*/man/man1/tagpad.1.gz')
if [ -z "$manual" ]; then
    fail "no manual page man1/tagpad.1.gz"
elif command -v man >/dev/null; then
    LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" \
        2>"$work/man.log" >/dev/null || fail "man can't format $manual"
    [ -s "$work/man.log" ] && fail "man warns of $manual: $(cat "$work/man.log")"
    LC_ALL=C.UTF-8 man -l "$manual" 2>/dev/null | grep -q "editor for writing HTML pages by hand" ||
        fail "the manual page doesn't say what tagpad is"
fi

# The README's uninstall command takes every installed file away, and every folder the install
# made, but not a folder that was there before (the menu entries' one, made before installing).
grep -qF "tools/uninstall" "$readme" || fail "no uninstall command in $readme"
"$(dirname "$readme")/tools/uninstall" "$build_dir" || fail "tools/uninstall failed"
left=$(find "$prefix" -mindepth 1 ! -path "$prefix/$datadir" ! -path "$prefix/$datadir/applications")
[ -z "$left" ] || fail "left after uninstalling: $left"
[ -d "$prefix/$datadir/applications" ] || fail "the uninstall removed a folder it didn't make"
[ "$failures" -eq 0 ] || exit 1
echo "Installed and checked in $prefix"
