# First of the install's steps: the record that tools/uninstall reads, kept as the install goes,
# so that an install that stops midway can be taken away as well as a finished one.
# - install_manifest.txt, CMake's list of installed files, written anew after every file the
#   install puts in place (CMake itself writes it only once all is done), the files of the
#   earlier installs from this build kept in it until an uninstall;
# - install_folders.txt, each folder the install will make that isn't there yet (found in the
#   build's install scripts, whatever they install), so that the uninstall takes away those
#   folders and only them.
# A staged install (DESTDIR, as CPack's) keeps no record.
install(CODE "
    set(TAGPAD_INSTALL_BUILD_DIR \"${CMAKE_BINARY_DIR}\")
    include(\"${CMAKE_CURRENT_LIST_DIR}/install-record.cmake\")
")

# tagpad_installable_targets(DIR OUT): the targets built by default (not EXCLUDE_FROM_ALL) in
# DIR and the folders added below it so far, interface libraries left out, into OUT.
function(tagpad_installable_targets dir out)
    set(found)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
        if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT excluded)
            list(APPEND found ${target})
        endif()
    endforeach()
    get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(folder IN LISTS folders)
        tagpad_installable_targets(${folder} below)
        list(APPEND found ${below})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()
