# Helpers that keep each folder's CMakeLists short.  Sources are collected by
# glob so that adding a file needs no edit here.

# The suffixes of source and header files, as tools/check-layers scans them.
set(VELMOR_SOURCE_SUFFIXES cpp cc cxx h hpp hh inl)

# velmor_layers(<root> <table>) - reads the table of folders to targets
# (cmake/layers.txt, which tools/check-layers reads too) and sets, in the
# caller's scope:
#   VELMOR_TARGET_ORDER      the targets, lowest first
#   VELMOR_INCLUDE_DIRS      the folders on every include path, absolute
#   VELMOR_SOURCES_<target>  every source and header of the target, found by
#                            glob below the table's folders
# A file belongs to the longest folder of the table that holds it; a file in
# a ui/ folder below that folder to the folder's ui target. The ui/ test is
# made on the path below the source root, never on the absolute path.
function(velmor_layers root table)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")
    file(STRINGS "${table}" lines)
    set(order)
    set(includes)
    set(keyed)
    set(tops)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "#.*" "" line "${line}")
        string(STRIP "${line}" line)
        if(line STREQUAL "")
            continue()
        endif()
        string(REGEX REPLACE "[ \t]+" ";" words "${line}")
        list(POP_FRONT words kind)
        if(kind STREQUAL "order")
            set(order ${words})
        elseif(kind STREQUAL "include")
            foreach(dir IN LISTS words)
                if(dir STREQUAL ".")
                    list(APPEND includes "${root}")
                else()
                    list(APPEND includes "${root}/${dir}")
                endif()
            endforeach()
        elseif(kind STREQUAL "folder")
            list(GET words 0 path)
            list(GET words 1 target)
            list(GET words 2 ui)
            if(ui STREQUAL "-")
                set(ui ${target})
            endif()
            # Longest first once sorted: the key grows as the path shortens.
            string(LENGTH "${path}" length)
            math(EXPR key "10000 - ${length}")
            list(APPEND keyed "${key}|${path}|${target}|${ui}")
            string(REGEX REPLACE "/.*" "" top "${path}")
            list(APPEND tops ${top})
        endif()
    endforeach()
    list(SORT keyed)
    list(REMOVE_DUPLICATES tops)

    set(patterns)
    foreach(top IN LISTS tops)
        if(IS_DIRECTORY "${root}/${top}")
            foreach(suffix IN LISTS VELMOR_SOURCE_SUFFIXES)
                list(APPEND patterns "${root}/${top}/*.${suffix}")
            endforeach()
        else()
            list(APPEND patterns "${root}/${top}")
        endif()
    endforeach()
    file(GLOB_RECURSE found CONFIGURE_DEPENDS LIST_DIRECTORIES false ${patterns})
    list(SORT found)
    foreach(target IN LISTS order)
        set(sources_${target})
    endforeach()
    foreach(file IN LISTS found)
        file(RELATIVE_PATH rel "${root}" "${file}")
        foreach(entry IN LISTS keyed)
            string(REPLACE "|" ";" entry "${entry}")
            list(GET entry 1 path)
            if(rel STREQUAL path)
                set(rest "")
            else()
                string(LENGTH "${path}/" length)
                string(SUBSTRING "${rel}" 0 ${length} head)
                if(NOT head STREQUAL "${path}/")
                    continue()
                endif()
                string(SUBSTRING "${rel}" ${length} -1 rest)
            endif()
            if(rest MATCHES "(^|/)ui/")
                list(GET entry 3 target)
            else()
                list(GET entry 2 target)
            endif()
            list(APPEND sources_${target} "${file}")
            break()
        endforeach()
    endforeach()

    set(VELMOR_TARGET_ORDER ${order} PARENT_SCOPE)
    set(VELMOR_INCLUDE_DIRS ${includes} PARENT_SCOPE)
    foreach(target IN LISTS order)
        set(VELMOR_SOURCES_${target} ${sources_${target}} PARENT_SCOPE)
    endforeach()
endfunction()

# A static library that may be empty until its code lands.
function(velmor_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;INCLUDES" ${ARGN})
    set(srcs ${ARG_SOURCES})
    if(NOT srcs)
        # Written only when its text changes, so that configuring again
        # leaves it, and what links the library, up to date.
        set(stub "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
        file(CONFIGURE OUTPUT "${stub}" CONTENT "// ${name} has no sources yet\n")
        set(srcs "${stub}")
    endif()
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${ARG_INCLUDES})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS})
endfunction()

# velmor_precompile(<target> [WIDGETS] [GTEST] [REUSE <other>]) - with
# VELMOR_PCH, the target compiles the standard and Qt headers that most of
# its files include once, into a precompiled header of its own, and every file
# of it starts from that. With REUSE it starts from <other>'s instead, which
# must be compiled with the same options and define no macro the target does
# not (the target may define more).
function(velmor_precompile target)
    if(NOT VELMOR_PCH)
        return()
    endif()
    cmake_parse_arguments(ARG "WIDGETS;GTEST" "REUSE" "" ${ARGN})
    if(ARG_REUSE)
        target_precompile_headers(${target} REUSE_FROM ${ARG_REUSE})
        return()
    endif()
    set(headers <algorithm> <cstdint> <functional> <map> <memory> <optional> <string>
                <string_view> <vector> <QDateTime> <QString> <QImage> <QPainter>)
    if(ARG_WIDGETS)
        list(APPEND headers <QApplication> <QWidget>)
    endif()
    if(ARG_GTEST)
        list(APPEND headers <gtest/gtest.h> <QTest>)
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
