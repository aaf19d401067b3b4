# Writes the desktop entry at install time, with the folders and the program under the prefix
# actually installed to. Set before including: ENTRY_TEMPLATE, ENTRY, DATADIR, BINDIR (relative
# to the prefix, or absolute).

function(under_prefix dir out)
    if(NOT IS_ABSOLUTE "${dir}")
        set(dir "${CMAKE_INSTALL_PREFIX}/${dir}")
    endif()
    set(${out} "${dir}" PARENT_SCOPE)
endfunction()

# An argument of an Exec= line, quoted as the desktop entry format wants: inside double quotes,
# a backslash before each of " ` $ \, then every backslash doubled again as the value is a
# string, and % doubled as Exec= gives it its own meaning.
function(exec_argument text out)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    string(REPLACE "`" "\\`" text "${text}")
    string(REPLACE "$" "\\$" text "${text}")
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "%" "%%" text "${text}")
    set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

under_prefix("${DATADIR}/tagpad" library_root)
under_prefix("${BINDIR}/tagpad" program)
set(TAGPAD_HTML_LIBRARY_INSTALL_DIR "${library_root}/html")
set(TAGPAD_CSS_LIBRARY_INSTALL_DIR "${library_root}/css")
exec_argument("${program}" TAGPAD_PROGRAM_ARGUMENT)
exec_argument("${TAGPAD_HTML_LIBRARY_INSTALL_DIR}" TAGPAD_HTML_LIBRARY_ARGUMENT)
exec_argument("${TAGPAD_CSS_LIBRARY_INSTALL_DIR}" TAGPAD_CSS_LIBRARY_ARGUMENT)
configure_file("${ENTRY_TEMPLATE}" "${ENTRY}" @ONLY)
