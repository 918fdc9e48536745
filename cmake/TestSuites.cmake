# velmor_add_test_suites(<target> [WORKING_DIRECTORY dir] [FIXTURES f] [LOCKS l]
#                        [LABELS l] [OWN_PROCESS pattern...] [SERIAL pattern...])
#
# One ctest entry per GoogleTest test suite of <target>, named after the
# suite: its tests run one after the other in one process, which saves
# starting a sanitized executable (and a QApplication) for every test. The
# suites are listed after each build (`--gtest_list_tests`), as
# gtest_discover_tests does.
#
# OWN_PROCESS names tests (Suite.Test, with * and ? as in --gtest_filter)
# that need a process of their own; each gets its own entry, named as the
# test, and its suite's entry leaves it out.
#
# SERIAL names entries (a suite, or a test of OWN_PROCESS, with * and ?) that
# run while no other test runs (RUN_SERIAL): those that change the machine.
#
# A failing test is named in the entry's output (run ctest with
# --output-on-failure). An entry whose every test skipped counts as skipped.
set(VELMOR_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/TestSuitesList.cmake")

function(velmor_add_test_suites target)
    cmake_parse_arguments(ARG "" "WORKING_DIRECTORY;FIXTURES;LOCKS;LABELS" "OWN_PROCESS;SERIAL" ${ARGN})
    set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
    set(include_file "${base}_include.cmake")
    set(tests_file "${base}_suites.cmake")
    string(JOIN ":" own ${ARG_OWN_PROCESS})
    string(JOIN ":" serial ${ARG_SERIAL})
    add_custom_command(TARGET ${target} POST_BUILD
        BYPRODUCTS "${tests_file}"
        COMMAND "${CMAKE_COMMAND}"
            -D "TEST_TARGET=${target}"
            -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "TEST_WORKING_DIR=${ARG_WORKING_DIRECTORY}"
            -D "TEST_FIXTURES=${ARG_FIXTURES}"
            -D "TEST_LOCKS=${ARG_LOCKS}"
            -D "TEST_LABELS=${ARG_LABELS}"
            -D "TEST_OWN_PROCESS=${own}"
            -D "TEST_SERIAL=${serial}"
            -D "CTEST_FILE=${tests_file}"
            -P "${VELMOR_TEST_SUITES_SCRIPT}"
        VERBATIM)
    file(WRITE "${include_file}"
        "if(EXISTS \"${tests_file}\")\n"
        "  include(\"${tests_file}\")\n"
        "else()\n"
        "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
