#pragma once
// Practicality and repair: every gate votes on every claim; in Deep runs failing claims are
// revised against the gates that scored them low and voted on again; a veto restarts the
// theory network.
#include "engine/phases/run_context.h"
#include "engine/run_state.h"

namespace sagewell::engine {

double average(const RunContext& ctx, const Claim& claim);
// Fully voted and at or above the feasibility threshold.
bool approved(const RunContext& ctx, const Claim& claim);

void run_practicality(RunContext& ctx, Pass& pass);
void run_repair(RunContext& ctx, Pass& pass);
void announce_veto(RunContext& ctx, const Pass& pass, int restart_number);

}  // namespace sagewell::engine
