# tagpad_tag_library(TARGET UTF8_DIR CP1251_DIR INSTALL_DIR)
# A bundled tag library, kept in the calling folder in UTF-8 (Теги.txt, Тег.txt, Data/*.txt)
# and built by library/make-copies.sh into UTF8_DIR and into Windows-1251, file names included,
# in CP1251_DIR; a character that Windows-1251 lacks stops the build. The UTF-8 copy is the one
# installed, under the data folder's INSTALL_DIR: a desktop's locale is UTF-8.
function(tagpad_tag_library target utf8_dir cp1251_dir install_dir)
    file(GLOB files CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/Теги.txt
        ${CMAKE_CURRENT_SOURCE_DIR}/Тег.txt
        ${CMAKE_CURRENT_SOURCE_DIR}/Data/*.txt)
    set(make_copies ${PROJECT_SOURCE_DIR}/library/make-copies.sh)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
    add_custom_command(
        OUTPUT ${stamp}
        COMMAND sh ${make_copies} ${CMAKE_CURRENT_SOURCE_DIR} ${utf8_dir} ${cp1251_dir}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${files} ${make_copies}
        COMMENT "Building ${utf8_dir} and its Windows-1251 copy"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${stamp})
    install(DIRECTORY ${utf8_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/${install_dir})
endfunction()
