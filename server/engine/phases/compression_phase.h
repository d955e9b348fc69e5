#pragma once
// Compression: the connectivity rounds that merge similar solutions, reported round by round,
// and the syntheses (claims) that come out of the clusters.
#include "engine/phases/run_context.h"
#include "engine/run_state.h"

namespace sagewell::engine {

void run_compression(RunContext& ctx, Pass& pass);

}  // namespace sagewell::engine
