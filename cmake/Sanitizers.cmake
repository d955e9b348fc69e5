# AddressSanitizer and UndefinedBehaviorSanitizer over the whole build (the asan preset).
# Every finding ends the program: UBSan does not print and carry on, so a test that meets
# undefined behaviour fails instead of passing with a line in its output. The asan preset
# builds with clang, so the same tree also builds the libFuzzer targets (cmake/Fuzzing.cmake).
# The tests' run-time options (suppressions for system libraries, in cmake/sanitizers/) are set
# by the asan test preset in CMakePresets.json.
option(SAGEWELL_ASAN "Build with AddressSanitizer and UBSan" OFF)
if(SAGEWELL_ASAN)
  set(sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=all)
  add_compile_options(${sanitizer_flags} -fno-omit-frame-pointer)
  add_link_options(${sanitizer_flags})
endif()
