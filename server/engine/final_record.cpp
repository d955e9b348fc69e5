/*
 * Builds the JSON record that closes a run, with the written report inside it, from the assessed
 * outcomes. final_record walks the outcomes once and gathers their JSON entries, report items,
 * risks and gate scores; those collections then feed the charts, the compared options and the
 * report text. The order of the outcomes matters: the first is treated as the leading one, and
 * earlier ones claim a repeated insight, risk or citation before later ones can. Members, options
 * and gates are referred to by index, so the lists in the pass, the plan and the context must stay
 * aligned.
 */
#include "engine/final_record.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <optional>
#include <set>

#include "engine/context_sources.h"
#include "engine/model_report.h"
#include "engine/text.h"
#include "engine/visuals.h"

namespace sagewell::engine {
namespace {

using nlohmann::json;


// Formats seconds since 1970 as UTC, so 0 gives "1970-01-01T00:00:00Z". gmtime_r fills the local
// tm, where gmtime would use a buffer shared between threads.
std::string iso_time(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buffer;
}

// Speaks about the first outcome as the leading one, so the caller's order decides which option is
// presented. The empty case has to return early, because front() needs an element.
std::string executive_summary(const std::vector<Outcome>& outcomes, const RecordContext& ctx) {
  if (outcomes.empty()) {
    return "The run ended before the theory network produced a conclusion; no option was assessed.";
  }
  const auto& top = outcomes.front();
  const auto& text = ctx.option_texts[top.claim->option];
  const auto& option = ctx.model.options[top.claim->option];
  // When the first option is a named one, the whole list of options was compared; otherwise the
  // count is that of the outcomes assessed.
  const auto count = ctx.model.options.front().option.named ? ctx.model.options.size() : outcomes.size();
  const bool recommended = top.verdict == Verdict::go || top.verdict == Verdict::conditional_go;
  std::string out = recommended ? "\"" + text.title + "\" leads the " + std::to_string(count) +
                                      " options compared. "
                                : "None of the " + std::to_string(count) +
                                      " options compared is ready as it stands; the closest is \"" +
                                      text.title + "\". ";
  out += text.core;
  if (top.score_available) {
    char buffer[200];
    std::snprintf(buffer, sizeof buffer, " Its feasibility averages %.1f of 100 against a threshold of %.0f.",
                  average_feasibility(*top.claim, ctx.plan.practicality), ctx.run.params.feasibility_threshold);
    out += buffer;
  }
  out += " The model gives it an expected net present value of " + ctx.model.money(option.summary.npv_mean) +
         " over " + std::to_string(option.model.horizon_months) + " months and a " +
         format_percent(option.summary.probability_loss) + " chance of a negative one.";
  if (!top.verdict_reason.empty() && !recommended) {
    // A reason that starts with "until " cannot follow "because" directly: "until funding is
    // secured" becomes "because it must wait until funding is secured". Other reasons are used as
    // they stand.
    out += " It is held back because " + (top.verdict_reason.rfind("until ", 0) == 0
                                              ? "it must wait " + top.verdict_reason
                                              : top.verdict_reason);
  }
  int approved_count = 0, vetoed_count = 0;
  for (const auto& o : outcomes) {
    approved_count += o.status == "approved" ? 1 : 0;
    vetoed_count += o.vetoed ? 1 : 0;
  }
  out += " " + std::to_string(approved_count) + " of the " + std::to_string(outcomes.size()) +
         " recommendations assessed passed the practicality review";
  if (vetoed_count > 0) out += " and " + std::to_string(vetoed_count) + " were vetoed";
  out += ".";
  return out;
}

// Counts claims that were repaired at least once, and each of them ends up either recovered or
// failed, so those two add up to the first figure. The number of iterations comes from the run
// totals and is not summed from these claims.
json repair_stats(const std::vector<Outcome>& outcomes, const RunTotals& totals) {
  int repaired = 0, recovered = 0, failed = 0;
  for (const auto& o : outcomes) {
    if (o.claim->repair_iterations == 0) continue;
    ++repaired;
    if (o.status == "approved") {
      ++recovered;
    } else {
      ++failed;
    }
  }
  return {{"recommendations_repaired", repaired},
          {"recommendations_recovered", recovered},
          {"recommendations_failed_after_repairs", failed},
          {"total_repair_iterations", totals.repair_iterations}};
}

// The report's closing sections: the financial model, then the material the run read.
std::string report_tail(const RecordContext& ctx, const std::vector<ComparedOption>& compared) {
  auto out = model_section(ctx.brief, ctx.model, compared);
  const auto sources = sources_section(ctx.run.params, ctx.brief);
  // The blank line is added together with the sources, so a run without any does not end in empty
  // lines.
  if (!sources.empty()) out += "\n\n" + trim(sources);
  return out;
}

}  // namespace

json final_record(const Pass& pass, const std::vector<Outcome>& outcomes, const RecordContext& ctx,
                  const std::string& termination, const RunTotals& totals, Rng& rng) {
  const bool any_recommended = std::any_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return !o.vetoed; });
  json recommendations = json::array(), vetoed = json::array();
  std::vector<FinalItem> final_recs, final_vetoed;
  std::vector<RiskPoint> risk_points;
  // Sum of scores and number of votes, by gate index. Being a map, it also hands the gates to the
  // charts in index order.
  std::map<std::size_t, std::pair<double, int>> gate_totals;
  // Runs parallel to the model's options. An entry that is still empty after the loop means that
  // no outcome argued for that option.
  std::vector<std::string> option_verdicts(ctx.model.options.size());
  // No sentence is said twice across the recommendations: an insight, risk or citation already
  // given by an earlier one is left out of the later ones.
  std::set<std::string> said;
  (void)rng;
  const Verdict overall = overall_verdict(outcomes);
  for (const auto& o : outcomes) {
    const Claim& c = *o.claim;
    const auto& option = ctx.model.options[c.option];
    const auto& words = ctx.option_texts[c.option];
    // Several outcomes may share an option; the first of them sets its verdict and later ones
    // leave it alone.
    if (option_verdicts[c.option].empty()) {
      option_verdicts[c.option] = o.verdict == Verdict::rejected_alternative ? "rejected" : verdict_label(o.verdict);
    }

    RecommendationText text;
    text.verdict = o.verdict;
    text.option = &option;
    text.words = &words;
    text.verdict_reason = o.verdict_reason;
    text.overall = overall;
    text.revisions = c.revisions;
    // The same index picks a member's solution and its unit, so pass.solutions and pass.units have
    // to match position by position.
    for (auto m : c.members) {
      const auto& s = pass.solutions[m];
      // The size test must stand before the insert. Once three insights are held, a fourth is not
      // marked as said and stays free for a later recommendation.
      if (text.insights.size() < 3 && said.insert(s.insight).second) text.insights.push_back(s.insight);
      const auto& unit = pass.units[m];
      // Only a unit's first reference is considered. The "document " prefix keeps ids apart from
      // the sentences kept in the same set. The two evidence lists grow together, so an entry and
      // its lens share an index.
      if (!unit.references.empty() && text.evidence.size() < 3 &&
          said.insert("document " + unit.references.front().document_id).second) {
        text.evidence.push_back(&unit.references.front());
        text.evidence_lenses.push_back(s.unit_name);
      }
    }
    json scores = json::array();
    std::vector<std::pair<int, RiskLine>> risks;
    std::vector<GateRisk> gate_risks;
    for (const auto& [g, record] : c.votes) {
      const auto& gate = ctx.plan.practicality[g];
      const auto& v = record.vote;
      scores.push_back({{"unit_id", gate.unit_id}, {"agent_id", gate.agent.id},
                        {"agent_name", gate.agent.name}, {"dimension", gate.rule.dimension},
                        {"weight", gate.rule.weight}, {"score", v.score}, {"verdict", v.verdict},
                        {"justification", v.justification}, {"risks", v.risks},
                        {"challenges", v.challenges}, {"mitigations", v.mitigations}});
      for (std::size_t k = 0; k < v.risks.size(); ++k) {
        const auto mitigation = k < v.mitigations.size() ? v.mitigations[k] : std::string();
        // As a reader pairs them: the mitigation at the same place, else the gate's first one.
        const auto paired = !mitigation.empty() ? mitigation : v.mitigations.empty() ? std::string() : v.mitigations.front();
        // The two lists treat a missing mitigation differently. With three risks and one
        // mitigation, gate_risks gives that mitigation to all three, while the risk lines leave
        // the second and third without one.
        gate_risks.push_back({gate.agent.name, v.score, v.risks[k], paired});
        risks.push_back({v.score, {v.risks[k], mitigation}});
        // Risks of vetoed outcomes stay out of the chart as long as something else was
        // recommended. When everything was vetoed they are let in, so the chart still has risks to
        // show.
        if (!o.vetoed || !any_recommended) risk_points.push_back(risk_point(v.risks[k], mitigation, v.score));
      }
      auto& total = gate_totals[g];
      total.first += v.score;
      total.second += 1;
    }
    // Puts the risks named by the lowest-scoring gates first, since just four are kept below. The
    // stable sort leaves risks with equal scores in the order they were gathered.
    std::stable_sort(risks.begin(), risks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [score, line] : risks) {
      if (text.risks.size() < 4 && said.insert(line.risk).second) text.risks.push_back(line);
    }
    text.steps = words.steps;
    // Comes after the insights, evidence, risks and steps are filled in, because the content is
    // written from them.
    const auto content = recommendation_content(text, ctx.model);

    // To one decimal, as every text states it: the record and the text carry the same score.
    const double avg = std::round(average_feasibility(c, ctx.plan.practicality) * 10.0) / 10.0;
    std::vector<std::string> gate_notes;
    for (const auto& [g, record] : c.votes) {
      gate_notes.push_back(ctx.plan.practicality[g].agent.name + " " + std::to_string(record.vote.score) +
                           " (" + record.vote.verdict + ")");
    }
    std::vector<std::string> unit_names;
    for (auto m : c.members) unit_names.push_back(pass.solutions[m].unit_name);
    std::string reasoning;
    // Without votes there is no average to quote, so the reasoning then opens with the cash model.
    if (!c.votes.empty()) {
      char buffer[160];
      std::snprintf(buffer, sizeof buffer, "Average feasibility %.1f of 100 across %zu practicality gates against a threshold of %.0f",
                    avg, c.votes.size(), ctx.run.params.feasibility_threshold);
      reasoning = std::string(buffer) + ": " + join(gate_notes, ", ") + ". ";
    }
    reasoning += "The cash model gives \"" + words.title + "\" a " + format_percent(option.summary.probability_loss) +
                 " chance of a negative net present value";
    // A chance of running out of cash is stated only when the cash on hand was given as an input.
    if (ctx.model.inputs.cash_given) {
      reasoning += " and a " + format_percent(option.summary.probability_unfunded) +
                   " chance of needing more than the cash on hand";
    }
    reasoning += ". Synthesised from " + join_readable(unit_names) + ".";
    if (c.repair_iterations > 0) {
      reasoning += " Revised in " + std::to_string(c.repair_iterations) + " repair pass" +
                   (c.repair_iterations > 1 ? "es" : "") + ".";
    }

    json actions = json::array();
    const char* timeframes[] = {"Month 1", "Months 1-3", "Month 6"};
    for (std::size_t i = 0; i < text.steps.size(); ++i) {
      // The first step gets "Month 1", the second "Months 1-3", and the third and later ones share
      // "Month 6", as the index is capped at 2.
      actions.push_back({{"description", text.steps[i]}, {"timeframe", timeframes[std::min<std::size_t>(i, 2)]}});
    }
    json item = {{"id", c.id},
                 {"title", c.title},
                 {"content", content},
                 {"reasoning", reasoning},
                 {"status", o.status},
                 {"validation_state", o.validation_state},
                 {"score_available", o.score_available},
                 {"partial_scoring", o.partial},
                 {"feasibility_scores", scores},
                 {"suggested_actions", actions},
                 {"contributing_units", unit_names},
                 {"stance", stance_name(c.stance)},
                 {"verdict", verdict_label(o.verdict)},
                 {"repair_iterations", c.repair_iterations}};
    // Left out altogether without votes, so a reader of the record must expect the key to be
    // absent.
    if (!c.votes.empty()) item["average_feasibility"] = avg;
    if (!o.validation_message.empty()) item["validation_message"] = o.validation_message;
    item["option"] = words.title;
    // The report item carries an average only when there are votes and the score counts as
    // available. A validation state, when set, takes the place of the plain status. gate_risks is
    // moved away here and must not be read afterwards.
    FinalItem final_item{c.title, content, reasoning, text.steps,
                         !c.votes.empty() && o.score_available ? std::optional<double>(avg) : std::nullopt,
                         o.validation_state.empty() ? o.status : o.validation_state, std::move(gate_risks)};
    // The JSON entry and the report item go to matching lists in the same step, which keeps both
    // in the same order.
    if (o.vetoed) {
      vetoed.push_back(std::move(item));
      final_vetoed.push_back(std::move(final_item));
    } else {
      recommendations.push_back(std::move(item));
      final_recs.push_back(std::move(final_item));
    }
  }


  // The charts show the leading option; with nothing assessed, the first option compared.
  const std::size_t headline = outcomes.empty() ? 0 : outcomes.front().claim->option;
  std::vector<GateScore> gates;
  for (const auto& [g, total] : gate_totals) {
    // Scores of 60 and 75 average 67.5. The chart is given 67.5, while the verdict is judged on
    // the rounded 68.
    const double avg = total.first / std::max(total.second, 1);
    gates.push_back({ctx.plan.practicality[g].agent.name, avg,
                     verdict_for(static_cast<int>(std::lround(avg)), ctx.run.params.feasibility_threshold)});
  }
  // Ranks by severity times likelihood, highest first. This must come before the duplicates are
  // dropped, so that the copy of a label that survives is its weightiest one.
  std::stable_sort(risk_points.begin(), risk_points.end(), [](const RiskPoint& a, const RiskPoint& b) {
    return a.severity * a.likelihood > b.severity * b.likelihood;
  });
  std::vector<RiskPoint> unique_risks;
  std::set<std::string> seen_labels;
  for (auto& r : risk_points) {
    // The label is copied into the set before the risk is moved, so the order of these two steps
    // matters. risk_points holds moved-from entries afterwards.
    if (seen_labels.insert(r.label).second) unique_risks.push_back(std::move(r));
  }
  VisualInputs visual_inputs{ctx.brief,  ctx.model, ctx.model.options[headline], ctx.option_texts[headline].title,
                             unique_risks, gates,     ctx.run.params.feasibility_threshold};
  // The options compared: every option the brief asks about, else those the run argued for.
  std::vector<ComparedOption> compared;
  for (std::size_t i = 0; i < ctx.model.options.size(); ++i) {
    // A named option is listed even when no outcome argued for it, and its verdict text is then
    // empty.
    if (ctx.model.options[i].option.named || !option_verdicts[i].empty()) {
      // Said as in the verdict lines, so the text as a whole reads as the overall verdict.
      const auto said_as = option_verdicts[i] == "NO-GO" && overall != Verdict::no_go ? "not recommended" : option_verdicts[i];
      compared.push_back({&ctx.model.options[i], ctx.option_texts[i].title, said_as});
    }
  }

  json result = {
      {"id", ctx.run.analysis_id},
      {"analysis_id", ctx.run.analysis_id},
      {"problem_statement", ctx.run.params.problem_statement},
      {"mode_used", ctx.run.params.analysis_mode},
      {"effort_level", ctx.run.params.effort_level},
      {"analysis_type", ctx.run.params.full_mode() ? "Deep analysis" : "Quick analysis"},
      {"created_at", ctx.run.created_at},
      {"generated_at", iso_time(ctx.run.created_at)},
      {"recommendations", recommendations},
      {"vetoed_solutions", vetoed},
      {"response_visuals", response_visuals(visual_inputs)},
      {"audit_trail", totals.audit},
      {"debate_rounds", totals.debate_rounds},
      {"veto_restarts", totals.veto_restarts},
      {"theory_units_created", totals.theory_units_created},
      {"total_tokens", totals.total_tokens},
      {"duration_ms", totals.duration_ms},
      {"modelled_duration_ms", totals.modelled_ms},
      {"termination_reason", termination},
      {"budget_usage", totals.budget_usage},
      {"repair_stats", repair_stats(outcomes, totals)},
      {"overall_verdict", verdict_label(overall)},
      {"final_output", final_output(overall, executive_summary(outcomes, ctx), final_recs, final_vetoed,
                                    report_tail(ctx, compared))},
      {"context_sources", sources_record(ctx.run.params, ctx.brief)},
      {"financial_model", model_record(ctx.model, ctx.option_texts, option_verdicts)},
  };
  result["request_parameters"] = request_parameters(ctx.run.params);
  // The use case profile wins over the decision type. With neither set the key is still written,
  // as null.
  const auto vertical = !ctx.run.params.use_case_profile.empty() ? ctx.run.params.use_case_profile : ctx.run.params.decision_type;
  result["vertical"] = vertical.empty() ? json(nullptr) : json(vertical);
  return result;
}

}  // namespace sagewell::engine
