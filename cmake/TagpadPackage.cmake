# The Debian package that tools/package builds: the install under /usr, its shared-library
# dependencies computed by dpkg-shlibdeps from the program and the browser module, plus what
# they load by name at run time: the browser engine's helper program and resources, Qt's
# Wayland platform, Qt's translations and a font.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tagpad)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tagpad developers <tagpad@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for writing HTML pages by hand")
# The long description; CPack puts the summary above it.
set(CPACK_PACKAGE_DESCRIPTION "Tagpad holds one HTML document in a plain-text editor, a list of HTML tags
from a tag library with each tag's description, a button that appends the
selected tag's template to the document, and a preview of the saved page in
an embedded web browser. HTML and CSS tag libraries come with it.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6webenginecore6-bin, libqt6webengine6-data, qt6-wayland, qt6-translations-l10n, fonts-dejavu-core")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian wants a package's documentation folder to hold its copyright and a compressed
# changelog.
set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/data/changelog > ${changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/data/changelog VERBATIM)
add_custom_target(tagpad_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
include(CPack)
