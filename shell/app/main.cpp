// Entry point of the desktop shell. A start-up failure is reported as one line
// on standard error and ends the process with status 101.
#include <cstring>
#include <exception>
#include <iostream>

#include "app/config.h"
#include "app/shell_app.h"

namespace {

constexpr int kStartupFailure = 101;

// The program has no options of its own; test builds honour "--automation",
// which lets WebDriver drive the window.
bool automation_requested(int argc, char** argv) {
#if SAGEWELL_SHELL_AUTOMATION
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) return true;
  }
#else
  (void)argc;
  (void)argv;
#endif
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const sagewell::platform::HostOptions options{
      .identifier = sagewell::app::kIdentifier,
      .developer_tools = SAGEWELL_SHELL_DEVTOOLS != 0,
      .automation = automation_requested(argc, argv),
  };
  try {
    return sagewell::app::run_shell(options);
  } catch (const std::exception& error) {
    std::cerr << sagewell::app::kPackageName << ": start-up failed: " << error.what() << '\n';
  } catch (...) {
    std::cerr << sagewell::app::kPackageName << ": start-up failed\n";
  }
  return kStartupFailure;
}
