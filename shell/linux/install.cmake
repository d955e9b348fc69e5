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

configure_file(linux/metainfo.xml.in
               "${CMAKE_CURRENT_BINARY_DIR}/${APP_IDENTIFIER}.metainfo.xml" @ONLY)
# The manual page and the changelog are installed compressed, as Debian keeps them.
set(packaged_docs "")
foreach(doc sagewell-client.1 changelog)
  add_custom_command(
    OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${doc}.gz"
    COMMAND gzip -9nc "${CMAKE_CURRENT_SOURCE_DIR}/linux/${doc}" > "${CMAKE_CURRENT_BINARY_DIR}/${doc}.gz"
    DEPENDS linux/${doc}
    VERBATIM)
  list(APPEND packaged_docs "${CMAKE_CURRENT_BINARY_DIR}/${doc}.gz")
endforeach()
add_custom_target(packaged_docs ALL DEPENDS ${packaged_docs})

install(TARGETS sagewell-client RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT sagewell-client)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${APP_IDENTIFIER}.metainfo.xml"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT sagewell-client)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/sagewell-client.1.gz"
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT sagewell-client)
install(FILES linux/copyright "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sagewell-client COMPONENT sagewell-client)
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

# Packaging. Two kinds, told apart by the mark stamped into the program:
# a per-user self-extracting installer (updates itself) and a Debian package
# built with CPack (updated by the system package manager).
set(user_installer
    "${CMAKE_BINARY_DIR}/packages/sagewell-client-${PROJECT_VERSION}-linux-x86_64-user.run")
function(sagewell_user_installer output binary_target)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -D BUILD_DIR=${CMAKE_BINARY_DIR}
            -D BINARY=$<TARGET_FILE:${binary_target}> -D RELEASE_TOOL=$<TARGET_FILE:sagewell-release>
            -D HEADER=${CMAKE_CURRENT_SOURCE_DIR}/linux/user-installer.sh -D OUTPUT=${output}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/linux/make_user_installer.cmake
    DEPENDS sagewell-client ${binary_target} sagewell-release ${packaged_docs} linux/user-installer.sh
            linux/make_user_installer.cmake
    COMMENT "Packing ${output}"
    VERBATIM)
endfunction()
sagewell_user_installer("${user_installer}" sagewell-client)
add_custom_target(user-installer DEPENDS "${user_installer}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sagewell-client)
set(CPACK_PACKAGE_VENDOR "Sagewell")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client of the Sagewell strategic-analysis service")
# Wrapped as Debian wants the extended description (lines under 80 characters).
set(CPACK_PACKAGE_DESCRIPTION
"Sagewell Client signs in to a strategic-analysis server, sends a decision
brief and shows the analysis live: the theory agents, the compression agent
and the practicality network. The result is a report with a verdict,
recommendations with feasibility scores, risks, scenarios, financial tables
and charts, to save as PDF, HTML or Markdown. Past analyses are searchable
and can start follow-ups.")
set(CPACK_PACKAGE_CONTACT "Sagewell packaging <packages@sagewell.invalid>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Dependencies are read from the program's libraries by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# gzip keeps the program's build mark readable to `sagewell-release publish`.
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://sagewell.invalid/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};sagewell;sagewell-client;/")
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}/packages")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_SOURCE_DIR}/linux/stamp_deb.cmake")
set(CPACK_SAGEWELL_RELEASE_TOOL "${CMAKE_BINARY_DIR}/tools/sagewell-release")
include(CPack)

if(SAGEWELL_SHELL_AUTOMATION)
  add_custom_target(package_check_inputs ALL DEPENDS "${user_installer}")
  add_test(NAME shell_user_installer
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/linux/check_user_installer.sh "${user_installer}")
  set_tests_properties(shell_user_installer PROPERTIES LABELS shell TIMEOUT 180)
  add_test(NAME shell_package_lint
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/linux/check_package_lint.sh "${CMAKE_BINARY_DIR}"
            "${PROJECT_VERSION}" "${APP_IDENTIFIER}")
  # cpack stages in the build folder: one packaging run at a time.
  set_tests_properties(shell_package_lint PROPERTIES LABELS shell TIMEOUT 300
                       RESOURCE_LOCK cpack_staging)
endif()

# Installers of versions A and B for the end-to-end update test.
if(TARGET update_e2e_test)
  set(update_e2e_dir "${CMAKE_BINARY_DIR}/update-e2e")
  sagewell_user_installer("${update_e2e_dir}/sagewell-client-a.run" sagewell-client)
  sagewell_user_installer("${update_e2e_dir}/sagewell-client-b.run" sagewell-client-next)
  add_custom_target(update_e2e_installers ALL DEPENDS "${update_e2e_dir}/sagewell-client-a.run"
                                                      "${update_e2e_dir}/sagewell-client-b.run")
  # The release tool's test publishes this one (a program marked fit to ship).
  set(shipped_installer
      "${CMAKE_BINARY_DIR}/release-test/sagewell-client-${PROJECT_VERSION}-linux-x86_64-user.run")
  sagewell_user_installer("${shipped_installer}" sagewell-client-shipped)
  add_custom_target(release_test_installers ALL DEPENDS "${shipped_installer}")
  if(TARGET release_tests)
    add_dependencies(release_tests release_test_installers user-installer)
    target_compile_definitions(release_tests PRIVATE
      SAGEWELL_SHIPPED_INSTALLER="${shipped_installer}"
      SAGEWELL_TEST_BUILD_INSTALLER="${user_installer}"
      SAGEWELL_PROJECT_VERSION="${PROJECT_VERSION}")
  endif()
  add_dependencies(update_e2e_test update_e2e_installers)
endif()
