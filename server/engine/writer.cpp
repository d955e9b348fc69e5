#include "engine/writer.h"

#include <cmath>

#include "engine/text.h"

namespace sagewell::engine {
namespace {

std::string months_text(double months) {
  return std::to_string(static_cast<int>(std::lround(months))) + " months";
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

}  // namespace

Vocabulary vocabulary_for(const BriefProfile& brief) {
  const auto& f = brief.finance;
  auto keyword = [&](std::size_t i) {
    if (i < brief.keywords.size()) return brief.keywords[i];
    return std::string(i == 0 ? "demand" : i == 1 ? "the offer" : "costs");
  };
  const double revenue = f.revenue_given ? f.annual_revenue : f.investment * 1.6;
  return {{"topic", brief.topic},
          {"subject", brief.subject},
          {"k1", keyword(0)},
          {"k2", keyword(1)},
          {"k3", keyword(2)},
          {"investment", format_money(f.investment, f.currency)},
          {"tranche", format_money(f.investment * 0.45, f.currency)},
          {"revenue", format_money(revenue, f.currency)},
          {"currency", f.currency},
          {"margin", format_percent(f.margin)},
          {"growth", format_percent(f.growth)},
          {"horizon", std::to_string(f.horizon_months)},
          {"milestone", "6"}};
}

Thinking unit_thinking(const Lens& lens, const std::string& framework, const BriefProfile& brief,
                       const std::vector<Chunk>& references,
                       const std::optional<EnsembleSummary>& simulation, Stance stance, Rng& rng) {
  const auto words = vocabulary_for(brief);
  const auto& f = brief.finance;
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
  std::vector<std::string> numbers;
  numbers.push_back(f.investment_given ? "an outlay of " + format_money(f.investment, f.currency)
                                       : "no outlay, so I assume " + format_money(f.investment, f.currency));
  if (f.revenue_given) {
    numbers.push_back("annual revenue of " + format_money(f.annual_revenue, f.currency) +
                      (f.revenue_basis.empty() ? "" : " (" + f.revenue_basis + ")"));
  }
  if (f.margin_given) numbers.push_back("a margin of " + format_percent(f.margin));
  if (f.growth_given) numbers.push_back("a rate of " + format_percent(f.growth));
  if (f.horizon_given) numbers.push_back("a horizon of " + std::to_string(f.horizon_months) + " months");
  o += "The brief names " + join_readable(numbers) + ".";
  if (simulation) o += " Running the cash model to see the spread of outcomes.";
  o += "\n\n";

  std::string& c = t.closing;
  if (simulation) {
    const auto& s = *simulation;
    c += "Across the simulated paths the median net present value is " + format_money(s.npv_p50, f.currency) +
         " (P10 " + format_money(s.npv_p10, f.currency) + ", P90 " + format_money(s.npv_p90, f.currency) + "); " +
         format_percent(s.probability_payback) + " of paths pay back within " +
         std::to_string(f.horizon_months) + " months";
    if (s.median_payback_month > 0) c += ", typically after " + months_text(s.median_payback_month);
    c += ".\n\n";
  }
  c += "KEY RISKS: " + fill(lens.risk, words) + "\n\n";
  c += "SOLUTION: " + fill(stance_text(stance).core, words);
  return t;
}

std::string lens_insight(const Lens& lens, const Vocabulary& words) { return fill(lens.insight, words); }

std::string solution_content(const Lens& lens, Stance stance, const Vocabulary& words) {
  return fill(stance_text(stance).core, words) + " " + lens_insight(lens, words);
}

std::string synthesis_title(Stance stance) { return stance_text(stance).title; }

std::string synthesis_content(const std::vector<const Solution*>& members, Stance stance,
                              const Vocabulary& words) {
  std::string out = "MERGED SOLUTION: " + fill(stance_text(stance).core, words) + "\n\n";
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

std::string verdict_line(Verdict verdict, Stance stance, const Vocabulary& words) {
  const auto signal = fill(stance_text(stance).signal, words);
  switch (verdict) {
    case Verdict::go:
      return "GO: we recommend that you proceed with this option as set out below.";
    case Verdict::conditional_go:
      return "Conditional GO: we recommend that you proceed with this option, subject to " + signal +
             ".";
    case Verdict::defer:
      return "DEFER: we recommend holding this option until " + signal +
             " and the remaining checks are complete.";
    case Verdict::no_go:
      return "NO-GO: we recommend that you do not proceed with this option in its current form.";
    case Verdict::rejected_alternative:
      return "Rejected alternative: the feasibility review scored this option below the "
             "threshold, so it is recorded for reference only.";
  }
  return "";
}

std::vector<std::string> suggested_steps(Stance stance, const Vocabulary& words) {
  std::vector<std::string> out;
  for (const auto& step : stance_text(stance).steps) out.push_back(fill(step, words));
  return out;
}

std::string recommendation_content(const RecommendationText& r, const Vocabulary& words) {
  std::string out = verdict_line(r.verdict, r.stance, words) + " " +
                    fill(stance_text(r.stance).core, words) + "\n\n";
  for (const auto& insight : r.insights) out += insight + " ";
  if (!r.insights.empty()) out += "\n\n";
  for (const auto& revision : r.revisions) out += revision + "\n\n";

  if (r.model && r.outlook) {
    const auto& m = *r.model;
    const auto& s = *r.outlook;
    std::string currency = "$";
    for (const auto& [key, value] : words) {
      if (key == "currency") currency = value;
    }
    auto money = [&currency](double value) { return format_money(value, currency); };
    const auto horizon = std::to_string(m.horizon_months);
    out += "#### Financial outlook\n\n";
    out += "| Metric | Value |\n| --- | --- |\n";
    out += "| Upfront investment | " + money(m.investment * m.upfront_share) + " |\n";
    if (m.upfront_share < 1.0) {
      out += "| Second tranche (month " + std::to_string(m.second_tranche_month) + ") | " +
             money(m.investment * (1.0 - m.upfront_share)) + " |\n";
    }
    out += "| Annual revenue at full run rate | " + money(m.annual_revenue) + " |\n";
    out += "| Operating margin | " + format_percent(m.margin) + " |\n";
    out += "| Expected net present value (" + horizon + " months, 10% discount) | " +
           money(s.npv_mean) + " |\n";
    out += "| Median payback | " +
           (s.median_payback_month > 0 ? months_text(s.median_payback_month)
                                       : "beyond " + horizon + " months") +
           " |\n";
    out += "| Chance of payback within " + horizon + " months | " +
           format_percent(s.probability_payback) + " |\n";
    out += "| Chance of a negative net present value | " + format_percent(s.probability_loss) +
           " |\n\n";

    out += "#### Scenarios\n\n";
    out += "| Scenario | Net present value | Cumulative cash at month " + horizon + " |\n";
    out += "| --- | --- | --- |\n";
    out += "| Downside (P10) | " + money(s.npv_p10) + " | " + money(s.final_p10) + " |\n";
    out += "| Base (P50) | " + money(s.npv_p50) + " | " + money(s.final_p50) + " |\n";
    out += "| Upside (P90) | " + money(s.npv_p90) + " | " + money(s.final_p90) + " |\n\n";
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

std::string final_output(Verdict overall, const std::string& summary,
                         const std::vector<FinalItem>& recommendations,
                         const std::vector<FinalItem>& vetoed) {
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
  return trim(out);
}

}  // namespace sagewell::engine
