# Run at every build (cmake -P, from the target velmor_version): the
# program's full version, the project's version with the commit count and
# hash after it ("1.0.0+1142.ga27336d"), so that a later commit's build
# upgrades an earlier one's package. Outside a git checkout it is the
# project's version alone.
#
# Input: SOURCE_DIR, OUTPUT_DIR, PROJECT_VERSION, PACKAGE_NAME, MAINTAINER.
# Writes into OUTPUT_DIR, each only when its text changed (so that nothing is
# compiled or packed again for an unchanged commit):
#   ProgramVersion.cpp  the version and the release date, compiled into the program
#   version.txt         the version alone, which the package takes
#   changelog.gz        the package's change log
#   source-date-epoch   the build's time, seconds since 1970, at which the
#                       tools that write the package's files run
#                       (cmake/WithBuildTime.cmake)
# The release date is that of SOURCE_DATE_EPOCH when it is set, else the
# commit's, so that two builds of one commit are alike.
cmake_minimum_required(VERSION 3.25)

set(version "${PROJECT_VERSION}")
set(commit "")
find_program(GIT git)
if(GIT)
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-list --count HEAD
        OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE count_status
        ERROR_QUIET)
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --short=7 HEAD
        OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE commit_status
        ERROR_QUIET)
    if(count_status EQUAL 0 AND commit_status EQUAL 0 AND count MATCHES "^[0-9]+$"
       AND commit MATCHES "^[0-9a-f]+$")
        set(version "${PROJECT_VERSION}+${count}.g${commit}")
    else()
        set(commit "")
    endif()
endif()

set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch MATCHES "^[0-9]+$" AND commit)
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" log -1 --format=%ct HEAD
        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT epoch MATCHES "^[0-9]+$")
    set(epoch 0)
endif()
# string(TIMESTAMP) reads the time from SOURCE_DATE_EPOCH.
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
string(TIMESTAMP date "%Y-%m-%d" UTC)
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)

function(write_if_changed path text)
    if(EXISTS "${path}")
        file(READ "${path}" old)
        if(old STREQUAL text)
            return()
        endif()
    endif()
    file(WRITE "${path}.tmp" "${text}")
    file(RENAME "${path}.tmp" "${path}")
endfunction()

file(MAKE_DIRECTORY "${OUTPUT_DIR}")
string(CONCAT source
    "// Written by the build (cmake/ProgramVersion.cmake).\n"
    "#include \"Velmor/shell/ui/ProgramVersion.h\"\n\n"
    "const char* ProgramVersion()\n{\n    return \"${version}\";\n}\n\n"
    "const char* ProgramReleaseDate()\n{\n    return \"${date}\";\n}\n")
write_if_changed("${OUTPUT_DIR}/ProgramVersion.cpp" "${source}")
write_if_changed("${OUTPUT_DIR}/version.txt" "${version}\n")
write_if_changed("${OUTPUT_DIR}/source-date-epoch" "${epoch}\n")

if(commit)
    set(change "  * Built from commit ${commit}.")
else()
    set(change "  * Built from a source tree outside git.")
endif()
string(CONCAT changelog "${PACKAGE_NAME} (${version}) unstable; urgency=medium\n\n${change}\n\n"
              " -- ${MAINTAINER}  ${changelog_date}\n")
if(EXISTS "${OUTPUT_DIR}/changelog")
    file(READ "${OUTPUT_DIR}/changelog" old_changelog)
endif()
if(NOT old_changelog STREQUAL changelog OR NOT EXISTS "${OUTPUT_DIR}/changelog.gz")
    file(WRITE "${OUTPUT_DIR}/changelog" "${changelog}")
    # -n: no name or time stamp in the compressed file.
    execute_process(COMMAND gzip -9nc "${OUTPUT_DIR}/changelog"
        OUTPUT_FILE "${OUTPUT_DIR}/changelog.gz" RESULT_VARIABLE gzip_status)
    if(NOT gzip_status EQUAL 0)
        message(FATAL_ERROR "gzip could not compress ${OUTPUT_DIR}/changelog")
    endif()
endif()
