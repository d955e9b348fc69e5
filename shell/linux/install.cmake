# Linux integration installed by `cmake --install` (component sagewell-client):
# the program, its desktop entry and its icons in the hicolor theme, named by
# the application identifier the window asks for.
include(GNUInstallDirs)
set(PRODUCT_NAME "Sagewell Client")
file(STRINGS "${CMAKE_CURRENT_SOURCE_DIR}/app/config.h" identifier_line
     REGEX "kIdentifier = \"[^\"]+\"")
string(REGEX REPLACE ".*kIdentifier = \"([^\"]+)\".*" "\\1" APP_IDENTIFIER "${identifier_line}")
configure_file(linux/sagewell-client.desktop.in "${CMAKE_CURRENT_BINARY_DIR}/${APP_IDENTIFIER}.desktop"
               @ONLY)

install(TARGETS sagewell-client RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT sagewell-client)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${APP_IDENTIFIER}.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT sagewell-client)
set(icon_sizes 16 24 32 48 64 128 256 512)
foreach(size ${icon_sizes})
  install(FILES "artwork/icons/${size}x${size}/sagewell-client.png"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${APP_IDENTIFIER}.png COMPONENT sagewell-client)
endforeach()

# Installs the component into a scratch prefix and checks what landed there.
add_test(NAME shell_install_layout
  COMMAND ${CMAKE_COMMAND}
    -D BUILD_DIR=${CMAKE_BINARY_DIR}
    -D PREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-check
    -D IDENTIFIER=${APP_IDENTIFIER}
    "-D SIZES=${icon_sizes}"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/linux/check_install.cmake)
set_tests_properties(shell_install_layout PROPERTIES LABELS shell)
