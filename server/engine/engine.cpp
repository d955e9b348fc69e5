/*
 * Drives one analysis from the request to its result. The brief is read once; then each pass runs
 * theory units, compression, practicality and, in full mode, repair, sharing state through the
 * RunContext. A pass without an approved claim may be restarted, and the last pass goes to
 * close_run. Standard exceptions on the way become an error record naming the stage.
 */
#include "engine/engine.h"

#include <algorithm>
#include <stdexcept>

#include "engine/phases/brief_reading.h"
#include "engine/phases/closing.h"
#include "engine/phases/compression_phase.h"
#include "engine/phases/practicality_repair.h"
#include "engine/phases/run_context.h"
#include "engine/phases/theory_units.h"
#include "engine/random.h"

namespace sagewell::engine {
namespace {

using nlohmann::json;

std::string exception_name(const std::exception& e) {
  if (dynamic_cast<const std::out_of_range*>(&e)) return "OutOfRange";
  if (dynamic_cast<const std::invalid_argument*>(&e)) return "InvalidArgument";
  if (dynamic_cast<const json::exception*>(&e)) return "JsonError";
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "OutOfMemory";
  // Stands after the more specific checks and also catches types derived from runtime_error.
  if (dynamic_cast<const std::runtime_error*>(&e)) return "RuntimeError";
  return "Exception";
}

json failure(const RunContext& ctx, const std::string& code, const std::string& detail) {
  return {{"error_code", code},
          {"detail", detail},
          {"message", "The analysis failed during " + ctx.stage + "."},
          {"stage", ctx.stage},
          {"status_code", 500}};
}

// The phases in order; a veto sends the run back to the theory units until something is
// approved or the restarts run out.
json run_phases(RunContext& ctx) {
  read_brief(ctx);
  announce_units(ctx);
  const auto& p = ctx.p;
  const auto& forced = ctx.run.scenario;
  // A forced veto takes the first pass; a forced repair the pass that may then be approved.
  const bool veto_first = forced.veto && p.full_mode() && p.max_veto_restarts > 0;
  // With a forced veto on pass 0, the forced repair waits for pass 1; without one it applies to
  // pass 0.
  const bool repair_forced = forced.repair && p.full_mode() && p.max_repair_iterations > 0;
  int restarts = 0;
  Pass pass;
  for (;;) {
    // Each restart begins with an empty pass, so no claims of a vetoed one carry over.
    pass = Pass{};
    ctx.veto_forced_pass = veto_first && restarts == 0;
    ctx.repair_forced_pass = repair_forced && restarts == (veto_first ? 1 : 0);
    run_theory_units(ctx, pass, restarts);
    run_compression(ctx, pass);
    run_practicality(ctx, pass);
    // A pass the review setting holds under the threshold goes straight to its veto.
    if (p.full_mode() && !ctx.veto_forced_pass) run_repair(ctx, pass);
    const bool any_approved = std::any_of(pass.claims.begin(), pass.claims.end(),
                                          [&](const Claim& c) { return approved(ctx, c); });
    // Outside full mode there is a single pass. With max_veto_restarts at 2, full mode makes at
    // most three.
    if (!p.full_mode() || any_approved || ctx.budget.exhausted() || pass.claims.empty() ||
        restarts >= p.max_veto_restarts) {
      // Stays false when the budget ran out or there were no claims, so it marks only runs ended
      // by the restart limit.
      ctx.restarts_exhausted = p.full_mode() && !any_approved && !pass.claims.empty() &&
                               !ctx.budget.exhausted() && restarts >= p.max_veto_restarts;
      break;
    }
    ++restarts;
    announce_veto(ctx, pass, restarts);
  }
  ctx.veto_restarts = restarts;
  // Set before closing so that a failure there is reported under this stage.
  ctx.stage = "finalizing";
  return close_run(ctx, pass);
}

}  // namespace

// nlohmann::json sorts object keys by default, so bodies that differ only in key order give the
// same seed.
std::uint64_t seed_for_request(const nlohmann::json& body) { return fnv1a(body.dump()); }

EngineOutcome run_analysis(const EngineRun& run, const EngineHooks& hooks) {
  // Declared outside the try block so that the handler can still read the stage reached.
  RunContext ctx(run, hooks);
  try {
    return EngineOutcome{run_phases(ctx), std::nullopt};
  } catch (const std::exception& e) {
    return EngineOutcome{nullptr, failure(ctx, std::string("exception:") + exception_name(e), e.what())};
  }
}

nlohmann::json complete_event(const std::string& analysis_id, const nlohmann::json& result) {
  return {{"type", "complete"}, {"analysis_id", analysis_id}, {"output", result}};
}

nlohmann::json error_event(const std::string& analysis_id, const nlohmann::json& error) {
  // Works on a copy; the error's fields stay at the top level, whereas complete_event nests its
  // result under output.
  json e = error;
  e["type"] = "error";
  e["analysis_id"] = analysis_id;
  return e;
}

}  // namespace sagewell::engine
