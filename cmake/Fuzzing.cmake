# libFuzzer targets, built with clang in the sanitizer build (SAGEWELL_FUZZ, on in the asan
# preset). Each target gets a short bounded run as a CTest test (label "fuzz"); the code under
# fuzz is compiled with coverage feedback by sagewell_fuzz_instrument. The target fuzz-targets
# builds them all (and nothing else), for scripts/fuzz.
option(SAGEWELL_FUZZ "Build the libFuzzer targets (clang with SAGEWELL_ASAN)" OFF)
set(SAGEWELL_FUZZ_TEST_SECONDS 15 CACHE STRING "Length of each fuzz target's run under CTest")
if(SAGEWELL_FUZZ AND NOT (SAGEWELL_ASAN AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
  message(FATAL_ERROR "SAGEWELL_FUZZ needs clang and SAGEWELL_ASAN (the asan preset)")
endif()

# Adds coverage feedback for the fuzzer to a library's own code (no effect unless fuzzing).
function(sagewell_fuzz_instrument target)
  if(SAGEWELL_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# sagewell_add_fuzz_target(NAME SOURCES a.cpp LIBRARIES lib SEED_CORPUS dir)
# The seed corpus in the source tree is only read: inputs the fuzzer finds go to a corpus
# folder in the build tree, and a crashing input to fuzz-artifacts/ there.
function(sagewell_add_fuzz_target name)
  if(NOT SAGEWELL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SEED_CORPUS" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(NOT TARGET fuzz-targets)
    add_custom_target(fuzz-targets)
  endif()
  add_dependencies(fuzz-targets ${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})

  set(found_corpus "${CMAKE_BINARY_DIR}/fuzz-corpus/${name}")
  set(artifacts "${CMAKE_BINARY_DIR}/fuzz-artifacts")
  file(MAKE_DIRECTORY "${found_corpus}" "${artifacts}")
  add_test(NAME ${name}
    COMMAND ${name} "-max_total_time=${SAGEWELL_FUZZ_TEST_SECONDS}" -timeout=10
            -rss_limit_mb=2048 "-artifact_prefix=${artifacts}/${name}-"
            "${found_corpus}" "${ARG_SEED_CORPUS}")
  math(EXPR timeout "${SAGEWELL_FUZZ_TEST_SECONDS} + 120")
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT ${timeout})
endfunction()
