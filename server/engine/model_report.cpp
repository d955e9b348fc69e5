/*
 * Turns the financial model into text and JSON: it words the figures already read, lays out a
 * Markdown section and copies inputs and outcomes into a record. The brief supplies the figures as
 * written, the model supplies what was made of them, and the section sets the two side by side.
 * Figures whose role is `other` are left out of both the sentence and the section. The section
 * shows the options its caller passes in, while the record covers every option in the model.
 */
#include "engine/model_report.h"

#include <algorithm>
#include <cmath>

#include "engine/lens.h"
#include "engine/text.h"

namespace sagewell::engine {
namespace {

using nlohmann::json;

// Source 0 is the brief itself and gets no note; a figure with source 2 gets " (attached context
// 2)".
std::string source_note(const Figure& f) {
  return f.source == 0 ? "" : " (attached context " + std::to_string(f.source) + ")";
}

// One figure as the brief wrote it, with the words that name its role.
std::string figure_phrase(const Figure& f) {
  // Amounts with their period in words ("$42,000 a month"), durations in months.
  std::string t = f.text;
  if (!f.period.empty() && !f.amount.empty()) t = f.amount + " " + per_period_text(f.period);
  if (f.role == Role::ramp || f.role == Role::horizon) {
    // Durations are restated from the value, replacing the wording above, and rounded to whole
    // months: 2.6 becomes "3 months" and 1.2 becomes "1 month".
    const auto n = static_cast<int>(std::lround(f.value));
    t = std::to_string(n) + (n == 1 ? " month" : " months");
  }
  // A range already shows that it is inexact, so "about" goes only on a single value, where low
  // equals high.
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

// Apart from the recurring cost, the amounts come from the model's inputs and not from the figure
// in the row. Two figures with one role therefore show the same adopted value, even if the brief
// wrote them differently.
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
    // A price or customer count is tied to revenue only when the model gives a basis for it; an
    // empty basis leaves it as "noted".
    case Role::price: return in.revenue_basis.empty() ? "noted" : "revenue: " + in.revenue_basis;
    case Role::customers: return in.revenue_basis.empty() ? "noted" : "revenue: " + in.revenue_basis;
    case Role::headcount: return "noted";
    case Role::other: return "";
  }
  return "";
}

// A pipe or a line break would end the table cell or row early, so each becomes a space. Text that
// comes from the brief has to pass through here before it enters a table.
std::string cell(std::string text) {
  for (auto& c : text) {
    if (c == '|' || c == '\n') c = ' ';
  }
  return text;
}

// The payback month carries three cases: above zero is a month, zero means no wait at all, and a
// negative value means no payback within the horizon. break_even in option_text.cpp reads it the
// same way, so the two must change together.
std::string expected_payback(const OptionOutlook& o) {
  if (o.expected.payback_month > 0) return "month " + std::to_string(o.expected.payback_month);
  if (o.expected.payback_month == 0) return "from the start";
  return "not within " + std::to_string(o.model.horizon_months) + " months";
}

}  // namespace

std::string figures_read(const BriefProfile& brief, std::size_t limit) {
  std::vector<std::string> parts;
  for (const auto& f : brief.figures) {
    const auto phrase = figure_phrase(f);
    // The limit counts phrases kept, not figures seen, so a figure without a phrase does not use
    // up a place.
    if (!phrase.empty() && parts.size() < limit) parts.push_back(phrase + source_note(f));
  }
  return join_readable(parts);
}

std::string model_section(const BriefProfile& brief, const FinancialModel& fm,
                          const std::vector<ComparedOption>& compared) {
  std::string out = "## Financial model\n\n";
  bool any = false;
  std::string rows;
  // Rows are gathered first because the heading and the table header are written only if at least
  // one figure has a role.
  for (const auto& f : brief.figures) {
    if (f.role == Role::other) continue;
    any = true;
    std::string what = capitalize(role_name(f.role));
    if (!f.label.empty() && (f.role == Role::outlay || f.role == Role::recurring_cost)) what += " (" + f.label + ")";
    rows += "| " + cell(f.text) + (f.approximate ? " (approximate)" : "") + " | " + cell(what) +
            (f.source == 0 ? "" : ", attached context " + std::to_string(f.source)) + " | " +
            cell(model_use(f, fm)) + " |\n";
  }
  // Uses the same role test as the rows, so the heading mentions the context only when the table
  // shows a figure from it.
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
      // The caller must set the option pointer of each entry; it is read here without being owned.
      const auto& o = *c.option;
      // Peak need and payback assume sales on plan, while the last two numbers summarise the
      // simulated paths, so a row can show a payback month and still a high chance of a negative
      // value.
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

// Texts and verdicts are matched to the model's options by index, so both need an entry for each
// option, in the same order.
json model_record(const FinancialModel& fm, const std::vector<OptionText>& texts,
                  const std::vector<std::string>& verdicts) {
  const auto& in = fm.inputs;
  // Created as an array so that a plan without recurring costs gives [] rather than null.
  json costs = json::array();
  for (const auto& c : in.recurring) costs.push_back({{"label", c.label}, {"monthly", c.monthly}, {"as_written", c.text}});
  json options = json::array();
  for (std::size_t i = 0; i < fm.options.size(); ++i) {
    const auto& o = fm.options[i];
    const auto& s = o.summary;
    options.push_back({{"title", texts[i].title},
                       {"named_in_brief", o.option.named},
                       {"kind", stance_name(o.option.kind)},
                       {"assumption", o.option.assumption},
                       {"outlay", o.model.outlay},
                       {"monthly_costs", o.model.monthly_fixed_costs},
                       {"monthly_revenue", o.model.monthly_revenue},
                       {"start_month", o.model.start_delay_months},
                       {"full_rate_profit", o.full_rate_profit},
                       {"peak_cash_need", o.expected.peak_need},
                       {"payback_month", o.expected.payback_month},
                       {"fundable", o.fundable},
                       {"funding_gap", o.funding_gap},
                       {"npv_mean", s.npv_mean},
                       {"npv_p10", s.npv_p10},
                       {"npv_p50", s.npv_p50},
                       {"npv_p90", s.npv_p90},
                       {"probability_loss", s.probability_loss},
                       {"probability_payback", s.probability_payback},
                       {"probability_unfunded", s.probability_unfunded},
                       {"verdict", verdicts[i]}});
  }
  json figures = json::array();
  for (double v : fm.money_figures()) figures.push_back(v);
  // Cash on hand is recorded as null when it was not given, which keeps it apart from a stated
  // zero.
  return {{"currency", in.currency},
          {"outlay", in.outlay},
          {"recurring_costs", costs},
          {"monthly_costs", in.monthly_costs()},
          {"monthly_revenue", in.monthly_revenue},
          {"current_annual_revenue", in.current_annual_revenue},
          {"margin", in.margin},
          {"ramp_months", in.ramp_months},
          {"cash_on_hand", in.cash_given ? json(in.cash_on_hand) : json(nullptr)},
          {"growth", in.growth},
          {"horizon_months", in.horizon_months},
          {"discount_rate", in.discount_rate},
          {"deadline", in.deadline},
          {"readings", fm.readings},
          {"assumptions", fm.assumptions},
          {"conflicts", fm.conflicts},
          {"options", options},
          {"money_figures", figures}};
}

}  // namespace sagewell::engine
