# Configures the shell's feature options (cmake/ShellTestFeatures.cmake, the
# module shell/CMakeLists.txt includes) in scratch folders: a release build
# type with a test-only feature on must fail to configure; a release build
# with the defaults must configure with both features off.
#   cmake -DMODULE_DIR=<repo>/cmake -DSCRATCH_DIR=<folder> -P <this file>
cmake_minimum_required(VERSION 3.25)

function(configure name out_result out_log)
  set(binary "${SCRATCH_DIR}/${name}")
  file(REMOVE_RECURSE "${binary}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/fixture" -B "${binary}"
            "-DMODULE_DIR=${MODULE_DIR}" ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  set(${out_result} "${result}" PARENT_SCOPE)
  set(${out_log} "${output}${errors}" PARENT_SCOPE)
endfunction()

set(failures "")
foreach(case "Release;AUTOMATION" "RelWithDebInfo;DEVTOOLS" "MinSizeRel;AUTOMATION")
  list(GET case 0 type)
  list(GET case 1 feature)
  configure("${type}-${feature}" result log
            "-DCMAKE_BUILD_TYPE=${type}" "-DSAGEWELL_SHELL_${feature}=ON")
  if(result EQUAL 0)
    string(APPEND failures "${type} with SAGEWELL_SHELL_${feature}=ON configured\n")
  elseif(NOT log MATCHES "SAGEWELL_SHELL_${feature} is a test-only feature")
    string(APPEND failures "${type} with ${feature} failed for another reason:\n${log}\n")
  endif()
endforeach()

configure("Release-defaults" result log "-DCMAKE_BUILD_TYPE=Release")
if(NOT result EQUAL 0)
  string(APPEND failures "Release with the defaults did not configure:\n${log}\n")
else()
  file(STRINGS "${SCRATCH_DIR}/Release-defaults/CMakeCache.txt" features
       REGEX "^SAGEWELL_SHELL_(AUTOMATION|DEVTOOLS):BOOL=")
  if(NOT features STREQUAL "SAGEWELL_SHELL_AUTOMATION:BOOL=OFF;SAGEWELL_SHELL_DEVTOOLS:BOOL=OFF")
    string(APPEND failures "Release defaults are not off: ${features}\n")
  endif()
endif()

file(REMOVE_RECURSE "${SCRATCH_DIR}")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "release builds refuse automation and the inspector; both are off by default")
