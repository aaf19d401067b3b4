# Sourced by the install tests. An install writes the build's lists of installed files and of
# the folders it made, the ones a user's uninstall reads: the lists of a real install are kept
# aside and put back afterwards.
# new_install_work BUILD_DIR makes the test's folder ($work) with the prefix's name in it
# ($prefix, one with a space) and keeps the build's lists aside; install_build CMAKE BUILD_DIR
# installs into the prefix, or shows the install's log and exits. keep_manifest BUILD_DIR WORK
# sets $manifest and $folders; restore_manifest goes in the exit trap.
new_install_work() {
    work=$(mktemp -d)
    keep_manifest "$1" "$work"
    prefix="$work/a prefix"
}
install_build() {
    "$1" --install "$2" --prefix "$prefix" >"$work/install.log" 2>&1 ||
        { cat "$work/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }
}
keep_manifest() {
    manifest="$1/install_manifest.txt"
    folders="$1/install_folders.txt"
    saved_manifest="$2/manifest.saved"
    saved_folders="$2/folders.saved"
    if [ -f "$manifest" ]; then cp -p "$manifest" "$saved_manifest"; fi
    if [ -f "$folders" ]; then cp -p "$folders" "$saved_folders"; fi
}
restore_manifest() {
    if [ -f "$saved_manifest" ]; then cp -p "$saved_manifest" "$manifest"
    else rm -f "$manifest"; fi
    if [ -f "$saved_folders" ]; then cp -p "$saved_folders" "$folders"
    else rm -f "$folders"; fi
}
