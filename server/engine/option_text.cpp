/*
 * Builds the wording for one option from its outlook and the model. Shared phrases for commitment,
 * sales, costs and cash are worked out first, and a summary is written for every option. Then the
 * path splits: unnamed options fill the stock templates of their stance, while options taken from
 * the brief get sentences built around their own label. The status quo is settled before the
 * choice by stance.
 */
#include "engine/option_text.h"

#include "engine/text.h"

namespace sagewell::engine {
namespace {

std::string months(int n) { return std::to_string(n) + (n == 1 ? " month" : " months"); }

// The gap comes ready from the outlook, so it must agree with the fundable flag. When no cash
// figure was given, only the need is stated and nothing is compared.
std::string sized_to_cash(const OptionOutlook& o, const FinancialModel& fm) {
  const auto& in = fm.inputs;
  if (o.expected.peak_need <= 0) return "it needs no cash beyond what it earns";
  std::string out = "it needs about " + fm.money(o.expected.peak_need) + " of cash at its lowest point";
  if (in.cash_given) {
    out += o.fundable ? ", within the " + fm.money(in.cash_on_hand) + " the business holds"
                      : ", " + fm.money(o.funding_gap) + " more than the " + fm.money(in.cash_on_hand) +
                            " the business holds";
  }
  return out;
}

// Zero means the balance never went negative, and a negative month means no payback within the
// horizon. Each result completes a sentence whose subject is "it".
std::string break_even(const OptionOutlook& o) {
  if (o.expected.payback_month > 0) return "pays its way by month " + std::to_string(o.expected.payback_month);
  if (o.expected.payback_month == 0) return "never runs below zero";
  return "has not paid its way by month " + std::to_string(o.model.horizon_months);
}

}  // namespace

// Falls back from the outlay to the peak cash need and then to a general phrase, so that an option
// without an outlay is not said to commit a zero amount.
std::string commitment_phrase(const OptionOutlook& o, const FinancialModel& fm) {
  if (o.model.outlay > 0) return "the " + fm.money(o.model.outlay) + " outlay";
  if (o.expected.peak_need > 0) return "the " + fm.money(o.expected.peak_need) + " of cash the plan needs";
  return "the plan's spending";
}

OptionText option_text(const OptionOutlook& o, const FinancialModel& fm, const std::string& topic) {
  const auto& in = fm.inputs;
  const auto& m = o.model;
  OptionText t;
  const auto commitment = commitment_phrase(o, fm);
  const auto sales = fm.money(m.monthly_revenue) + " a month";
  // Left empty when there are no monthly costs, so that no sentence weighs sales against zero.
  const auto costs = m.monthly_fixed_costs > 0 ? " against " + fm.money(m.monthly_fixed_costs) + " of monthly costs" : "";
  const auto cash = sized_to_cash(o, fm);
  t.summary = capitalize(o.option.named ? o.option.label : stance_text(o.option.kind).title) + ": sales of " + sales +
              costs + (m.start_delay_months > 0 ? " from month " + std::to_string(m.start_delay_months) : "") +
              "; " + cash + ".";
  if (!o.option.named) {
    const auto& s = stance_text(o.option.kind);
    t.title = s.title;
    // With an outlay of $200,000 and an upfront share of 0.45 the tranche is $90,000. The
    // milestone is at least month 6: a ramp of 4 gives 6, a ramp of 9 gives 9.
    const std::vector<std::pair<std::string, std::string>> words = {
        {"topic", topic}, {"investment", commitment}, {"tranche", fm.money(m.outlay * m.upfront_share)},
        {"milestone", std::to_string(std::max(6, m.ramp_months))}};
    t.core = fill(s.core, words) + " In the model " + cash + ", and with sales on plan it " + break_even(o) + ".";
    for (const auto& step : s.steps) t.steps.push_back(fill(step, words));
    t.signal = fill(s.signal, words);
    return t;
  }
  t.title = capitalize(o.option.label);
  // The label is not capitalised here because it follows "To" inside the sentences below, which
  // read well only if it starts with a verb.
  const auto label = o.option.label;
  // This has to come before the switch: shape gives the status quo the defer kind, and the defer
  // text would promise a later start for a plan that is set aside.
  if (o.option.status_quo) {
    t.core = "Choosing to " + label + " keeps the business as it is: no new spending and no new revenue, so the "
             "model's cash flows for it are zero and the chance it brings is given up.";
    t.steps = {"Record why the plan is set aside and what would reopen it",
               "Keep the cash for the current business",
               "Review the decision at the next planning cycle"};
    t.signal = "a change in demand or costs that reopens the case";
    return t;
  }
  switch (o.option.kind) {
    case Stance::proceed:
      t.core = "To " + label + " means starting the full plan at once" +
               (m.outlay > 0 ? ", committing " + commitment : std::string()) + ": sales are expected to reach " + sales +
               costs + " after " + months(m.ramp_months) + "; " + cash + ", and with sales on plan it " +
               break_even(o) + ".";
      // Checking runs three months past the ramp: with a ramp of 6 months, sales are compared
      // until month 9. An opening date appears only if a deadline was given.
      t.steps = {"Approve the plan and name one owner accountable for it",
                 "Sign the commitments the plan needs within its first month" +
                     (in.deadline.empty() ? std::string() : " so that it opens by " + in.deadline),
                 "Compare sales with the " + sales + " plan every month until month " +
                     std::to_string(m.ramp_months + 3)};
      t.signal = "sales on the " + sales + " plan by month " + std::to_string(m.ramp_months);
      break;
    case Stance::defer:
      t.core = "To " + label + " holds the plan for " + months(m.start_delay_months) +
               " and starts it then on the same terms; the wait costs " + std::to_string(m.start_delay_months) +
               " months of earnings within the horizon but keeps the cash free while demand is tested, and once "
               "started " + cash + ".";
      t.steps = {"Name the two or three facts that would settle the decision",
                 "Test demand cheaply during the " + months(m.start_delay_months) + " of waiting",
                 "Decide at month " + std::to_string(m.start_delay_months) + " with that evidence in hand"};
      t.signal = "demand evidence by month " + std::to_string(m.start_delay_months) + " strong enough to settle the case";
      break;
    // A named smaller step is a plan of its own size, not the staged outlay of the standard pilot,
    // so no tranche is mentioned.
    case Stance::phased:
      t.core = "To " + label + " is the smaller first step: in the model it brings " + sales + costs + "; " + cash +
               ", and with sales on plan it " + break_even(o) + ". Its results decide whether the full plan follows.";
      t.steps = {"Set the targets the first step must reach before the full plan is funded",
                 "Track weekly sales, margin and customer feedback",
                 "Hold a review at month " + std::to_string(m.ramp_months + 3) + " and decide on the full plan"};
      t.signal = "sales of " + sales + " by month " + std::to_string(m.ramp_months);
      break;
    case Stance::partner:
      t.core = "To " + label + " shares the plan with a partner: the business carries " + commitment +
               " and earns from sales of " + sales + costs + "; " + cash + ".";
      t.steps = {"Shortlist two or three partners with capacity and customers",
                 "Agree how outlay, costs and revenue are shared, with a review after the first year",
                 "Keep an exit clause so the arrangement can be unwound at low cost"};
      t.signal = "a signed agreement on the shared terms";
      break;
    // Monthly costs are left out of this text, since shape gives the kind a cost scale of zero.
    case Stance::focus:
      t.core = "To " + label + " puts " + commitment + " into the current business before anything new; the model "
               "credits it with sales of " + sales + " and " + cash + ".";
      t.steps = {"Map where the current business is held back",
                 "Spend on that limit before any new capacity",
                 "Reassess the larger plan once output has risen"};
      t.signal = "output rising at least 10% with existing capacity";
      break;
  }
  return t;
}

}  // namespace sagewell::engine
