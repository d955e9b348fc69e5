// Entry point of the desktop shell. A start-up failure is reported as one line
// on standard error and ends the process with status 101.
#include <string_view>
#include <exception>
#include <iostream>

#include "app/config.h"
#include "app/shell_app.h"
#include "app/startup_thread.h"
#include "app/startup_trace.h"

namespace {

constexpr int kStartupFailure = 101;

// Every build honours "--build-features" (printed, then the program ends) and
// "--startup-trace", which prints when each start-up phase
// is reached, so that the start-up benchmark measures the optimised program.
// Test builds also honour "--automation", which lets WebDriver drive the
// window, "--test-script=<js>", run once the document has loaded with its
// result printed on standard output, "--test-prelude=<js>", a page-world script
// that runs before the bridge's, and "--test-save-answers=<file>", whose text
// answers every save dialog.
sagewell::platform::HostOptions options_from(int argc, char** argv) {
  sagewell::platform::HostOptions options{
      .identifier = sagewell::app::kIdentifier,
      .program_name = sagewell::app::kPackageName,
      .display_name = sagewell::app::kProductName,
      .developer_tools = SAGEWELL_SHELL_DEVTOOLS != 0,
  };
#if SAGEWELL_SHELL_AUTOMATION
  constexpr std::string_view kTestScript = "--test-script=";
  constexpr std::string_view kTestPrelude = "--test-prelude=";
  constexpr std::string_view kTestSaveAnswers = "--test-save-answers=";
#endif
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--startup-trace") sagewell::app::enable_startup_trace();
#if SAGEWELL_SHELL_AUTOMATION
    if (arg == "--automation") options.automation = true;
    if (arg.starts_with(kTestScript)) options.test_script = arg.substr(kTestScript.size());
    if (arg.starts_with(kTestPrelude)) options.test_prelude = arg.substr(kTestPrelude.size());
    if (arg.starts_with(kTestSaveAnswers)) {
      options.test_save_answers = arg.substr(kTestSaveAnswers.size());
    }
#endif
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  // What this build was made with, for packagers and the release tool; no window.
  if (argc == 2 && std::string_view(argv[1]) == "--build-features") {
    std::cout << sagewell::app::build_features() << '\n';
    return 0;
  }
  const sagewell::platform::HostOptions options = options_from(argc, argv);
  sagewell::app::trace_startup("main");
  try {
    return sagewell::app::run_shell(options);
  } catch (const sagewell::app::StartupThreadError& error) {
    std::cerr << sagewell::app::kPackageName << ": " << error.what() << '\n';
  } catch (const sagewell::app::ContextBuildError& error) {
    std::cerr << sagewell::app::kPackageName
              << ": the generated application context failed during creation: " << error.what()
              << '\n';
  } catch (const std::exception& error) {
    std::cerr << sagewell::app::kPackageName << ": start-up failed: " << error.what() << '\n';
  } catch (...) {
    std::cerr << sagewell::app::kPackageName << ": start-up failed\n";
  }
  return kStartupFailure;
}
