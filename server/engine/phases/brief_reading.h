#pragma once
// Brief reading: the brief and its context profiled, the vocabulary of the run, the plan of
// theory and practicality units, and the opening events that announce the units.
#include "engine/phases/run_context.h"

namespace sagewell::engine {

void read_brief(RunContext& ctx);
// "debate_start" and "units_created", with their audit entries.
void announce_units(RunContext& ctx);

}  // namespace sagewell::engine
