# The shell's test-only features: off unless a build asks for them (the dev and
# asan presets do), and refused outright in any release build type.
option(SAGEWELL_SHELL_AUTOMATION "Let WebDriver drive the window (test builds only)" OFF)
option(SAGEWELL_SHELL_DEVTOOLS "Web inspector in the window (development builds only)" OFF)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  foreach(feature AUTOMATION DEVTOOLS)
    if(SAGEWELL_SHELL_${feature})
      message(FATAL_ERROR "SAGEWELL_SHELL_${feature} is a test-only feature and cannot be on "
                          "in a ${CMAKE_BUILD_TYPE} build")
    endif()
  endforeach()
endif()
