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
    set(tagpad_list \"${CMAKE_BINARY_DIR}/install_folders.txt\")
    # No return() here: it would end the whole install script.
    set(tagpad_made)
    if(EXISTS \"\${tagpad_list}\")
        file(STRINGS \"\${tagpad_list}\" tagpad_made)
    endif()
    set(tagpad_folders ${install_folders})
    if(NOT \"\$ENV{DESTDIR}\" STREQUAL \"\")
        set(tagpad_folders)
    endif()
    foreach(tagpad_folder \${tagpad_folders})
        while(NOT tagpad_folder STREQUAL \"\" AND NOT tagpad_folder STREQUAL \".\")
            if(IS_ABSOLUTE \"\${tagpad_folder}\")
                set(tagpad_path \"\${tagpad_folder}\")
            else()
                set(tagpad_path \"\${CMAKE_INSTALL_PREFIX}/\${tagpad_folder}\")
            endif()
            if(NOT EXISTS \"\${tagpad_path}\")
                list(APPEND tagpad_made \"\${tagpad_path}\")
            endif()
            get_filename_component(tagpad_folder \"\${tagpad_folder}\" DIRECTORY)
        endwhile()
    endforeach()
    if(tagpad_made)
        list(REMOVE_DUPLICATES tagpad_made)
        list(JOIN tagpad_made \"\\n\" tagpad_text)
        file(WRITE \"\${tagpad_list}\" \"\${tagpad_text}\\n\")
    endif()
")
