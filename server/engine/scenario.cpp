/*
 * Parses a list of case names into the four case switches of a Scenario, committing the result
 * only when the whole list is valid.
 */
#include "engine/scenario.h"

#include "common/text.h"

namespace sagewell::engine {

std::optional<std::string> parse_forced_cases(const std::string& text, Scenario& into) {
  // Working on a copy leaves `into` untouched when a name is unknown, and carries long_run_events
  // over unchanged.
  Scenario cases = into;
  // Switches set earlier are cleared, so the list replaces them.
  cases.veto = cases.repair = cases.plain_simulation = cases.nine_gates = false;
  for (auto name : split(text, ",")) {
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name == "veto") {
      cases.veto = true;
    } else if (name == "repair") {
      cases.repair = true;
    } else if (name == "plain-simulation") {
      cases.plain_simulation = true;
    } else if (name == "nine-gates") {
      cases.nine_gates = true;
    } else if (!name.empty() && name != "none") {
      return "unknown case " + name + " (veto, repair, plain-simulation, nine-gates)";
    }
  }
  into = cases;
  return std::nullopt;
}

}  // namespace sagewell::engine
