#pragma once

#include <string_view>

#include "platform/host.h"

namespace sagewell::app {

// Start-up and run: builds the bridge and the asset server, opens the window
// and runs the event loop. Returns the exit status; throws
// platform::StartupError when the run cannot start.
int run_shell(const platform::HostOptions& options);

// This build's features, as `--build-features` prints them (build_features.h).
std::string_view build_features();

}  // namespace sagewell::app
