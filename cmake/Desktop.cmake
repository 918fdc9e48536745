# What a desktop needs of the installed program: its entry in the
# applications menu, its icon in the sizes the icon themes look for, and the
# MIME type of job files with the entry as their handler. The entry names
# the installed command by its absolute path, so it is written at install
# time, when the prefix is known (cmake --install --prefix may change it).
set(VELMOR_DESKTOP_ID "com.harrowick.Clasmont")
set(VELMOR_DESKTOP_DIR "${CMAKE_SOURCE_DIR}/desktop")
set(VELMOR_ICON_SIZES 16 22 24 32 48 64 128 256)

# The PNG icons are made from the SVG at build time.
find_program(VELMOR_RSVG_CONVERT rsvg-convert)
set(icon_outputs)
if(VELMOR_RSVG_CONVERT)
    foreach(size IN LISTS VELMOR_ICON_SIZES)
        set(dir "${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps")
        set(png "${dir}/${VELMOR_DESKTOP_ID}.png")
        add_custom_command(OUTPUT "${png}"
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
            COMMAND "${VELMOR_RSVG_CONVERT}" -w ${size} -h ${size}
                    -o "${png}" "${VELMOR_DESKTOP_DIR}/${VELMOR_DESKTOP_ID}.svg"
            DEPENDS "${VELMOR_DESKTOP_DIR}/${VELMOR_DESKTOP_ID}.svg"
            COMMENT "Drawing the ${size}x${size} icon")
        list(APPEND icon_outputs "${png}")
    endforeach()
else()
    message(WARNING "rsvg-convert was not found (tools/deps installs it): "
                    "the program is installed with its SVG icon only")
endif()
add_custom_target(desktop_icons DEPENDS ${icon_outputs})
add_dependencies(velmor desktop_icons)

install(DIRECTORY "${CMAKE_BINARY_DIR}/icons/" DESTINATION share/icons OPTIONAL)
install(FILES "${VELMOR_DESKTOP_DIR}/${VELMOR_DESKTOP_ID}.svg"
        DESTINATION share/icons/hicolor/scalable/apps)
install(FILES "${VELMOR_DESKTOP_DIR}/${VELMOR_DESKTOP_ID}.xml" DESTINATION share/mime/packages)
install(CODE "set(VELMOR_DESKTOP_ID \"${VELMOR_DESKTOP_ID}\")
set(VELMOR_DESKTOP_TEMPLATE \"${VELMOR_DESKTOP_DIR}/${VELMOR_DESKTOP_ID}.desktop.in\")")
install(SCRIPT "${CMAKE_SOURCE_DIR}/cmake/DesktopInstall.cmake")
