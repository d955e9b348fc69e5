/*
 * Ties a run's events to its modelled time: emit sends an event and adds its duration, wait_until
 * moves the time forward to a mark, and audit collects entries apart from that stream.
 */
#include "engine/phases/run_context.h"

namespace sagewell::engine {

using nlohmann::json;

// Members are set in their declared order, so started_ms is ready when the budget takes it. The
// run and the hooks are held by reference and must outlive the context.
RunContext::RunContext(const EngineRun& run_in, const EngineHooks& hooks_in)
    : run(run_in), p(run_in.params), hooks(hooks_in), rng(run_in.seed), started_ms(hooks_in.clock_ms()),
      budget(run_in.params, started_ms) {}

json RunContext::event(const std::string& type, json fields) const {
  json e = {{"type", type}, {"analysis_id", run.analysis_id}};
  // A given field replaces type or analysis_id if it uses the same key.
  e.update(fields);
  return e;
}

void RunContext::emit(const std::string& type, json fields, int realistic_ms) {
  if (listening) {
    // A false from the hook is kept, so the pause just below is skipped too.
    listening = hooks.emit(event(type, std::move(fields)));
    if (listening && realistic_ms > 0) hooks.pause(realistic_ms);
  }
  modelled_ms += realistic_ms;
}

void RunContext::wait_until(std::int64_t modelled) {
  if (modelled <= modelled_ms) return;
  if (listening) hooks.pause(static_cast<int>(modelled - modelled_ms));
  modelled_ms = modelled;
}

void RunContext::audit(const std::string& type, const std::string& agent_id, std::int64_t input,
                       std::int64_t output, int latency, json details) {
  json entry = {{"event_type", type}, {"input_tokens", input}, {"output_tokens", output},
                {"latency_ms", latency}, {"details", std::move(details)}};
  if (!agent_id.empty()) entry["agent_id"] = agent_id;
  audit_trail.push_back(std::move(entry));
}

json RunContext::unit_identity(const TheoryUnitPlan& u) const {
  return {{"unit_id", u.unit_id}, {"agent_id", u.agent.id}, {"agent_name", u.agent.name}, {"unit_name", u.agent.name}};
}

std::string RunContext::category_of(const TheoryUnitPlan& u) {
  return u.agent.category_name.empty() ? "General" : u.agent.category_name;
}

}  // namespace sagewell::engine
