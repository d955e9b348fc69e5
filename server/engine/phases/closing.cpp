/*
 * Ends a run: it judges the claims of the pass it is given, derives the termination reason from
 * the outcomes, announces it, and then builds the final record from the outcomes and the run's
 * totals. The reason must exist before the events go out, and the totals are gathered after them.
 */
#include "engine/phases/closing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "engine/brief.h"
#include "engine/budget.h"
#include "engine/compression.h"
#include "engine/final_record.h"
#include "engine/lens.h"
#include "engine/phases/pace.h"
#include "engine/practicality.h"
#include "engine/random.h"
#include "engine/run_state.h"
#include "engine/simulation.h"
#include "engine/simulation_view.h"
#include "engine/text.h"
#include "engine/writer.h"

namespace sagewell::engine {

using nlohmann::json;

json close_run(RunContext& ctx, const Pass& pass) {
  const RecordContext context{ctx.run,   ctx.brief,        ctx.words,
                              ctx.plan,  ctx.model,        ctx.option_texts,
                              ctx.restarts_exhausted, ctx.budget.exhausted()};
  // The outcomes are used twice, for the termination reason and for the record, so the two rest on
  // the same judgement.
  const auto outcomes = judge_claims(pass, context);
  const auto termination = termination_reason(outcomes, pass, context);
  // A run that reached its practicality gates ends no sooner than the client's hand-over.
  if (ctx.practicality_started_ms) ctx.wait_until(*ctx.practicality_started_ms + pace::practicality_window);
  ctx.emit("termination", {{"termination_reason", termination}}, pace::termination);
  ctx.audit("termination", "", 0, 0, pace::termination, {{"termination_reason", termination}});
  // Measured after the wait and the termination event, so the duration and the budget usage
  // derived from it cover both.
  const auto duration = ctx.now() - ctx.started_ms;
  // The values are matched by position, and several are plain counters that could be swapped
  // without an error.
  const RunTotals totals{ctx.audit_trail, ctx.debate_rounds, ctx.veto_restarts, ctx.theory_units_created, ctx.repair_iterations_total,
                         ctx.budget.usage(duration), ctx.budget.total_tokens(), duration, ctx.modelled_ms};
  Rng rng = ctx.rng.fork("final");
  return final_record(pass, outcomes, context, termination, totals, rng);
}

}  // namespace sagewell::engine
