# Run after a test executable is built (cmake -P, from velmor_add_test_suites
# in TestSuites.cmake): lists its tests and writes CTEST_FILE, one add_test per
# test suite and one per test that needs a process of its own.
#
# Input: TEST_TARGET, TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_FIXTURES,
# TEST_LOCKS, TEST_LABELS, TEST_OWN_PROCESS and TEST_SERIAL (filter patterns
# joined by ":"), CTEST_FILE.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${TEST_WORKING_DIR}"
    TIMEOUT 60
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    file(REMOVE "${CTEST_FILE}")
    message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${output}\n${errors}")
endif()

# --gtest_filter patterns (* and ? wildcards), joined by ":", as regular
# expressions.
function(filter_regexes patterns out)
    set(regexes)
    string(REPLACE ":" ";" patterns "${patterns}")
    foreach(pattern IN LISTS patterns)
        string(REGEX REPLACE "([][.+^$()|\\\\])" "\\\\\\1" regex "${pattern}")
        string(REPLACE "*" ".*" regex "${regex}")
        string(REPLACE "?" "." regex "${regex}")
        list(APPEND regexes "^${regex}$")
    endforeach()
    set(${out} "${regexes}" PARENT_SCOPE)
endfunction()
filter_regexes("${TEST_OWN_PROCESS}" own_regexes)
filter_regexes("${TEST_SERIAL}" serial_regexes)

# "Suite." at the start of a line, then its tests indented by two spaces;
# either may be followed by "  # TypeParam = ..." or "  # GetParam() = ...".
string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE " +#.*" "" line "${line}")
    if(line MATCHES "^([^ ]+)\\.$")
        set(suite "${CMAKE_MATCH_1}")
        string(MAKE_C_IDENTIFIER "${suite}" key)
        list(APPEND suites "${suite}")
        set(tests_${key})
    elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
        list(APPEND tests_${key} "${CMAKE_MATCH_1}")
    endif()
endforeach()

set(environment "QT_QPA_PLATFORM=offscreen;VELMOR_TEST_SKIP_CODE=77")
set(properties "WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==] ENVIRONMENT [==[${environment}]==] SKIP_RETURN_CODE 77")
if(TEST_FIXTURES)
    string(APPEND properties " FIXTURES_REQUIRED [==[${TEST_FIXTURES}]==]")
endif()
if(TEST_LOCKS)
    string(APPEND properties " RESOURCE_LOCK [==[${TEST_LOCKS}]==]")
endif()
if(TEST_LABELS)
    string(APPEND properties " LABELS [==[${TEST_LABELS}]==]")
endif()

set(text "# The test suites of ${TEST_TARGET}; written after each build.\n")
macro(add_entry name filter)
    set(entry_properties "${properties}")
    foreach(regex IN LISTS serial_regexes)
        if("${name}" MATCHES "${regex}")
            string(APPEND entry_properties " RUN_SERIAL TRUE")
            break()
        endif()
    endforeach()
    string(APPEND text
        "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES ${entry_properties})\n")
endmacro()

foreach(suite IN LISTS suites)
    string(MAKE_C_IDENTIFIER "${suite}" key)
    set(shared 0)
    set(excluded)
    foreach(test IN LISTS tests_${key})
        set(own 0)
        foreach(regex IN LISTS own_regexes)
            if("${suite}.${test}" MATCHES "${regex}")
                set(own 1)
                break()
            endif()
        endforeach()
        if(own)
            list(APPEND excluded "${suite}.${test}")
            if(NOT test MATCHES "^DISABLED_")
                add_entry("${suite}.${test}" "${suite}.${test}")
            endif()
        else()
            set(shared 1)
        endif()
    endforeach()
    if(shared)
        set(filter "${suite}.*")
        if(excluded)
            string(JOIN ":" negative ${excluded})
            string(APPEND filter "-${negative}")
        endif()
        add_entry("${suite}" "${filter}")
    endif()
endforeach()

file(WRITE "${CTEST_FILE}" "${text}")
