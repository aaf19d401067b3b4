#!/bin/sh
# Installs a build with `cmake --install` into a new prefix, one with a space in its name, and
# checks the files: the executable, the browser engine's module where the program looks for it,
# the tag library, the desktop entry that starts the program by its full path in the library,
# the icons, the AppStream metadata and its screenshot. The desktop tools validate the entry and
# the metadata where they are installed. Then the README's uninstall command takes every
# installed file away again.
# Usage: check-install.sh CMAKE BUILD_DIR BUILT_LIBRARY_DIR BINDIR DATADIR EXPECT_EXECUTABLE
#                         ENGINE_MODULE ENGINE_FROM_PROGRAM README
# ENGINE_MODULE is the module's path in the prefix, ENGINE_FROM_PROGRAM the folder the program
# looks in, from its own; both "none" in a build without the browser.
set -eu

cmake=$1
build_dir=$2
built_library=$3
bindir=$4
datadir=$5
expect_executable=$6
engine_module=$7
engine_from_program=$8
readme=$9

work=$(mktemp -d)
# The install writes the build's list of installed files, the one a user's uninstall reads:
# the list of a real install is put back afterwards.
manifest="$build_dir/install_manifest.txt"
[ -f "$manifest" ] && cp -p "$manifest" "$work/manifest.saved"
trap 'if [ -f "$work/manifest.saved" ]; then cp -p "$work/manifest.saved" "$manifest"
      else rm -f "$manifest"; fi; rm -rf "$work"' EXIT
prefix="$work/a prefix"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

"$cmake" --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }

if [ "$expect_executable" = yes ]; then
    [ -f "$prefix/$bindir/tagpad" ] && [ -x "$prefix/$bindir/tagpad" ] ||
        fail "no executable $bindir/tagpad"
fi

if [ "$engine_module" != none ]; then
    module="$prefix/$engine_module"
    [ -f "$module" ] && [ "$(head -c 4 "$module")" = "$(printf '\177ELF')" ] ||
        fail "no browser engine module $engine_module"
    # The very file the installed program finds from its own folder.
    found="$prefix/$bindir/$engine_from_program/$(basename "$engine_module")"
    [ "$found" -ef "$module" ] || fail "the program would look for its module at $found"
    # The engine loads with the module, not with the program.
    if [ "$expect_executable" = yes ] && command -v readelf >/dev/null; then
        readelf -d "$prefix/$bindir/tagpad" | grep -q 'NEEDED.*libQt6WebEngine' &&
            fail "the executable links the browser engine"
        readelf -d "$module" | grep -q 'NEEDED.*libQt6WebEngine' ||
            fail "the module does not link the browser engine"
    fi
fi

# The library, file for file as the build made it (the build's own test checks its content).
library="$prefix/$datadir/tagpad"
[ -f "$library/Теги.txt" ] && [ -f "$library/Тег.txt" ] && [ -d "$library/Data" ] ||
    fail "no tag library in $datadir/tagpad"
diff -r "$built_library" "$library" >&2 || fail "the installed library differs from the built one"

# The desktop entry: the program, its icon, and the installed library as its working folder.
entry="$prefix/$datadir/applications/tagpad.desktop"
if [ -f "$entry" ]; then
    # The prefix has a space: the program's path is quoted as the entry's Exec= key wants.
    for line in "[Desktop Entry]" "Type=Application" "Name=Tagpad" "Exec=\"$prefix/$bindir/tagpad\"" \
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

# The README's uninstall command, as written there, leaves no installed file behind.
uninstall=$(sed -n 's/^    \(xargs .*install_manifest\.txt\)$/\1/p' "$readme")
[ -n "$uninstall" ] || fail "no uninstall command in $readme"
sh -c "$(echo "$uninstall" | sed "s|build/install_manifest.txt|\"$manifest\"|")" ||
    fail "the uninstall command failed"
left=$(find "$prefix" -type f -o -type l)
[ -z "$left" ] || fail "left after uninstalling: $left"

[ "$failures" -eq 0 ] || exit 1
echo "Installed and checked in $prefix"
