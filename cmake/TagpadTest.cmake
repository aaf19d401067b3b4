# tagpad_add_test(NAME SOURCES files... LIBS targets... [DISPLAY offscreen|xvfb] [TIMEOUT s])
# A QtTest program run by CTest twice: as a whole (test NAME), and each of its functions alone
# in a process of its own (test NAME_alone, label "alone"). "offscreen" (the default) runs it on
# Qt's offscreen platform; "xvfb" under a real X server started by xvfb-run, for what needs a
# window manager's geometry or the browser's pixels.
function(tagpad_add_test NAME)
    cmake_parse_arguments(T "" "DISPLAY;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_DISPLAY)
        set(T_DISPLAY offscreen)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    add_executable(${NAME} ${T_SOURCES})
    target_link_libraries(${NAME} PRIVATE tagpad_test_support ${T_LIBS})
    set(alone sh ${PROJECT_SOURCE_DIR}/tests/support/run-each-function.sh $<TARGET_FILE:${NAME}>)
    if(T_DISPLAY STREQUAL "xvfb")
        set(server xvfb-run -a -s "-screen 0 1280x1024x24")
        add_test(NAME ${NAME} COMMAND ${server} $<TARGET_FILE:${NAME}>)
        add_test(NAME ${NAME}_alone COMMAND ${server} ${alone})
        set(platform xcb)
    else()
        add_test(NAME ${NAME} COMMAND ${NAME})
        add_test(NAME ${NAME}_alone COMMAND ${alone})
        set(platform offscreen)
    endif()
    set(environment QT_QPA_PLATFORM=${platform} TAGPAD_SOURCE_DIR=${PROJECT_SOURCE_DIR}
        ASAN_OPTIONS=detect_leaks=1
        LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/leaks/system-leaks.supp)
    set_tests_properties(${NAME} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        LABELS "${T_DISPLAY};${T_LABELS}"
        ENVIRONMENT "${environment}")
    set_tests_properties(${NAME}_alone PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        LABELS "${T_DISPLAY};${T_LABELS};alone"
        ENVIRONMENT "${environment}")
endfunction()
