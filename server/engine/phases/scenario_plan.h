#pragma once
// The plan of a run under its scenario: a long run fills its theory network to 24 units, a forced
// nine-gate run its practicality network to nine gates, by second readings of the same agents.
#include "engine/planner.h"
#include "engine/scenario.h"

namespace sagewell::engine {

void widen_plan(Plan& plan, const Scenario& scenario);

}  // namespace sagewell::engine
