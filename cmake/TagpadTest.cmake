# tagpad_add_test(NAME SOURCES files... LIBS targets... [DISPLAY offscreen|xvfb|openbox]
#                 [TIMEOUT s])
# A QtTest program, which the CTest NAME runs as a whole and then each of its functions alone,
# in a process of its own (tests/support/run-test.sh). "offscreen" (the default) runs it on
# Qt's offscreen platform; "xvfb" under a real X server started by xvfb-run, for the browser's
# pixels; "openbox" there too, with openbox managing the windows and a session bus of its own,
# as on a desktop, for what needs a window manager's frames. Each runs with a home of its own
# (tests/support/with-own-home.sh). A test labelled "browser" is
# registered a second time as NAME_unprivileged (see tagpad_add_unprivileged_twin).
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
    # xvfb-run takes the first display number from its start whose lock file isn't there, and
    # two started at the same moment from the same number may both take it (the second then
    # runs its test on the first's server, which refuses it): each test starts its search at a
    # number of its own, from its name.
    string(MD5 name_hash ${NAME})
    string(SUBSTRING ${name_hash} 0 3 name_hash)
    math(EXPR first_display "0x${name_hash} + 100")
    set(xvfb xvfb-run -a -n ${first_display} -s "-screen 0 1280x1024x24")
    if(T_DISPLAY STREQUAL "xvfb")
        set(command ${xvfb} ${run})
        set(platform xcb)
    elseif(T_DISPLAY STREQUAL "openbox")
        set(command ${xvfb} dbus-run-session --
            ${PROJECT_SOURCE_DIR}/tests/support/with-openbox.sh ${run})
        set(platform xcb)
    else()
        set(command ${run})
        set(platform offscreen)
    endif()
    set(command sh ${PROJECT_SOURCE_DIR}/tests/support/with-own-home.sh ${command})
    add_test(NAME ${NAME} COMMAND ${command})
    set_tests_properties(${NAME} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        LABELS "${T_DISPLAY};${T_LABELS}"
        ENVIRONMENT "QT_QPA_PLATFORM=${platform};TAGPAD_SOURCE_DIR=${PROJECT_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/leaks/system-leaks.supp")
    if("browser" IN_LIST T_LABELS)
        tagpad_add_unprivileged_twin(${NAME} ${command})
    endif()
endfunction()

# tagpad_add_unprivileged_twin(NAME COMMAND...)
# The browser test NAME, whose command is COMMAND, once more as NAME_unprivileged: run as the
# system's unprivileged user (tests/support/as-unprivileged.sh), where the engine keeps the
# sandbox that it turns off for root. Only a run as root does it (tools/test, after the other
# tests: label "unprivileged"); for anyone else it is skipped, their own run being unprivileged.
# Its timeout, labels and environment are NAME's; call it after setting them.
function(tagpad_add_unprivileged_twin NAME)
    set(twin ${NAME}_unprivileged)
    add_test(NAME ${twin} COMMAND bash ${PROJECT_SOURCE_DIR}/tests/support/as-unprivileged.sh
        ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${ARGN})
    foreach(property TIMEOUT LABELS ENVIRONMENT)
        get_test_property(${NAME} ${property} value)
        set_property(TEST ${twin} PROPERTY ${property} ${value})
    endforeach()
    set_property(TEST ${twin} APPEND PROPERTY LABELS unprivileged)
    set_property(TEST ${twin} PROPERTY SKIP_RETURN_CODE 77)
endfunction()
