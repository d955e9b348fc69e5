#include "engine/writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "engine/text.h"

namespace sagewell::engine {
namespace {

std::string months_text(double months) {
  const auto n = static_cast<int>(std::lround(months));
  return std::to_string(n) + (n == 1 ? " month" : " months");
}

std::string quote(const std::string& text) { return "\"" + text + "\""; }

// Picks `count` distinct items starting at a random offset, keeping their order.
std::vector<std::string> pick(const std::vector<std::string>& items, std::size_t count, Rng& rng) {
  std::vector<std::string> out;
  if (items.empty()) return out;
  const std::size_t start = rng.below(items.size());
  for (std::size_t i = 0; i < std::min(count, items.size()); ++i) {
    out.push_back(items[(start + i) % items.size()]);
  }
  return out;
}

std::string source_note(const Figure& f) {
  return f.source == 0 ? "" : " (attached context " + std::to_string(f.source) + ")";
}

// One figure as the brief wrote it, with the words that name its role.
std::string figure_phrase(const Figure& f) {
  // Amounts with their period in words ("$42,000 a month"), durations in months.
  std::string t = f.text;
  if (!f.period.empty() && !f.amount.empty()) t = f.amount + " " + per_period_text(f.period);
  if (f.role == Role::ramp || f.role == Role::horizon) {
    const auto n = static_cast<int>(std::lround(f.value));
    t = std::to_string(n) + (n == 1 ? " month" : " months");
  }
  if (f.approximate && f.low == f.high) t = "about " + t;
  switch (f.role) {
    case Role::current_revenue: return "current revenue of " + t;
    case Role::new_revenue: return "expected sales of " + t;
    case Role::outlay: return (f.label.empty() ? std::string("a one-time outlay") : f.label) + " of " + t;
    case Role::recurring_cost: return (f.label.empty() ? std::string("a recurring cost") : f.label) + " of " + t;
    case Role::cash_on_hand: return "cash on hand of " + t;
    case Role::margin: return "a margin of " + t;
    case Role::growth: return "growth of " + t;
    case Role::churn: return "churn of " + t;
    case Role::ramp: return "a ramp-up of " + t;
    case Role::horizon: return "a horizon of " + t;
    case Role::deadline: return "a deadline of " + t;
    case Role::price: return "a price of " + t;
    case Role::customers: return t + " " + f.label;
    case Role::headcount: return t + " " + f.label;
    case Role::other: return "";
  }
  return "";
}

std::string model_use(const Figure& f, const FinancialModel& fm) {
  const auto& in = fm.inputs;
  switch (f.role) {
    case Role::current_revenue: return "today's business: " + fm.money(in.current_annual_revenue) + " a year";
    case Role::new_revenue: return "sales at the full rate: " + fm.money(in.monthly_revenue) + " a month";
    case Role::outlay: return "one-time outlay: " + fm.money(in.outlay);
    case Role::recurring_cost: return "recurring cost: " + fm.money(monthly(f)) + " a month from the start";
    case Role::cash_on_hand: return "the most cash a plan may need: " + fm.money(in.cash_on_hand);
    case Role::margin: return "operating margin at full sales: " + format_percent(in.margin);
    case Role::growth: return "yearly growth of sales: " + format_percent(in.growth);
    case Role::churn: return "noted, not modelled";
    case Role::ramp: return "months to full sales: " + std::to_string(in.ramp_months);
    case Role::horizon: return "months the options are judged over: " + std::to_string(in.horizon_months);
    case Role::deadline: return "the date the plan works to";
    case Role::price: return in.revenue_basis.empty() ? "noted" : "revenue: " + in.revenue_basis;
    case Role::customers: return in.revenue_basis.empty() ? "noted" : "revenue: " + in.revenue_basis;
    case Role::headcount: return "noted";
    case Role::other: return "";
  }
  return "";
}

std::string cell(std::string text) {
  for (auto& c : text) {
    if (c == '|' || c == '\n') c = ' ';
  }
  return text;
}

std::string payback_text(const EnsembleSummary& s, int horizon) {
  return s.median_payback_month > 0 ? months_text(s.median_payback_month)
         : s.median_payback_month == 0 ? "never below zero"
                                       : "beyond " + std::to_string(horizon) + " months";
}

std::string expected_payback(const OptionOutlook& o) {
  if (o.expected.payback_month > 0) return "month " + std::to_string(o.expected.payback_month);
  if (o.expected.payback_month == 0) return "from the start";
  return "not within " + std::to_string(o.model.horizon_months) + " months";
}

}  // namespace

Vocabulary vocabulary_for(const BriefProfile& brief, const FinancialModel& fm) {
  const auto& in = fm.inputs;
  // Names ("Harbor", "Beaverton") read wrongly in lower case inside a sentence: only words the
  // brief also writes in lower case stand in for its topic.
  std::vector<std::string> common;
  for (const auto& k : brief.keywords) {
    const auto at = brief.problem.find(k);
    if (at != std::string::npos && (at == 0 || !std::isalnum(static_cast<unsigned char>(brief.problem[at - 1])))) {
      common.push_back(k);
    }
  }
  auto keyword = [&](std::size_t i) {
    if (i < common.size()) return common[i];
    return std::string(i == 0 ? "demand" : i == 1 ? "the offer" : "costs");
  };
  const OptionOutlook* plan = fm.options.empty() ? nullptr : &fm.options.front();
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

std::string figures_read(const BriefProfile& brief, std::size_t limit) {
  std::vector<std::string> parts;
  for (const auto& f : brief.figures) {
    const auto phrase = figure_phrase(f);
    if (!phrase.empty() && parts.size() < limit) parts.push_back(phrase + source_note(f));
  }
  return join_readable(parts);
}

Thinking unit_thinking(const Lens& lens, const std::string& framework, const BriefProfile& brief,
                       const FinancialModel& fm, const OptionOutlook& option, const OptionText& option_words,
                       const std::vector<Chunk>& references, bool simulated, Rng& rng) {
  const auto words = vocabulary_for(brief, fm);
  Thinking t;
  std::string& o = t.opening;
  o += "Reading the brief through " + framework + " — " + fill(lens.question, words) + "\n\n";
  const auto observations = pick(lens.observations, 2, rng);
  for (const auto& obs : observations) o += fill(obs, words) + " ";
  o += "\n\n";
  for (std::size_t i = 0; i < references.size() && i < 2; ++i) {
    const auto& r = references[i];
    o += (i == 0 ? "*" + r.document_name + "* (p. " + std::to_string(r.page) + ") bears on this: "
                 : "A second source, *" + r.document_name + "*, adds: ") +
         quote(lead_sentence(r.text, 32)) + "\n\n";
  }
  const auto read = figures_read(brief, 6);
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
    if (s.median_payback_month > 0) c += ", typically after " + months_text(s.median_payback_month);
    c += ".";
    if (fm.inputs.cash_given) {
      c += " In " + format_percent(s.probability_unfunded) + " of paths the plan needs more than the " +
           fm.money(fm.inputs.cash_on_hand) + " on hand.";
    }
    c += "\n\n";
  }
  c += "KEY RISKS: " + fill(lens.risk, words) + "\n\n";
  c += "SOLUTION: " + option_words.core;
  return t;
}

std::string lens_insight(const Lens& lens, const Vocabulary& words) { return fill(lens.insight, words); }

std::string solution_content(const Lens& lens, const OptionText& option, const Vocabulary& words) {
  return option.core + " " + lens_insight(lens, words);
}

std::string synthesis_content(const std::vector<const Solution*>& members, const OptionText& option) {
  std::string out = "MERGED SOLUTION: " + option.core + "\n\n";
  for (const auto* m : members) out += "- **" + m->unit_name + "**: " + m->insight + "\n";
  return out;
}

std::string verdict_label(Verdict verdict) {
  switch (verdict) {
    case Verdict::go: return "GO";
    case Verdict::conditional_go: return "Conditional GO";
    case Verdict::defer: return "DEFER";
    case Verdict::no_go: return "NO-GO";
    case Verdict::rejected_alternative: return "";
  }
  return "";
}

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
      return (overall == Verdict::no_go ? "NO-GO: we recommend against " : "Not recommended: we advise against ") +
             title + (reason.empty() ? " in its current form." : ": " + reason);
    case Verdict::rejected_alternative:
      return "Rejected alternative: the feasibility review scored " + title +
             " below the threshold, so it is recorded for reference only.";
  }
  return "";
}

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
      out += std::to_string(i + 1) + ". " + r.steps[i] + ".\n";
    }
    out += "\n";
  }

  if (!r.evidence.empty()) {
    out += "#### Evidence base\n\n";
    for (std::size_t i = 0; i < r.evidence.size(); ++i) {
      const auto* chunk = r.evidence[i];
      const auto& who = i < r.evidence_lenses.size() ? r.evidence_lenses[i] : std::string("The analysis");
      out += who + " drew on *" + chunk->document_name + "* (p. " + std::to_string(chunk->page) +
             "): " + quote(lead_sentence(chunk->text, 30)) + "\n\n";
    }
  }
  return trim(out);
}

std::string model_section(const BriefProfile& brief, const FinancialModel& fm,
                          const std::vector<ComparedOption>& compared) {
  std::string out = "## Financial model\n\n";
  bool any = false;
  std::string rows;
  for (const auto& f : brief.figures) {
    if (f.role == Role::other) continue;
    any = true;
    std::string what = capitalize(role_name(f.role));
    if (!f.label.empty() && (f.role == Role::outlay || f.role == Role::recurring_cost)) what += " (" + f.label + ")";
    rows += "| " + cell(f.text) + (f.approximate ? " (approximate)" : "") + " | " + cell(what) +
            (f.source == 0 ? "" : ", attached context " + std::to_string(f.source)) + " | " +
            cell(model_use(f, fm)) + " |\n";
  }
  const bool from_context = std::any_of(brief.figures.begin(), brief.figures.end(),
                                        [](const Figure& f) { return f.source > 0 && f.role != Role::other; });
  if (any) {
    out += std::string("### Figures read from the brief") + (from_context ? " and its context" : "") + "\n\n| As written | Read as | In the model |\n| --- | --- | --- |\n" + rows + "\n";
  } else {
    out += "The brief gives no figures; the model works from the assumptions below.\n\n";
  }
  if (!fm.conflicts.empty()) {
    out += "### Figures that disagree\n\n";
    for (const auto& c : fm.conflicts) out += "- " + c + "\n";
    out += "\n";
  }
  out += "### Assumptions\n\n";
  for (const auto& a : fm.assumptions) out += "- " + a + "\n";
  out += "\n";
  if (!compared.empty()) {
    const auto horizon = std::to_string(fm.inputs.horizon_months);
    out += "### Options compared\n\n";
    out += "| Option | Outlay | Monthly costs | Sales a month at full rate | Peak cash need | Pays its way (sales on plan) | "
           "Expected net present value | Chance of a negative net present value | Verdict |\n";
    out += "| --- | --- | --- | --- | --- | --- | --- | --- | --- |\n";
    for (const auto& c : compared) {
      const auto& o = *c.option;
      out += "| " + cell(c.title) + " | " + fm.money(o.model.outlay) + " | " + fm.money(o.model.monthly_fixed_costs) +
             " | " + fm.money(o.model.monthly_revenue) + " | " + fm.money(o.expected.peak_need) + " | " +
             expected_payback(o) + " | " + fm.money(o.summary.npv_mean) + " | " +
             format_percent(o.summary.probability_loss) + " | " + (c.verdict.empty() ? "not assessed" : c.verdict) +
             " |\n";
    }
    out += "\nEach option is simulated over " + horizon + " months with " + std::to_string(fm.paths) +
           " paths of monthly sales; the peak cash need and the month it pays its way are for sales on plan.\n";
  }
  return trim(out);
}

std::string final_output(Verdict overall, const std::string& summary,
                         const std::vector<FinalItem>& recommendations,
                         const std::vector<FinalItem>& vetoed, const std::string& model) {
  std::string out = "## Executive summary\n\n";
  const auto label = verdict_label(overall);
  out += (label.empty() ? "" : label + ". ") + summary + "\n\n";
  auto section = [&](const std::string& heading, const std::vector<FinalItem>& items) {
    if (items.empty()) return;
    out += "## " + heading + "\n\n";
    for (const auto& item : items) out += "- " + item.title + " — " + item.verdict_line + "\n";
    out += "\n";
    for (const auto& item : items) {
      out += "### " + item.title + "\n\n" + item.content + "\n\n";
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
