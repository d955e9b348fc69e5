#pragma once
// The final record phase: claims judged, the termination reason announced, and the final
// analysis record built from the pass and the run's totals.
#include <nlohmann/json.hpp>

#include "engine/phases/run_context.h"
#include "engine/run_state.h"

namespace sagewell::engine {

nlohmann::json close_run(RunContext& ctx, const Pass& pass);

}  // namespace sagewell::engine
