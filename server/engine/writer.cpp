/*
 * Writes the prose and Markdown of the analysis from the cash model's figures, the brief, the lens
 * templates and the option texts. vocabulary_for gathers the words that fill() puts into lens
 * templates, and the unit texts are built from them. recommendation_content writes the body of one
 * recommendation, and final_output sets finished bodies under their headings together with review
 * lines and gate tables. The functions keep no state between calls; the one source of variation is
 * the Rng handed to unit_thinking, so an equal generator state and equal inputs give equal text.
 */
#include "engine/writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>

#include "engine/model_report.h"
#include "engine/text.h"

namespace sagewell::engine {
namespace {

std::string months_text(double months) {
  // Rounds before choosing the singular, so 1.4 reads "1 month" and 0.4 reads "0 months".
  const auto n = static_cast<int>(std::lround(months));
  return std::to_string(n) + (n == 1 ? " month" : " months");
}

std::string quote(const std::string& text) { return "\"" + text + "\""; }

// Picks `count` distinct items starting at a random offset, keeping their order.
std::vector<std::string> pick(const std::vector<std::string>& items, std::size_t count, Rng& rng) {
  std::vector<std::string> out;
  // Leaves before the draw: an empty list has no valid offset, and the generator is not advanced.
  if (items.empty()) return out;
  const std::size_t start = rng.below(items.size());
  // The cap keeps an item from being taken twice, and the modulo wraps round the end: with 5
  // items, a start of 4 and a count of 2, items 4 and 0 are picked.
  for (std::size_t i = 0; i < std::min(count, items.size()); ++i) {
    out.push_back(items[(start + i) % items.size()]);
  }
  return out;
}

// A table cell on one line; a "|" would end the cell early.
std::string table_cell(std::string text) {
  for (auto& c : text) {
    if (c == '|') c = '/';
    // A line break would end the table row, so it becomes a space.
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// The sign of the median carries the case: a positive value is a month, zero means that cash never
// went below zero, and a negative value means no payback within the horizon.
std::string payback_text(const EnsembleSummary& s, int horizon) {
  return s.median_payback_month > 0 ? months_text(s.median_payback_month)
         : s.median_payback_month == 0 ? "never below zero"
                                       : "beyond " + std::to_string(horizon) + " months";
}

}  // namespace

// Collects the named values for the lens templates, all as finished text. It works without
// options, falling back to a general phrase for the investment, but takes the plan from the front
// of fm.options, so the order of that list matters.
Vocabulary vocabulary_for(const BriefProfile& brief, const FinancialModel& fm) {
  const auto& in = fm.inputs;
  // Names ("Harbor", "Beaverton") read wrongly in lower case inside a sentence: only words the
  // brief also writes in lower case stand in for its topic.
  std::vector<std::string> common;
  for (const auto& k : brief.keywords) {
    const auto at = brief.problem.find(k);
    // The byte before the match must not be a letter or digit, so "art" is not accepted from
    // inside "start". The cast is needed because isalnum is undefined for negative char values,
    // which non-ASCII bytes can give.
    if (at != std::string::npos && (at == 0 || !std::isalnum(static_cast<unsigned char>(brief.problem[at - 1])))) {
      common.push_back(k);
    }
  }
  auto keyword = [&](std::size_t i) {
    // Accepted keywords fill the slots from the front and general words take the rest: with one
    // accepted keyword, k2 is "the offer" and k3 is "costs".
    if (i < common.size()) return common[i];
    return std::string(i == 0 ? "demand" : i == 1 ? "the offer" : "costs");
  };
  const OptionOutlook* plan = fm.options.empty() ? nullptr : &fm.options.front();
  // Revenue is given per year, so 40,000 a month goes in as 480,000. The milestone is the ramp but
  // at least month 6: a ramp of 4 gives "6", one of 9 gives "9".
  return {{"topic", brief.topic},
          {"subject", brief.subject},
          {"k1", keyword(0)},
          {"k2", keyword(1)},
          {"k3", keyword(2)},
          {"investment", plan ? commitment_phrase(*plan, fm) : std::string("the plan's spending")},
          {"revenue", fm.money(in.monthly_revenue * 12)},
          {"currency", in.currency},
          {"margin", format_percent(in.margin)},
          {"growth", format_percent(in.growth)},
          {"horizon", std::to_string(in.horizon_months)},
          {"milestone", std::to_string(std::max(6, in.ramp_months))}};
}

// Builds the two halves of a unit's reasoning: an opening on the question, sources and figures,
// and a closing on results, risk and solution. With `simulated` false the simulation sentences are
// left out, while the risk and solution parts are still written.
Thinking unit_thinking(const Lens& lens, const std::string& framework, const BriefProfile& brief,
                       const FinancialModel& fm, const OptionOutlook& option, const OptionText& option_words,
                       const std::vector<Chunk>& references, bool simulated, Rng& rng) {
  const auto words = vocabulary_for(brief, fm);
  Thinking t;
  // A reference into the result, so the appends below build up the returned object itself.
  std::string& o = t.opening;
  o += "Reading the brief through " + framework + " — " + fill(lens.question, words) + "\n\n";
  const auto observations = pick(lens.observations, 2, rng);
  for (const auto& obs : observations) o += fill(obs, words) + " ";
  o += "\n\n";
  // Quotes at most two sources, in the order given; the first also names its page.
  for (std::size_t i = 0; i < references.size() && i < 2; ++i) {
    const auto& r = references[i];
    o += (i == 0 ? "*" + r.document_name + "* (p. " + std::to_string(r.page) + ") bears on this: "
                 : "A second source, *" + r.document_name + "*, adds: ") +
         quote(lead_sentence(r.text, 32)) + "\n\n";
  }
  const auto read = figures_read(brief, 4);
  o += read.empty() ? "The brief gives no figures, so the model works from stated assumptions."
                    : "The brief gives " + read + ".";
  if (simulated) o += " Running the cash model to see the spread of outcomes.";
  o += "\n\n";

  std::string& c = t.closing;
  const auto& s = option.summary;
  const auto horizon = std::to_string(option.model.horizon_months);
  if (simulated) {
    c += "Across the " + std::to_string(fm.paths) + " simulated paths the median net present value is " +
         fm.money(s.npv_p50) + " (P10 " + fm.money(s.npv_p10) + ", P90 " + fm.money(s.npv_p90) + "); " +
         format_percent(s.probability_payback) + " of paths pay back within " + horizon + " months";
    // Zero and negative medians stand for special cases, as in payback_text, so only a positive
    // one is named as a month.
    if (s.median_payback_month > 0) c += ", typically after " + months_text(s.median_payback_month);
    c += ".";
    // The chance of running short is stated only beside a cash figure it can be compared with.
    if (fm.inputs.cash_given) {
      c += " In " + format_percent(s.probability_unfunded) + " of paths the plan needs more than the " +
           fm.money(fm.inputs.cash_on_hand) + " on hand.";
    }
    c += "\n\n";
  }
  // The risk and solution paragraphs close the text in this order, with their labels in capitals.
  c += "KEY RISKS: " + fill(lens.risk, words) + "\n\n";
  c += "SOLUTION: " + option_words.summary;
  return t;
}

std::string lens_insight(const Lens& lens, const Vocabulary& words) { return fill(lens.insight, words); }

// Takes a ready vocabulary, so one result of vocabulary_for can serve several lenses.
std::string solution_content(const Lens& lens, const OptionText& option, const Vocabulary& words) {
  return option.core + " " + lens_insight(lens, words);
}

// Opens with the option's core and lists each member's insight under its unit name. The pointers
// are only read, and each must point to a live Solution.
std::string synthesis_content(const std::vector<const Solution*>& members, const OptionText& option) {
  std::string out = "MERGED SOLUTION: " + option.core + "\n\n";
  for (const auto* m : members) out += "- **" + m->unit_name + "**: " + m->insight + "\n";
  return out;
}

std::string verdict_label(Verdict verdict) {
  // Has no default case, so compilers that check enum switches can point out a new verdict left
  // unhandled here. The return after the switch covers values outside the enum.
  switch (verdict) {
    case Verdict::go: return "GO";
    case Verdict::conditional_go: return "Conditional GO";
    case Verdict::defer: return "DEFER";
    case Verdict::no_go: return "NO-GO";
    // The empty label tells final_output to leave out the label together with its full stop.
    case Verdict::rejected_alternative: return "";
  }
  return "";
}

// Gives the opening sentence of a recommendation. `reason` is used only for defer and no_go, and
// `overall` only for no_go, where it separates the verdict on the whole analysis from advice
// against one option.
std::string verdict_line(Verdict verdict, const OptionText& option, const std::string& reason, Verdict overall) {
  const auto title = quote(option.title);
  switch (verdict) {
    case Verdict::go:
      return "GO: we recommend " + title + " as set out below.";
    case Verdict::conditional_go:
      return "Conditional GO: we recommend " + title + ", subject to " + option.signal + ".";
    case Verdict::defer:
      return "DEFER: we recommend holding " + title + " " +
             (reason.empty() ? "until the checks that scored it below the threshold are met; the signal to watch is " +
                                   option.signal + "."
                             : reason);
    case Verdict::no_go:
      // With an overall verdict of go and no reason this reads: Not recommended: we advise against
      // "X" in its current form.
      return (overall == Verdict::no_go ? "NO-GO: we recommend against " : "Not recommended: we advise against ") +
             title + (reason.empty() ? " in its current form." : ": " + reason);
    case Verdict::rejected_alternative:
      return "Rejected alternative: the feasibility review scored " + title +
             " below the threshold, so it is recorded for reference only.";
  }
  return "";
}

// Writes the body in a fixed order: verdict, insights, revisions, outlook, risks, steps, evidence.
// Apart from the verdict, a part without data is skipped along with its heading. r.words must not
// be null, as it is dereferenced at once, whereas r.option may be.
std::string recommendation_content(const RecommendationText& r, const FinancialModel& fm) {
  std::string out = verdict_line(r.verdict, *r.words, r.verdict_reason, r.overall) + " " + r.words->core + "\n\n";
  for (const auto& insight : r.insights) out += insight + " ";
  if (!r.insights.empty()) out += "\n\n";
  for (const auto& revision : r.revisions) out += revision + "\n\n";

  if (r.option) {
    const auto& o = *r.option;
    const auto& m = o.model;
    const auto& s = o.summary;
    const auto& in = fm.inputs;
    const auto horizon = std::to_string(m.horizon_months);
    out += "#### Financial outlook\n\n";
    out += "| Metric | Value |\n| --- | --- |\n";
    // The outlay splits by the upfront share: 100,000 at 0.6 shows $60K as the first tranche and
    // $40K as the second. At a share of 1.0 there is one row without the tranche note.
    if (m.outlay > 0) {
      out += "| One-time outlay" + std::string(m.upfront_share < 1.0 ? " (first tranche)" : "") + " | " +
             fm.money(m.outlay * m.upfront_share) + " |\n";
      if (m.upfront_share < 1.0) {
        out += "| Second tranche (month " + std::to_string(m.second_tranche_month) + ") | " +
               fm.money(m.outlay * (1.0 - m.upfront_share)) + " |\n";
      }
    }
    if (m.monthly_fixed_costs > 0) out += "| Recurring costs a month | " + fm.money(m.monthly_fixed_costs) + " |\n";
    if (m.start_delay_months > 0) out += "| Start | month " + std::to_string(m.start_delay_months) + " |\n";
    out += "| Sales a month at the full rate (after " + months_text(m.ramp_months) + ") | " +
           fm.money(m.monthly_revenue) + " |\n";
    out += "| Operating cash a month at the full rate | " + fm.money(o.full_rate_profit) + " |\n";
    out += "| Peak cash need with sales on plan | " + fm.money(o.expected.peak_need) + " |\n";
    if (in.cash_given) {
      out += "| Cash on hand | " + fm.money(in.cash_on_hand) + " |\n";
      // The gap is shown only when the option cannot be funded, and only where cash on hand is
      // known.
      if (!o.fundable) out += "| Funding gap | " + fm.money(o.funding_gap) + " |\n";
    }
    out += "| Expected net present value (" + horizon + " months, " + format_percent(m.discount_rate) +
           " discount) | " + fm.money(s.npv_mean) + " |\n";
    out += "| Median payback across the simulated paths | " + payback_text(s, m.horizon_months) + " |\n";
    out += "| Chance of payback within " + horizon + " months | " + format_percent(s.probability_payback) + " |\n";
    out += "| Chance of a negative net present value | " + format_percent(s.probability_loss) + " |\n";
    if (in.cash_given) {
      out += "| Chance of needing more than the cash on hand | " + format_percent(s.probability_unfunded) + " |\n";
    }
    // The blank line closes the table, so that the next heading starts a block of its own.
    out += "\n";

    out += "#### Scenarios\n\n";
    out += "| Scenario | Net present value | Cumulative cash at month " + horizon + " |\n";
    out += "| --- | --- | --- |\n";
    out += "| Downside (P10) | " + fm.money(s.npv_p10) + " | " + fm.money(s.final_p10) + " |\n";
    out += "| Base (P50) | " + fm.money(s.npv_p50) + " | " + fm.money(s.final_p50) + " |\n";
    out += "| Upside (P90) | " + fm.money(s.npv_p90) + " | " + fm.money(s.final_p90) + " |\n\n";
  }

  if (!r.risks.empty()) {
    out += "#### Key risks\n\n";
    for (const auto& risk : r.risks) {
      // Works on a copy whose closing full stops are removed, so that the mitigation can follow in
      // the same sentence: "Costs run over." becomes "Costs run over; mitigation: ...".
      auto line = risk.risk;
      while (!line.empty() && line.back() == '.') line.pop_back();
      out += "- " + line;
      if (!risk.mitigation.empty()) out += "; mitigation: " + risk.mitigation;
      out += "\n";
    }
    out += "\n";
  }

  if (!r.steps.empty()) {
    out += "#### Implementation plan\n\n";
    for (std::size_t i = 0; i < r.steps.size(); ++i) {
      // Adds the full stop itself, so steps must come without one.
      out += std::to_string(i + 1) + ". " + r.steps[i] + ".\n";
    }
    out += "\n";
  }

  if (!r.evidence.empty()) {
    out += "#### Evidence base\n\n";
    for (std::size_t i = 0; i < r.evidence.size(); ++i) {
      const auto* chunk = r.evidence[i];
      // The lens names run parallel to the evidence by index, but the list may be shorter; entries
      // past its end are credited to "The analysis". The const reference keeps the temporary
      // string alive for the whole loop pass.
      const auto& who = i < r.evidence_lenses.size() ? r.evidence_lenses[i] : std::string("The analysis");
      out += who + " drew on *" + chunk->document_name + "* (p. " + std::to_string(chunk->page) +
             "): " + quote(lead_sentence(chunk->text, 30)) + "\n\n";
    }
  }
  // Every part ends in blank lines; trimming the last ones lets final_output set its own spacing.
  return trim(out);
}

std::string practicality_review_line(const FinalItem& item) {
  // An empty state reads as "recommendation", and underscores in other states become spaces for
  // the reader.
  auto state = item.validation_state.empty() ? std::string("recommendation") : item.validation_state;
  std::replace(state.begin(), state.end(), '_', ' ');
  // Tests whether a score is present, not its value: a score of 0 is still printed as "0.0".
  if (!item.score) return "Practicality review: not scored (" + state + ")";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", *item.score);
  return "Practicality review: " + std::string(buffer) + " of 100 (" + state + ")";
}

// Puts the report together: summary, recommendations, vetoed solutions, then the model text, which
// is appended as it stands. Item contents must already be Markdown, as only the cells of the gate
// table are cleaned up here.
std::string final_output(Verdict overall, const std::string& summary,
                         const std::vector<FinalItem>& recommendations,
                         const std::vector<FinalItem>& vetoed, const std::string& model) {
  std::string out = "## Executive summary\n\n";
  const auto label = verdict_label(overall);
  // With a label this reads "GO. " before the summary; without one the summary stands alone.
  out += (label.empty() ? "" : label + ". ") + summary + "\n\n";
  auto section = [&](const std::string& heading, const std::vector<FinalItem>& items) {
    // A list without items leaves no bare heading behind.
    if (items.empty()) return;
    out += "## " + heading + "\n\n";
    for (const auto& item : items) {
      out += "### " + item.title + "\n\n" + practicality_review_line(item) + "\n\n";
      if (!item.gate_risks.empty()) {
        out += "| Practicality unit | Score | Risks | Mitigations |\n| --- | --- | --- | --- |\n";
        for (const auto& r : item.gate_risks) {
          // Free text passes through table_cell to keep each gate on one row, and a missing
          // mitigation shows as "none" instead of an empty cell.
          out += "| " + table_cell(r.gate) + " | " + std::to_string(r.score) + " | " + table_cell(r.risk) + " | " +
                 table_cell(r.mitigation.empty() ? "none" : r.mitigation) + " |\n";
        }
        out += "\n";
      }
      out += item.content + "\n\n";
      if (!item.reasoning.empty()) out += "Reasoning: " + item.reasoning + "\n\n";
      if (!item.steps.empty()) {
        out += "Next steps:\n";
        for (const auto& step : item.steps) out += "- " + step + "\n";
        out += "\n";
      }
    }
  };
  section("Recommendations", recommendations);
  section("Vetoed Solutions", vetoed);
  if (!model.empty()) out += model + "\n";
  return trim(out);
}

}  // namespace sagewell::engine
