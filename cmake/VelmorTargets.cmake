# Helpers that keep each folder's CMakeLists short.  Sources are collected by
# glob so that adding a file needs no edit here.

# The platform's own ui/ folder is the widget-free framework glue (message
# boxes, string table) and stays in its library; its widget half is
# platform/ui/ui/. Every other ui/ folder belongs to the widget target.
set(VELMOR_UI_GLUE_REGEX "/platform/ui/[^/]+$")

# velmor_sources(<var> <dir>...) - every .cpp/.h below the given folders,
# leaving out ui/ folders (they belong to the widget target).
function(velmor_sources out)
    set(files)
    foreach(dir IN LISTS ARGN)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
            "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp"
            "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h")
        set(glue ${found})
        list(FILTER glue INCLUDE REGEX "${VELMOR_UI_GLUE_REGEX}")
        list(FILTER found EXCLUDE REGEX "/ui/")
        list(APPEND files ${found} ${glue})
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# velmor_ui_sources(<var> <dir>...) - only the ui/ folders below the given folders.
function(velmor_ui_sources out)
    set(files)
    foreach(dir IN LISTS ARGN)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
            "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp"
            "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h")
        list(FILTER found INCLUDE REGEX "/ui/")
        list(FILTER found EXCLUDE REGEX "${VELMOR_UI_GLUE_REGEX}")
        list(APPEND files ${found})
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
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
