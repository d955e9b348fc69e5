/*
 * Prints time-stamped phase lines while a process-wide flag is set; phases traced before
 * enable_startup_trace are dropped, not queued.
 */
#include "app/startup_trace.h"

#include <time.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace sagewell::app {
namespace {

std::atomic<bool> enabled{false};

}  // namespace

void enable_startup_trace() { enabled = true; }

bool startup_trace_enabled() { return enabled; }

void trace_startup(std::string_view phase) {
  if (!enabled) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const double ms = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
  // The explicit length is needed because a string_view may lack a terminating zero.
  std::fprintf(stderr, "SAGEWELL_STARTUP %.*s %.3f\n", static_cast<int>(phase.size()), phase.data(), ms);
  std::fflush(stderr);
}

}  // namespace sagewell::app
