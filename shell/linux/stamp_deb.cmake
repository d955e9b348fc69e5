# CPack pre-build script: the program inside the Debian package carries the
# packaging kind "deb", so it leaves updates to the system package manager.
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/sagewell-client")
if(NOT programs)
  file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/bin/sagewell-client")
endif()
if(NOT programs)
  message(FATAL_ERROR "no sagewell-client under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program ${programs})
  execute_process(COMMAND "${CPACK_SAGEWELL_RELEASE_TOOL}" stamp-kind "${program}" deb
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "stamping ${program} failed")
  endif()
endforeach()
