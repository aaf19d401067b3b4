# The folders an install makes, so that tools/uninstall takes them away again, and only them:
# before anything is installed, each of the install's folders (and the folders above it, up
# to the prefix) that doesn't exist yet is added to the build's list install_folders.txt,
# beside CMake's install_manifest.txt. A staged install (DESTDIR, as CPack's) keeps no list.
set(install_folders
    ${CMAKE_INSTALL_BINDIR}
    ${CMAKE_INSTALL_LIBDIR}/tagpad
    ${CMAKE_INSTALL_DATADIR}/tagpad/html/Data
    ${CMAKE_INSTALL_DATADIR}/tagpad/css/Data
    ${CMAKE_INSTALL_DATADIR}/applications
    ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps
    ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps
    ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
    ${CMAKE_INSTALL_DATADIR}/metainfo
    ${CMAKE_INSTALL_DOCDIR}/screenshots)
install(CODE "
    set(list \"${CMAKE_BINARY_DIR}/install_folders.txt\")
    if(NOT \"\$ENV{DESTDIR}\" STREQUAL \"\")
        return()
    endif()
    set(made)
    if(EXISTS \"\${list}\")
        file(STRINGS \"\${list}\" made)
    endif()
    foreach(folder ${install_folders})
        while(NOT folder STREQUAL \"\" AND NOT folder STREQUAL \".\")
            if(IS_ABSOLUTE \"\${folder}\")
                set(path \"\${folder}\")
            else()
                set(path \"\${CMAKE_INSTALL_PREFIX}/\${folder}\")
            endif()
            if(NOT EXISTS \"\${path}\")
                list(APPEND made \"\${path}\")
            endif()
            get_filename_component(folder \"\${folder}\" DIRECTORY)
        endwhile()
    endforeach()
    list(REMOVE_DUPLICATES made)
    list(JOIN made \"\\n\" text)
    file(WRITE \"\${list}\" \"\${text}\\n\")
")
