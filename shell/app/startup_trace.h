// Start-up trace for the start-up benchmark (any build, "--startup-trace"):
// one line per phase on standard error, "SAGEWELL_STARTUP <phase> <ms>", with
// the time read from the monotonic clock the benchmark also reads, so that it
// can place each phase after the moment it started the process.
#pragma once

#include <string_view>

namespace sagewell::app {

void enable_startup_trace();
bool startup_trace_enabled();
void trace_startup(std::string_view phase);

}  // namespace sagewell::app
