# Run by cmake --install (install(SCRIPT)): writes the desktop entry with the
# installed command's absolute path and, for an install into its prefix,
# brings the prefix's MIME, desktop and icon caches up to date with the tools
# that are there. An install into a staging folder (DESTDIR, as the package's
# own install) makes no cache: the caches would be packed and overwrite the
# system's at install, and the system's package triggers update them.
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(root "$ENV{DESTDIR}${prefix}")
set(VELMOR_INSTALLED_EXECUTABLE "${prefix}/bin/clasmont")
set(entry "${root}/share/applications/${VELMOR_DESKTOP_ID}.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${VELMOR_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${prefix}/share/applications/${VELMOR_DESKTOP_ID}.desktop")

if(NOT "$ENV{DESTDIR}" STREQUAL "")
    message(STATUS "Staging into DESTDIR: the MIME, desktop and icon caches are left to the system")
    return()
endif()

function(velmor_run_if_there program)
    find_program(tool_${program} ${program})
    if(tool_${program})
        execute_process(COMMAND "${tool_${program}}" ${ARGN} RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(WARNING "${program} ${ARGN} failed (${status})")
        endif()
    else()
        message(STATUS "${program} is not installed; its cache was not updated")
    endif()
endfunction()

velmor_run_if_there(update-mime-database "${root}/share/mime")
velmor_run_if_there(update-desktop-database -q "${root}/share/applications")
# An icon cache is only brought up to date where the theme has one already
# (a theme folder with its index): a cache made for our icons alone would
# hide the icons other programs install there later without one.
if(EXISTS "${root}/share/icons/hicolor/index.theme")
    velmor_run_if_there(gtk-update-icon-cache -q -t -f "${root}/share/icons/hicolor")
endif()
