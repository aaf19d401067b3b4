# tagpad_add_test(NAME SOURCES files... LIBS targets... [DISPLAY offscreen|xvfb|openbox]
#                 [TIMEOUT s])
# A QtTest program, which the CTest NAME runs as a whole and then each of its functions alone,
# in a process of its own (tests/support/run-test.sh). "offscreen" (the default) runs it on
# Qt's offscreen platform; "xvfb" under a real X server started by xvfb-run, for the browser's
# pixels; "openbox" there too, with openbox managing the windows and a session bus of its own,
# as on a desktop, for what needs a window manager's frames.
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
    set(run sh ${PROJECT_SOURCE_DIR}/tests/support/run-test.sh $<TARGET_FILE:${NAME}>)
    if(T_DISPLAY STREQUAL "xvfb")
        add_test(NAME ${NAME} COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" ${run})
        set(platform xcb)
    elseif(T_DISPLAY STREQUAL "openbox")
        add_test(NAME ${NAME} COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session --
            ${PROJECT_SOURCE_DIR}/tests/support/with-openbox.sh ${run})
        set(platform xcb)
    else()
        add_test(NAME ${NAME} COMMAND ${run})
        set(platform offscreen)
    endif()
    set_tests_properties(${NAME} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        LABELS "${T_DISPLAY};${T_LABELS}"
        ENVIRONMENT "QT_QPA_PLATFORM=${platform};TAGPAD_SOURCE_DIR=${PROJECT_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/leaks/system-leaks.supp")
endfunction()
