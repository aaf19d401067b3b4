#!/bin/sh
# Installs the HTML validator the library tests run, at the pinned version, into a folder of the
# build, unless it is there already. No lock file and no package file are written.
# Usage: install-validator.sh PREFIX VERSION
set -eu
prefix=$1
version=$2
installed=$prefix/node_modules/html-validate/package.json
if [ -f "$installed" ] && grep -q "\"version\": \"$version\"" "$installed"; then
    exit 0
fi
mkdir -p "$prefix"
npm install --prefix "$prefix" --no-package-lock --no-save --no-audit --no-fund \
    "html-validate@$version"
