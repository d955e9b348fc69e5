# Builds the signed-ready, self-extracting per-user installer:
#   cmake -D BUILD_DIR=… -D BINARY=… -D RELEASE_TOOL=… -D HEADER=… -D OUTPUT=… -P make_user_installer.cmake
# Installs the component into a staging folder, puts BINARY in as the program
# (stamped with the packaging kind "user"), and appends the packed folder to
# the installer script. Sign the result with `sagewell-release sign`.
set(staging "${OUTPUT}.staging")
file(REMOVE_RECURSE "${staging}")
execute_process(
  COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${staging}"
          --component sagewell-client
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
file(COPY_FILE "${BINARY}" "${staging}/bin/sagewell-client")
execute_process(COMMAND "${RELEASE_TOOL}" stamp-kind "${staging}/bin/sagewell-client" user
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "stamping the packaging kind failed")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar czf "${OUTPUT}.payload.tar.gz" bin share
  WORKING_DIRECTORY "${staging}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "packing the installer payload failed")
endif()
# The script, then the payload bytes unchanged.
execute_process(COMMAND sh -c "cat \"$1\" \"$2\" > \"$3\"" sh "${HEADER}" "${OUTPUT}.payload.tar.gz"
                        "${OUTPUT}.tmp" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "writing the installer failed")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
file(REMOVE_RECURSE "${staging}" "${OUTPUT}.payload.tar.gz")
