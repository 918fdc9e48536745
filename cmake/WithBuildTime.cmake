# Run by the build (cmake -P) to start a tool that writes files the package
# holds, at the build's time: SOURCE_DATE_EPOCH set to the time
# cmake/ProgramVersion.cmake found for this build (from EPOCH_FILE), so that
# the files are the same in every build of one commit, whether or not the
# build was started with the variable (tools/run, tools/package).
#
#   cmake -D EPOCH_FILE=<file> -P WithBuildTime.cmake -- <tool> [<argument>...]
cmake_minimum_required(VERSION 3.25)

file(READ "${EPOCH_FILE}" epoch)
string(STRIP "${epoch}" epoch)
if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${EPOCH_FILE} holds no time: ${epoch}")
endif()
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")

set(command)
set(after FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
    if(after)
        list(APPEND command "${CMAKE_ARGV${i}}")
    elseif(CMAKE_ARGV${i} STREQUAL "--")
        set(after TRUE)
    endif()
endforeach()
if(NOT command)
    message(FATAL_ERROR "WithBuildTime.cmake: no tool after --")
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${command} failed: ${status}")
endif()
