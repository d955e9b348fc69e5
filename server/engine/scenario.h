#pragma once
// Settings that steer a run into the cases a demonstration or an end-to-end test has to reach on
// purpose, and the long run that loads a client with tens of thousands of events. Off by
// default; the server takes them from its start-up settings.
#include <cstddef>
#include <optional>
#include <string>

namespace sagewell::engine {

struct Scenario {
  bool veto = false;              // Deep: nothing passes in the first pass, so it is vetoed
  bool repair = false;            // Deep: a claim of the last pass fails its first votes, then is repaired
  bool plain_simulation = false;  // one simulation of each pass comes without a visualization
  bool nine_gates = false;        // at least nine practicality gates (second reviews fill up)
  // About this many events in all, four fifths of them thinking deltas over 24 theory units;
  // 0 for an ordinary run.
  std::size_t long_run_events = 0;

  bool any() const { return veto || repair || plain_simulation || nine_gates || long_run_events > 0; }
};

// Units of a long run, and the gates a forced nine-gate run has at least.
constexpr std::size_t kLongRunUnits = 24;
constexpr std::size_t kForcedGates = 9;

// Reads a comma-separated list of "veto", "repair", "plain-simulation" and "nine-gates" ("" or
// "none" for none) into `into`; an error text for an unknown name.
std::optional<std::string> parse_forced_cases(const std::string& text, Scenario& into);

}  // namespace sagewell::engine
