# desktop_exec_argument(OUT PATH): PATH as one argument of a desktop entry's Exec= key. Plain
# when it holds no character the key reserves; otherwise in double quotes, with ", `, $ and \
# escaped inside them. Then, as in any string value of the file, every \ doubled; and % doubled
# as the key asks.
function(desktop_exec_argument out path)
    set(argument "${path}")
    if(argument MATCHES "[^-A-Za-z0-9_./+,:@=]")
        string(REPLACE "\\" "\\\\" argument "${argument}")
        string(REPLACE "\"" "\\\"" argument "${argument}")
        string(REPLACE "`" "\\`" argument "${argument}")
        string(REPLACE "$" "\\$" argument "${argument}")
        set(argument "\"${argument}\"")
    endif()
    string(REPLACE "\\" "\\\\" argument "${argument}")
    string(REPLACE "%" "%%" argument "${argument}")
    set(${out} "${argument}" PARENT_SCOPE)
endfunction()
