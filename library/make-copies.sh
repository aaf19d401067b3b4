#!/bin/sh
# Makes the built copies of the tag library: the UTF-8 files as they are, for a UTF-8 (or C)
# locale, and the same files converted to Windows-1251, their names included, for a CP1251
# locale. A character that Windows-1251 lacks stops the build with the file and line. In the
# Windows-1251 copy every declaration of the page's encoding (charset="utf-8", charset=utf-8 in
# a content attribute, @charset "utf-8") names windows-1251, the encoding the editor then saves.
# Each copy is made in a new folder that replaces the old one only once complete, so that a
# file removed from the library does not linger and a failed run leaves the old copy whole.
# Usage: make-copies.sh SOURCE_DIR UTF8_DIR CP1251_DIR
set -eu

# The copies' folders made absolute, as the script works from the source folder.
absolute() { case $1 in /*) printf '%s' "$1" ;; *) printf '%s/%s' "$PWD" "$1" ;; esac; }
source_dir=$1
utf8_dir=$(absolute "$2")
cp1251_dir=$(absolute "$3")

rm -rf "$utf8_dir.new" "$cp1251_dir.new"
mkdir -p "$utf8_dir.new/Data" "$cp1251_dir.new/Data"

errors=$(mktemp)
trap 'rm -f "$errors"; rm -rf "$utf8_dir.new" "$cp1251_dir.new"' EXIT

cd "$source_dir"
for file in Теги.txt Тег.txt Data/*.txt; do
    [ -f "$file" ] || { echo "$source_dir/$file: missing from the tag library" >&2; exit 1; }
    cp "$file" "$utf8_dir.new/$file"

    if ! name=$(printf '%s' "$file" | iconv -f UTF-8 -t CP1251 2>"$errors"); then
        echo "$source_dir/$file: the file name has no Windows-1251 form" >&2
        exit 1
    fi
    if ! iconv -f UTF-8 -t CP1251 "$file" >"$cp1251_dir.new/$name" 2>"$errors"; then
        # iconv names the byte offset; the line is what one looks for in an editor.
        offset=$(sed -n 's/.*position \([0-9][0-9]*\).*/\1/p' "$errors")
        line=$(( $(head -c "${offset:-0}" "$file" | wc -l) + 1 ))
        echo "$source_dir/$file:$line: a character with no Windows-1251 form" \
            "(or not UTF-8): $(cat "$errors")" >&2
        exit 1
    fi
    LC_ALL=C sed -i \
        's/\(charset[[:space:]]*=\{0,1\}[[:space:]]*["'"'"']\{0,1\}\)utf-8/\1windows-1251/gI' \
        "$cp1251_dir.new/$name"
done

rm -rf "$utf8_dir" "$cp1251_dir"
mv "$utf8_dir.new" "$utf8_dir"
mv "$cp1251_dir.new" "$cp1251_dir"
