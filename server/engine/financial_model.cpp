/*
 * Turns the figures found in a brief into a cash forecast for each option under consideration.
 * build_financial_model runs the stages in a fixed order: it lists the options, read_inputs copies
 * the stated figures into the shared inputs, assume_the_rest fills the gaps, and option_model then
 * scales those inputs for one option at a time before the expected path, the simulation and the
 * funding check. The stages share one FinancialModel, which also gathers the sentences explaining
 * the result: readings for what was taken from the brief, conflicts for contradictions,
 * assumptions for what was filled in.
 */
#include "engine/financial_model.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/text.h"

namespace sagewell::engine {
namespace {

// Which value wins when a role has several: the earliest, the smallest or the largest. Callers
// pick the direction that makes the plan look worse, so costs and ramp-up take the higher and
// income and cash the lower.
enum class Prefer { first, lower, higher };

// Source 0 is the brief itself; other numbers identify an attached context.
std::string from_source(const Figure& f) {
  return f.source == 0 ? "the brief" : "attached context " + std::to_string(f.source);
}

// Amounts of a role compared per month when they have a period, else as written.
double comparable(const Figure& f) { return f.period.empty() ? f.value : monthly(f); }

// The figure the model uses for a single-valued role: the brief's own before the context's;
// when the brief gives two different values, the cautious one, said in `conflicts`.
std::optional<Figure> pick(const BriefProfile& brief, Role role, Prefer prefer, FinancialModel& fm,
                           const std::string& what) {
  // The first pass looks only at the brief, and the second, over the contexts, runs only if the
  // first found nothing. A context figure therefore cannot compete with one from the brief. The
  // pointers refer into brief.figures, which stays untouched here.
  std::vector<const Figure*> found;
  for (int pass = 0; pass < 2 && found.empty(); ++pass) {
    for (const auto& f : brief.figures) {
      if (f.role == role && ((f.source == 0) == (pass == 0))) found.push_back(&f);
    }
  }
  if (found.empty()) return std::nullopt;
  // Strict comparisons below mean that equal amounts keep the earliest figure, and Prefer::first
  // leaves this starting choice alone.
  const Figure* chosen = found.front();
  std::vector<std::string> texts;
  for (const auto* f : found) {
    if (std::find(texts.begin(), texts.end(), f->text) == texts.end()) texts.push_back(f->text);
    if (prefer == Prefer::lower && comparable(*f) < comparable(*chosen)) chosen = f;
    if (prefer == Prefer::higher && comparable(*f) > comparable(*chosen)) chosen = f;
  }
  bool differ = false;
  // Amounts are compared, not wording, so the same value written in two ways is no conflict. The
  // small tolerance absorbs rounding from the conversion to months.
  for (const auto* f : found) differ = differ || std::fabs(comparable(*f) - comparable(*found.front())) > 1e-9;
  if (differ) {
    const char* why = prefer == Prefer::lower ? "the lower, to stay on the safe side"
                      : prefer == Prefer::higher ? "the higher, to stay on the safe side"
                                                 : "the first";
    fm.conflicts.push_back(capitalize(from_source(*chosen)) + " gives more than one figure for " + what + " (" +
                           join_readable(texts) + "); the model uses " + chosen->text + ", " + why + ".");
  }
  return *chosen;
}

// A course that takes the business into a new market ("expand into Germany", "enter the US").
bool enters_a_market(const std::string& problem) {
  // Plain substring search on the lowercased text. The space after "enter " keeps a word such as
  // "enterprise" from counting as a market entry.
  const auto l = lower(problem);
  for (const char* cue : {"expand", "enter ", "entering", "new market", "launch in", "into "}) {
    if (l.find(cue) != std::string::npos) return true;
  }
  return false;
}

// Detects a course that repeats or buys a business like the present one, again by substring; the
// stem "acquir" covers both "acquire" and "acquiring". assume_the_rest asks this before
// enters_a_market, so a brief matching both is treated as a replica and gets the full current
// revenue instead of half.
bool replicates_a_business(const std::string& problem) {
  const auto l = lower(problem);
  for (const char* cue : {"second", "another", "new location", "new store", "new shop", "branch", "new site",
                          "acquir", "buy ", "purchase", "take over", "takeover", "new outlet", "new restaurant"}) {
    if (l.find(cue) != std::string::npos) return true;
  }
  return false;
}

std::string percent_text(double fraction) { return format_percent(fraction); }

// Copies the stated figures into the inputs and sets a "given" flag beside most of them, which
// tells assume_the_rest what it still has to supply. Both revenue roles must be read before the
// prices, because the price logic derives revenue only when those flags are unset.
void read_inputs(const BriefProfile& brief, FinancialModel& fm) {
  auto& in = fm.inputs;
  // The first figure that carries a currency decides how all amounts in the model are written.
  for (const auto& f : brief.figures) {
    if (!f.currency.empty()) {
      in.currency = f.currency;
      break;
    }
  }
  auto money = [&](double v) { return format_money(v, in.currency); };
  auto note = [&](const Figure& f, const std::string& what) {
    fm.readings.push_back(capitalize(what) + ": " + f.text + (f.approximate ? " (an approximation)" : "") +
                          (f.source == 0 ? "" : ", from attached context " + std::to_string(f.source)) + ".");
  };

  if (auto f = pick(brief, Role::outlay, Prefer::higher, fm, "the one-time outlay")) {
    in.outlay = f->value;
    in.outlay_given = true;
    note(*f, "one-time outlay" + (f->label.empty() ? "" : " (" + f->label + ")"));
  }
  // Every recurring cost the brief names is its own line; the context adds the lines the brief lacks.
  for (int pass = 0; pass < 2; ++pass) {
    // The brief's lines are entered in the first pass, so the second can tell which labels are
    // taken. Labels match regardless of case.
    for (const auto& f : brief.figures) {
      if (f.role != Role::recurring_cost || (f.source == 0) != (pass == 0)) continue;
      const auto label = f.label.empty() ? std::string("recurring cost") : f.label;
      const bool known = std::any_of(in.recurring.begin(), in.recurring.end(),
                                     [&](const CostLine& c) { return lower(c.label) == lower(label); });
      // A context cost whose label is already listed is dropped silently, whatever its amount.
      if (known && pass == 1) continue;
      if (known) {
        // The brief names the same cost twice with different amounts: the higher one stands.
        auto& line = *std::find_if(in.recurring.begin(), in.recurring.end(),
                                   [&](const CostLine& c) { return lower(c.label) == lower(label); });
        // A repeat with the same monthly amount changes nothing. With rent at 4,000 and then 5,000
        // a month, the line ends at 5,000. The conflict is written first because it quotes the old
        // text, which the assignment below overwrites.
        if (std::fabs(line.monthly - monthly(f)) > 1e-9) {
          fm.conflicts.push_back("The brief gives more than one figure for " + label + " (" + line.text + " and " +
                                 f.text + "); the model uses the higher, to stay on the safe side.");
          if (monthly(f) > line.monthly) line = {label, monthly(f), f.text, f.source};
        }
        continue;
      }
      in.recurring.push_back({label, monthly(f), f.text, f.source});
      note(f, "recurring cost (" + label + ")");
    }
  }
  if (auto f = pick(brief, Role::new_revenue, Prefer::lower, fm, "the expected revenue")) {
    // Revenue without a period is taken as yearly: 120,000 becomes 10,000 a month, and the reading
    // says "(a year)".
    in.monthly_revenue = f->period.empty() ? f->value / 12.0 : monthly(*f);
    in.revenue_given = true;
    note(*f, "expected revenue of the new course" + std::string(f->period.empty() ? " (a year)" : ""));
  }
  if (auto f = pick(brief, Role::current_revenue, Prefer::first, fm, "the current revenue")) {
    const double per_year = periods_per_year(f->period);
    // A figure with no usable period counts as already annual.
    in.current_annual_revenue = f->value * (per_year > 0 ? per_year : 1.0);
    in.current_given = true;
    note(*f, "current revenue");
  }
  if (auto f = pick(brief, Role::margin, Prefer::lower, fm, "the margin")) {
    // A margin outside this range is ignored and leaves margin_given unset, so the model goes on
    // as if none had been named.
    if (f->value > -0.5 && f->value < 0.95) {
      in.margin = f->value;
      in.margin_given = true;
      note(*f, "operating margin");
    }
  }
  if (auto f = pick(brief, Role::ramp, Prefer::higher, fm, "the ramp-up time")) {
    // Rounded to whole months and held between 1 and 60, so a ramp of 0.4 months becomes 1.
    in.ramp_months = std::clamp(static_cast<int>(std::lround(f->value)), 1, 60);
    in.ramp_given = true;
    note(*f, "ramp-up to full sales");
  }
  if (auto f = pick(brief, Role::cash_on_hand, Prefer::lower, fm, "the cash on hand")) {
    in.cash_on_hand = f->value;
    in.cash_given = true;
    note(*f, "cash on hand");
  }
  if (auto f = pick(brief, Role::growth, Prefer::lower, fm, "growth")) {
    // Growth is a fraction, so a stated rate of 200% or more in either direction is disregarded
    // and the assumed rate applies.
    if (std::fabs(f->value) < 2.0) {
      in.growth = f->value;
      in.growth_given = true;
      note(*f, "growth");
    }
  }
  if (auto f = pick(brief, Role::horizon, Prefer::first, fm, "the horizon")) {
    // Taken as stated for now; assume_the_rest lengthens it if it is too short for the ramp-up and
    // caps it.
    in.horizon_months = static_cast<int>(std::lround(f->value));
    in.horizon_given = true;
    note(*f, "horizon");
  }
  for (const auto& f : brief.figures) {
    if (f.role == Role::deadline) {
      in.deadline = f.text;
      note(f, "deadline");
      break;
    }
  }
  // Two prices in the brief are today's and the one proposed ("from $49 to $59 per month"): the
  // decision works on the difference, paid by every customer.
  std::vector<const Figure*> prices;
  // Only the brief's own prices count, and one equal to the first is skipped, so repeating today's
  // price does not create a second entry. Order matters: the first is read as today's and the next
  // different one as the proposal.
  for (const auto& f : brief.figures) {
    if (f.role == Role::price && f.source == 0 &&
        (prices.empty() || std::fabs(comparable(f) - comparable(*prices.front())) > 1e-9)) {
      prices.push_back(&f);
    }
  }
  if (prices.size() >= 2 && !in.revenue_given) {
    const auto& today = *prices[0];
    const auto& proposed = *prices[1];
    in.price = comparable(today);
    note(today, "price today");
    note(proposed, "price proposed");
    if (auto c = pick(brief, Role::customers, Prefer::first, fm, "the number of customers")) {
      in.customers = c->value;
      note(*c, "customers");
      // Prices without a period are yearly, hence the division by 12. Going from 49 to 59 a month
      // with 200 customers gives a step of 10 and 2,000 a month of extra revenue; a price cut
      // gives a negative amount.
      const double step = (proposed.period.empty() ? (proposed.value - today.value) / 12.0
                                                   : monthly(proposed) - monthly(today));
      in.monthly_revenue = step * c->value;
      in.revenue_given = true;
      in.revenue_basis = c->text + " " + c->label + " paying " + proposed.text + " instead of " + today.text;
      fm.assumptions.push_back("The new price is assumed to keep every customer: " + in.revenue_basis + " changes "
                               "revenue by " + money(in.monthly_revenue) + " a month.");
    }
  } else if (auto f = pick(brief, Role::price, Prefer::first, fm, "the price")) {
    // Reached with a single price, or when the brief already states the expected revenue. In the
    // second case the price and customers are only recorded.
    in.price = f->period.empty() ? f->value : monthly(*f);
    note(*f, "price");
    if (auto c = pick(brief, Role::customers, Prefer::first, fm, "the number of customers")) {
      in.customers = c->value;
      note(*c, "customers");
      // Without a revenue figure, a price and a customer count give the revenue the decision
      // works on; beside today's revenue they describe the same business.
      if (!in.revenue_given && !in.current_given) {
        const double per_year = periods_per_year(f->period);
        // 200 customers at 50 a month give 10,000 a month. A price without a period is what a
        // customer pays in a year, so 600 each gives the same 10,000.
        in.monthly_revenue = per_year > 0 ? monthly(*f) * c->value : f->value * c->value / 12.0;
        in.revenue_basis = c->text + " " + c->label + " at " + f->text;
        in.revenue_given = true;
        fm.readings.push_back("Revenue the decision works on: " + in.revenue_basis + ", " +
                              money(in.monthly_revenue * 12) + " a year.");
      }
    }
  }
  if (auto h = pick(brief, Role::headcount, Prefer::first, fm, "the headcount")) {
    in.headcount = h->value;
    note(*h, "people");
  }
}

// Supplies what the brief left out and records each choice as a sentence. It needs the options
// already listed, since their delays set the shortest horizon. Revenue is settled before the
// margin because the cost shares are fractions of revenue.
void assume_the_rest(const BriefProfile& brief, FinancialModel& fm) {
  auto& in = fm.inputs;
  auto money = [&](double v) { return format_money(v, in.currency); };
  const double fixed = in.monthly_costs();
  // A margin, price or cash balance alone does not count, as none of them gives the model an
  // amount to spend or earn. The assumed 120,000 outlay then also drives the revenue fallback
  // below: 120,000 × 1.6 / 12 is 16,000 a month.
  const bool anything = in.outlay_given || in.revenue_given || fixed > 0 || in.current_given;
  if (!anything) {
    in.outlay = 120'000;
    fm.assumptions.push_back("The brief gives no outlay, costs or revenue, so the model assumes a one-time outlay of " +
                             money(in.outlay) + ".");
  } else if (!in.outlay_given) {
    fm.assumptions.push_back("The brief names no one-time outlay, so the model counts only the costs it names.");
  }
  if (!in.revenue_given) {
    if (in.current_given && replicates_a_business(brief.problem)) {
      in.monthly_revenue = in.current_annual_revenue / 12.0;
      fm.assumptions.push_back("The brief gives no revenue for the new course, so it is assumed to reach the current " +
                               money(in.current_annual_revenue) + " a year (" + money(in.monthly_revenue) +
                               " a month) once ramped up.");
    } else if (in.current_given && enters_a_market(brief.problem)) {
      // Half of today's sales, spread over twelve months: 600,000 a year gives 25,000 a month.
      in.monthly_revenue = in.current_annual_revenue / 2.0 / 12.0;
      fm.assumptions.push_back("The brief gives no revenue for the new market, so it is assumed to reach half of "
                               "today's " + money(in.current_annual_revenue) + " a year (" +
                               money(in.monthly_revenue) + " a month) once ramped up.");
    } else if (fixed > 0) {
      const double margin = in.margin_given ? in.margin : 0.22;
      // Solves for the sales at which 30% variable costs, the fixed costs and the margin use up
      // all revenue. Fixed costs of 4,800 at the 22% margin give 4,800 / 0.48, or 10,000. The 0.05
      // floor matters for margins above 65%, where the divisor would shrink to zero or below; it
      // caps sales at 20 times the fixed costs.
      in.monthly_revenue = fixed / std::max(0.05, 1.0 - 0.30 - margin);
      fm.assumptions.push_back("The brief gives no revenue for the new course, so it is assumed to reach " +
                               money(in.monthly_revenue) + " a month, enough to cover its costs at a " +
                               percent_text(margin) + " margin.");
    } else {
      // The floor of 1,000 keeps assumed sales above zero when the outlay is tiny or absent.
      in.monthly_revenue = std::max(in.outlay, 1000.0) * 1.6 / 12.0;
      fm.assumptions.push_back("The brief gives no revenue for the new course, so it is assumed to reach " +
                               money(in.monthly_revenue * 12) + " a year (1.6 times the outlay).");
    }
  }
  // Keeps the divisions below defined when monthly revenue is zero, or negative after a price cut.
  const double revenue = std::max(in.monthly_revenue, 1.0);
  if (in.margin_given) {
    // Variable costs are what remains of each unit of sales after margin and fixed costs: with
    // 10,000 of sales, 4,800 fixed and a 22% margin, 30%.
    in.variable_share = 1.0 - in.margin - fixed / revenue;
    // Fixed costs and the stated margin together exceed sales, so the margin gives way. With
    // 10,000 of sales, 9,000 fixed and a 20% margin, the share would be -10%; it becomes 0 and the
    // margin drops to 10%.
    if (in.variable_share < 0) {
      in.variable_share = 0;
      const double left = 1.0 - fixed / revenue;
      fm.conflicts.push_back("At " + money(in.monthly_revenue) + " a month of sales, the recurring costs of " +
                             money(fixed) + " a month leave a margin of " + percent_text(left) + ", not the " +
                             percent_text(in.margin) + " the brief names; the model keeps the brief's costs.");
      in.margin = left;
    } else if (fixed > 0) {
      fm.assumptions.push_back("The brief's " + percent_text(in.margin) + " operating margin is assumed to hold for "
                               "the new course at full sales: of " + money(in.monthly_revenue) + " a month, " +
                               money(fixed) + " pays the recurring costs, " +
                               money(in.monthly_revenue * in.variable_share) + " the costs that grow with sales and " +
                               money(in.monthly_revenue * in.margin) + " remains.");
    } else {
      fm.assumptions.push_back("The brief's " + percent_text(in.margin) +
                               " operating margin is assumed to hold for the new course.");
    }
  } else if (fixed > 0) {
    in.variable_share = 0.30;
    // The margin is a result here and may be negative: 8,000 of fixed costs on 10,000 of sales
    // leaves -10%.
    in.margin = 1.0 - in.variable_share - fixed / revenue;
    fm.assumptions.push_back("Costs that grow with sales are assumed at 30% of sales; with the recurring costs that "
                             "leaves an operating margin of " + percent_text(in.margin) + " at full sales.");
  } else {
    // With neither a margin nor recurring costs stated, the margin already held in the inputs
    // stands and all other sales money goes to variable costs.
    in.variable_share = 1.0 - in.margin;
    fm.assumptions.push_back("An operating margin of " + percent_text(in.margin) +
                             " is assumed, since the brief names none.");
  }
  if (!in.ramp_given) {
    fm.assumptions.push_back("Sales are assumed to reach their full rate over " + std::to_string(in.ramp_months) +
                             " months.");
  }
  if (!in.growth_given) {
    fm.assumptions.push_back("Sales are assumed to grow " + percent_text(in.growth) + " a year once at full rate.");
  }
  if (!in.cash_given) {
    fm.assumptions.push_back("The brief does not say how much cash the business holds, so the model cannot check "
                             "that the plan can be funded from it.");
  }
  int longest_delay = 0;
  for (const auto& o : fm.options) longest_delay = std::max(longest_delay, o.option.delay_months);
  // Leaves room for the slowest option to start, ramp up and run a full year, and is at least 24
  // months. An 18-month ramp with a 6-month delay needs 36.
  const int minimum = std::max(24, in.ramp_months + longest_delay + 12);
  // A stated horizon that reaches the minimum is kept, so 30 months can stand. One that falls
  // short is replaced by at least 36, not merely raised to the minimum.
  if (!in.horizon_given || in.horizon_months < minimum) {
    const int wanted = std::max(36, minimum);
    if (in.horizon_given) {
      fm.assumptions.push_back("The " + std::to_string(in.horizon_months) + "-month horizon is too short to see " +
                               "the ramp-up and a year at full rate, so the model looks " + std::to_string(wanted) +
                               " months ahead.");
    } else {
      fm.assumptions.push_back("The options are judged over " + std::to_string(wanted) + " months.");
    }
    in.horizon_months = wanted;
  }
  // The horizon is at least 24 by now, so only the upper limit can act: 180 months becomes 120.
  in.horizon_months = std::clamp(in.horizon_months, 12, 120);
  fm.assumptions.push_back("Future cash is discounted at " + percent_text(in.discount_rate) +
                           " a year, and sales vary by about " + percent_text(in.volatility) +
                           " a year around the plan in the simulated paths.");
}

// Builds one option's cash model from the shared inputs. Outlay, revenue and fixed costs each have
// their own scale, while the variable share, ramp, horizon and discount rate are common to the
// options, which keeps them comparable.
CashModel option_model(const ModelInputs& in, const OptionSpec& o) {
  CashModel m;
  m.outlay = in.outlay * o.outlay_scale;
  m.upfront_share = o.upfront_share;
  m.second_tranche_month = o.second_tranche_month;
  m.monthly_revenue = in.monthly_revenue * o.revenue_scale;
  m.monthly_fixed_costs = in.monthly_costs() * o.cost_scale;
  m.variable_share = in.variable_share;
  // Narrower than the range read_inputs accepts: a stated growth of 1.8 runs at 1.5.
  m.growth = std::clamp(in.growth, -0.5, 1.5);
  // Carrying on as today gets no random variation in sales.
  m.volatility = o.status_quo ? 0.0 : in.volatility;
  m.ramp_months = in.ramp_months;
  m.start_delay_months = o.delay_months;
  m.horizon_months = in.horizon_months;
  m.discount_rate = in.discount_rate;
  // -1 marks unknown cash, which must stay distinct from a business that holds 0.
  m.cash_on_hand = in.cash_given ? in.cash_on_hand : -1;
  return m;
}

}  // namespace

// Loss comes first, so an option that both loses money and lacks funding reports the loss. Exactly
// half the scenarios losing is not enough to hold it. The funding reason can arise only when the
// brief or a context states the cash on hand.
ModelHold model_hold(const OptionOutlook& o) {
  if (o.summary.probability_loss > 0.5) return ModelHold::loses_money;
  if (!o.fundable) return ModelHold::unfundable;
  return ModelHold::none;
}

double ModelInputs::monthly_costs() const {
  double total = 0;
  for (const auto& c : recurring) total += c.monthly;
  return total;
}

std::string FinancialModel::money(double value) const { return format_money(value, inputs.currency); }

std::vector<double> yearly_cash(const OptionOutlook& o) {
  std::vector<double> out;
  // Picks the mean path at months 12, 24 and so on while the index exists: 37 entries yield three
  // values, 36 yield only two.
  for (int y = 1; y * 12 < static_cast<int>(o.ensemble.mean_path.size()); ++y) {
    out.push_back(o.ensemble.mean_path[static_cast<std::size_t>(y * 12)]);
  }
  return out;
}

// Collects the model's amounts, stated and derived, into one flat list without labels; zeros and
// duplicates stay in. A new amount in the model has to be added here to appear in it.
std::vector<double> FinancialModel::money_figures() const {
  const auto& in = inputs;
  std::vector<double> out = {in.outlay, in.monthly_costs(), in.monthly_revenue, in.monthly_revenue * 12,
                             in.current_annual_revenue, in.cash_on_hand, in.price,
                             in.monthly_revenue * in.margin, in.monthly_revenue * in.variable_share};
  for (const auto& c : in.recurring) out.push_back(c.monthly);
  for (const auto& o : options) {
    const auto& m = o.model;
    const auto& s = o.summary;
    // Months in which the option runs: a 36-month horizon with a 6-month delay leaves 30. A delay
    // beyond the horizon gives 0, not a negative total.
    const int active = std::max(0, m.horizon_months - m.start_delay_months);
    for (double v : {m.outlay, m.outlay * m.upfront_share, m.outlay * (1 - m.upfront_share), m.monthly_revenue,
                     m.monthly_revenue * 12, m.monthly_fixed_costs, m.monthly_fixed_costs * active, o.full_rate_profit,
                     o.expected.peak_need, o.expected.npv, o.funding_gap, s.npv_mean, s.npv_p10, s.npv_p50,
                     s.npv_p90, s.final_p10, s.final_p50, s.final_p90, s.peak_need_p50, s.peak_need_p90}) {
      out.push_back(v);
    }
    // Each cost line over the option's running months: 1,000 a month at a cost scale of 0.5 for 30
    // months is 15,000.
    for (const auto& c : in.recurring) out.push_back(c.monthly * o.option.cost_scale * active);
    for (double v : yearly_cash(o)) out.push_back(v);
  }
  return out;
}

FinancialModel build_financial_model(const BriefProfile& brief, Rng& rng, int paths) {
  FinancialModel fm;
  fm.paths = paths;
  const auto options = brief.options.empty() ? standard_options() : brief.options;
  // The options go in before the inputs are read because assume_the_rest looks through their
  // delays.
  for (const auto& o : options) fm.options.push_back(OptionOutlook{o, {}, {}, {}, {}, 0, true, 0});
  read_inputs(brief, fm);
  assume_the_rest(brief, fm);
  for (auto& o : fm.options) {
    if (!o.option.assumption.empty()) fm.assumptions.push_back(o.option.assumption);
    o.model = option_model(fm.inputs, o.option);
    o.expected = expected_path(o.model);
    // Each option simulates on its own fork of the generator, named by its label, instead of
    // taking turns on one stream.
    Rng option_rng = rng.fork("option-" + o.option.label);
    o.ensemble = simulate(o.model, option_rng, paths);
    o.summary = summarize(o.ensemble, o.model.cash_on_hand);
    o.full_rate_profit = o.model.full_rate_profit();
    // Without a stated cash balance there is nothing to compare with, so the option keeps its
    // initial values and is not held back for funding.
    if (fm.inputs.cash_given) {
      // The test uses the expected path, not the simulated ones. A peak need of 150,000 against
      // 100,000 in cash leaves a gap of 50,000 and makes the option unfundable; a need equal to
      // the cash still passes.
      o.funding_gap = std::max(0.0, o.expected.peak_need - fm.inputs.cash_on_hand);
      o.fundable = o.funding_gap <= 0;
    }
  }
  return fm;
}

}  // namespace sagewell::engine
