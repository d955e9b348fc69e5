#include "engine/phases/scenario_plan.h"

#include <string>
#include <vector>

namespace sagewell::engine {
namespace {

// Copies of the planned units, agent after agent and round after round, until `wanted`; each copy
// gets its own unit id and a name that tells it apart, so a client shows it as its own unit.
template <typename UnitPlan, typename Name>
void fill_with_copies(std::vector<UnitPlan>& units, std::size_t wanted, Name name_for) {
  const std::size_t originals = units.size();
  if (originals == 0) return;
  for (std::size_t n = originals; n < wanted; ++n) {
    UnitPlan copy = units[n % originals];
    const std::size_t round = n / originals + 1;
    copy.unit_id += "-" + std::to_string(round);
    copy.agent.name = name_for(copy.agent.name, round);
    units.push_back(std::move(copy));
  }
}

std::string ordinal(std::size_t n) {
  static const char* const words[] = {"first", "second", "third", "fourth", "fifth",
                                      "sixth", "seventh", "eighth", "ninth"};
  return n >= 1 && n <= 9 ? words[n - 1] : std::to_string(n) + "th";
}

}  // namespace

void widen_plan(Plan& plan, const Scenario& scenario) {
  if (scenario.long_run_events > 0) {
    if (plan.theory.size() > kLongRunUnits) plan.theory.resize(kLongRunUnits);
    fill_with_copies(plan.theory, kLongRunUnits, [](const std::string& name, std::size_t round) {
      return name + " (" + ordinal(round) + " reading)";
    });
  }
  if (scenario.nine_gates) {
    fill_with_copies(plan.practicality, kForcedGates, [](const std::string& name, std::size_t round) {
      return name + " (" + ordinal(round) + " review)";
    });
  }
}

}  // namespace sagewell::engine
