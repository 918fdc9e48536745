# The commands in bin, the manual page, the package's documents, and the
# Debian package that CPack makes of the install (tools/package):
# clasmont_<version>_<arch>.deb, installed below /usr.

# The commands: links to the program in its folder, relative, so that they
# hold in a staging folder as below the prefix.
install(CODE "
set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
file(MAKE_DIRECTORY \"\${root}/bin\")
foreach(command IN ITEMS ${VELMOR_PACKAGE_NAME} velmor)
    message(STATUS \"Installing: \${root}/bin/\${command}\")
    file(CREATE_LINK \"../${VELMOR_PROGRAM_DIR}/velmor\" \"\${root}/bin/\${command}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/bin/\${command}\")
endforeach()
")

# The manual page, compressed without a name or time stamp; velmor's is a
# link to it.
set(VELMOR_MAN_PAGE "${CMAKE_BINARY_DIR}/${VELMOR_PACKAGE_NAME}.1.gz")
add_custom_command(OUTPUT "${VELMOR_MAN_PAGE}"
    COMMAND gzip -9nc "${CMAKE_SOURCE_DIR}/docs/${VELMOR_PACKAGE_NAME}.1" > "${VELMOR_MAN_PAGE}"
    DEPENDS "${CMAKE_SOURCE_DIR}/docs/${VELMOR_PACKAGE_NAME}.1"
    COMMENT "Compressing the manual page")
add_custom_target(man_page DEPENDS "${VELMOR_MAN_PAGE}")
add_dependencies(velmor man_page velmor_version)
install(FILES "${VELMOR_MAN_PAGE}" DESTINATION share/man/man1)
install(CODE "
set(man \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/man/man1\")
file(CREATE_LINK ${VELMOR_PACKAGE_NAME}.1.gz \"\${man}/velmor.1.gz\" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/share/man/man1/velmor.1.gz\")
")
install(FILES "${CMAKE_SOURCE_DIR}/docs/copyright" "${VELMOR_VERSION_DIR}/changelog.gz"
        DESTINATION share/doc/${VELMOR_PACKAGE_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VELMOR_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR Harrowick)
set(CPACK_PACKAGE_CONTACT "${VELMOR_MAINTAINER}")
# The package's own install: below /usr in a staging folder given as
# DESTDIR, which the desktop's install step sees (it makes no caches there)
# and which no file of the package names.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
# A stripped install (the package's) also loses the binaries' .comment
# section, the compilers' and linker's names, as Debian's own packages do:
# the strip of install(TARGETS) leaves it.
install(CODE "
if(CMAKE_INSTALL_DO_STRIP)
    foreach(binary IN ITEMS ${VELMOR_PROGRAM_DIR}/velmor
                            ${VELMOR_PROGRAM_DIR}/plugins/print/folder-print-plugin.so)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${binary}\"
                        RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR \"objcopy could not remove the .comment section of \${binary}\")
        endif()
    endforeach()
endif()
")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "photography of schools and groups: packs, composites, group pages")
set(CPACK_PACKAGE_DESCRIPTION
"Clasmont keeps one job file per shoot with the classes and teams, the people
with their details, their images and group photos. From it a studio lays out
and prints portrait packs, composites and group pages from templates drawn in
the built-in designer, to a printer, to picture files or to a print plug-in.
.
The package holds the program, its starter group designs, the folder print
plug-in, the user manual (Help > User manual), the desktop entry and the
type of job files (*.hvj), which open in the program.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELMOR_MAINTAINER}")
# The libraries come from the binaries (dpkg-shlibdeps); the Qt plug-ins that
# are loaded at run time are named here: the window system's (xcb and
# offscreen) and the picture formats'. The texts fall back to the fonts, and
# the manual opens through xdg-open.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-dejavu-core, fonts-liberation2, fonts-wqy-microhei, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The version is the build's (velmor_version writes it at every build), read
# when the package is made: the package and the program it holds agree.
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_BINARY_DIR}/CPackVersion.cmake")
file(WRITE "${CMAKE_BINARY_DIR}/CPackVersion.cmake"
"# Written by the configure (cmake/Package.cmake); read by cpack.
if(NOT EXISTS \"${VELMOR_VERSION_DIR}/version.txt\")
    message(FATAL_ERROR \"Build the program before the package: ${VELMOR_VERSION_DIR}/version.txt is missing\")
endif()
file(STRINGS \"${VELMOR_VERSION_DIR}/version.txt\" CPACK_PACKAGE_VERSION LIMIT_COUNT 1)
set(CPACK_DEBIAN_PACKAGE_VERSION \"\${CPACK_PACKAGE_VERSION}\")
")
include(CPack)
