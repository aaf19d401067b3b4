# Sourced by the install tests. An install writes the build's list of installed files, the one
# a user's uninstall reads: the list of a real install is kept aside and put back afterwards.
# keep_manifest BUILD_DIR WORK sets $manifest; restore_manifest goes in the exit trap.
keep_manifest() {
    manifest="$1/install_manifest.txt"
    saved_manifest="$2/manifest.saved"
    if [ -f "$manifest" ]; then cp -p "$manifest" "$saved_manifest"; fi
}
restore_manifest() {
    if [ -f "$saved_manifest" ]; then cp -p "$saved_manifest" "$manifest"
    else rm -f "$manifest"; fi
}
