#pragma once
// Theory units: each unit reads its knowledge, takes a stance, runs its simulation when its lens
// is quantitative and thinks aloud; the units' steps are interleaved as if they ran in parallel.
#include "engine/phases/run_context.h"
#include "engine/run_state.h"

namespace sagewell::engine {

// One pass of the theory network; `restarts` vetoes so far lean the stances to caution.
void run_theory_units(RunContext& ctx, Pass& pass, int restarts);

}  // namespace sagewell::engine
