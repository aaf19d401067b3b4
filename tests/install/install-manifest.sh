# Sourced by the install tests. An install writes the build's lists of installed files and of
# the folders it made, the ones a user's uninstall reads, and keeps in them what the lists
# held: the lists of a real install are moved aside, so that the test's install and uninstall
# never see them, and put back afterwards.
# new_install_work BUILD_DIR makes the test's folder ($work) with the prefix's name in it
# ($prefix, one with a space) and keeps the build's lists aside; install_build CMAKE BUILD_DIR
# installs into the prefix, or shows the install's log and exits. keep_manifest BUILD_DIR WORK
# (WORK unused) sets $manifest and $folders; restore_manifest goes in the exit trap.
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
    # Beside them in the build, so that a test killed before it puts them back loses nothing:
    # the next one does.
    saved_manifest="$manifest.kept-by-test"
    saved_folders="$folders.kept-by-test"
    if [ -f "$saved_manifest" ]; then mv "$saved_manifest" "$manifest"; fi
    if [ -f "$saved_folders" ]; then mv "$saved_folders" "$folders"; fi
    if [ -f "$manifest" ]; then mv "$manifest" "$saved_manifest"; fi
    if [ -f "$folders" ]; then mv "$folders" "$saved_folders"; fi
}
restore_manifest() {
    if [ -f "$saved_manifest" ]; then mv "$saved_manifest" "$manifest"
    else rm -f "$manifest"; fi
    if [ -f "$saved_folders" ]; then mv "$saved_folders" "$folders"
    else rm -f "$folders"; fi
}
