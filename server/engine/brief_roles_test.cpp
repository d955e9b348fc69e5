// Briefs of many kinds read into figures with roles, and the options they ask about.
#include "engine/brief.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sagewell::engine {
namespace {

// One figure a brief must yield. Only these three fields are compared, by matches(); a figure's
// label, text, low and high bounds, approximate flag and source play no part in the table.
struct Expected {
  Role role;
  // In the units of Figure::value: money in full units per its own period and not converted to
  // months, percentages as fractions, durations in months. So "18%" is 0.18 and "5 years" is 60. A
  // range stands as its midpoint, $40,000 to $60,000 as 50000 and 4-6 months as 5. An amount
  // "each" is multiplied by the heads before it: 12 engineers at $150,000 a year give 1.8e6, 3
  // nurses at $6,500 per month give 19500.
  double value;
  // The default is a demand, not a wildcard: a row that leaves it out requires a figure with no
  // period. "£1.2M in sales last year" is such a row, so "last year" must not be read as "per
  // year".
  const char* period = "";
};

// One brief and what profile_brief() must make of it. The checks differ in strictness: figures is
// a list of must-haves, so an extra figure passes unless its role stands in absent (the first
// bakery's deadline is read but not listed), while options and currency must match exactly. Rows
// are filled by position, which is why currency comes last: dollar rows can stop before it.
struct BriefCase {
  // Shown by SCOPED_TRACE with a failure, so it should tell the row from its neighbours.
  const char* name;
  const char* brief;
  // Each entry is looked up on its own, so order isn't checked here. Contradictory statements both
  // stay: the brief with $200,000 in cash and a $120,000 bank balance lists two cash_on_hand
  // figures.
  std::vector<Expected> figures;       // each must be read with this role, value and period
  // Guards against a number landing in a tempting but wrong role, such as "raise output by 20%" as
  // growth, or a monthly rent as a one-time outlay.
  std::vector<Role> absent;            // roles no figure of the brief may take
  // Empty means that no option may be found, as for a plain "should we" question without
  // alternatives. Labels drop the lead-in and the joining "or", and a shortened alternative gets
  // its missing words back: "build the plant in Ohio or in Texas" gives "build the plant in Texas"
  // as its second option.
  std::vector<const char*> options;    // the options found, in order
  // The symbol on the first figure that has a currency. Codes map to symbols where the rows show
  // one, so "2400 EUR" expects "€"; the franc keeps its code with a trailing space, which is part
  // of the expected string.
  const char* currency = "$";
};

// The table is built on the first call and shared by reference. Later tests take cases().front()
// and expect the Portland bakery there, with its approximate sales, its March 2026 deadline and
// its three options, so that row must stay first.
const std::vector<BriefCase>& cases() {
  static const std::vector<BriefCase> kCases = {
      {"bakery with options",
       "Harbor Lane Bakery has one store in Portland with $3.2M annual revenue and a 14% operating margin. We are "
       "deciding whether to open a second location in Beaverton by March 2026. Rent and fit-out would cost $42,000 "
       "per month, extra staff $28,000 per month, and we expect sales of about $150,000 per month after a 6-month "
       "ramp. We hold $350,000 in cash. Should we open now, wait a year, or start with a delivery kitchen?",
       {{Role::current_revenue, 3.2e6, "year"}, {Role::margin, 0.14}, {Role::recurring_cost, 42000, "month"},
        {Role::recurring_cost, 28000, "month"}, {Role::new_revenue, 150000, "month"}, {Role::ramp, 6},
        {Role::cash_on_hand, 350000}},
       {Role::outlay},
       {"open now", "wait a year", "start with a delivery kitchen"}},
      {"bakery in euros",
       "Should we open a second bakery location in Lyon for €250,000? Our current shop has annual revenue of "
       "€600,000 at an 18% margin.",
       {{Role::outlay, 250000}, {Role::current_revenue, 600000, "year"}, {Role::margin, 0.18}},
       {Role::new_revenue, Role::cash_on_hand},
       {},
       "€"},
      {"bike shop in pounds",
       "We run a bike shop. Should we open a second store in Leeds? Fit-out would cost £80,000 and rent is £3,500 a "
       "month. We have £120,000 in the bank.",
       {{Role::outlay, 80000}, {Role::recurring_cost, 3500, "month"}, {Role::cash_on_hand, 120000}},
       {Role::current_revenue, Role::new_revenue},
       {},
       "£"},
      {"subscription price rise",
       "We sell a subscription at $49 per month to 1,200 customers. Should we raise the price to $59 per month or "
       "keep it flat?",
       {{Role::price, 49, "month"}, {Role::customers, 1200}, {Role::price, 59, "month"}},
       {Role::outlay, Role::recurring_cost},
       {"raise the price to $59 per month", "keep it flat"}},
      {"software enterprise tier",
       "Our MRR is $85,000 and monthly churn is 3%. Should we spend $400,000 on an enterprise tier that we expect "
       "to add $30,000 in MRR after a 9-month ramp?",
       {{Role::current_revenue, 85000, "month"}, {Role::churn, 0.03}, {Role::outlay, 400000},
        {Role::new_revenue, 30000, "month"}, {Role::ramp, 9}},
       {Role::growth},
       {}},
      {"factory line",
       "Should we build a new packaging line for $2.5M? It would raise output by 20% and add about $1.1M of annual "
       "sales at a 25% margin. Staffing it costs $45,000 a month.",
       {{Role::outlay, 2.5e6}, {Role::new_revenue, 1.1e6, "year"}, {Role::margin, 0.25},
        {Role::recurring_cost, 45000, "month"}},
       {Role::growth, Role::current_revenue},
       {}},
      {"hiring engineers",
       "Should we hire 12 engineers at $150,000 a year each? We hold $2M in cash and expect the new product to "
       "bring $3M in annual revenue after an 18-month ramp.",
       {{Role::headcount, 12}, {Role::recurring_cost, 1.8e6, "year"}, {Role::cash_on_hand, 2e6},
        {Role::new_revenue, 3e6, "year"}, {Role::ramp, 18}},
       {Role::outlay},
       {}},
      {"price cut",
       "Should we cut prices by 10% to win volume? We have 4,000 customers paying $25 per month.",
       {{Role::other, 0.10}, {Role::customers, 4000}, {Role::price, 25, "month"}},
       {Role::growth, Role::outlay},
       {}},
      {"acquisition",
       "Should we acquire Norden Tools for $12M? Norden has revenue of $8M a year and a 12% EBITDA margin. We have "
       "$5M in cash.",
       {{Role::outlay, 12e6}, {Role::current_revenue, 8e6, "year"}, {Role::margin, 0.12}, {Role::cash_on_hand, 5e6}},
       {Role::recurring_cost},
       {}},
      {"showroom in francs",
       "Should we open a showroom in Zurich? The lease is CHF 9,000 per month and the fit-out CHF 150,000. We hold "
       "CHF 400,000 in reserves.",
       {{Role::recurring_cost, 9000, "month"}, {Role::outlay, 150000}, {Role::cash_on_hand, 400000}},
       {Role::new_revenue},
       {},
       "CHF "},
      {"ramen bar in yen",
       "Should we open a ramen bar in Osaka for ¥30 million? Monthly rent would be ¥800,000 and we expect sales of "
       "¥6 million a month.",
       {{Role::outlay, 30e6}, {Role::recurring_cost, 800000, "month"}, {Role::new_revenue, 6e6, "month"}},
       {Role::cash_on_hand},
       {},
       "¥"},
      {"second shift in rupees",
       "Should we add a second production shift costing ₹1.2 million per month? Extra output would bring ₹2 million "
       "per month in sales at a 30% margin.",
       {{Role::recurring_cost, 1.2e6, "month"}, {Role::new_revenue, 2e6, "month"}, {Role::margin, 0.3}},
       {Role::outlay},
       {},
       "₹"},
      {"savings and lease in EUR",
       "Should we open a second bakery in the neighbouring town next spring? We have 180000 EUR saved and the lease "
       "is 2400 EUR a month.",
       {{Role::cash_on_hand, 180000}, {Role::recurring_cost, 2400, "month"}},
       {Role::outlay, Role::new_revenue},
       {},
       "€"},
      {"no figures", "Should we expand into corporate catering?", {}, {Role::outlay, Role::cash_on_hand}, {}},
      {"no figures, two options", "Should we franchise our brand or keep growing our own stores?", {}, {Role::outlay},
       {"franchise our brand", "keep growing our own stores"}},
      {"contradictory cash",
       "We have $200,000 in cash. Should we open a café for $150,000? Our bank balance is $120,000.",
       {{Role::cash_on_hand, 200000}, {Role::outlay, 150000}, {Role::cash_on_hand, 120000}},
       {},
       {}},
      {"contradictory margins",
       "Our margin is 20%. Should we launch a new line for $300,000 with a 12% margin?",
       {{Role::margin, 0.20}, {Role::outlay, 300000}, {Role::margin, 0.12}},
       {},
       {}},
      {"contradictory rent",
       "Should we move to a bigger unit? Rent is $5,000 a month. The landlord now asks $6,500 per month for rent.",
       {{Role::recurring_cost, 5000, "month"}, {Role::recurring_cost, 6500, "month"}},
       {Role::outlay},
       {}},
      {"range of outlay", "Should we renovate the restaurant for between $40,000 and $60,000?",
       {{Role::outlay, 50000}}, {Role::recurring_cost}, {}},
      {"gym with a ramp range",
       "Should we open a gym? Equipment costs $90,000, the ramp-up would take 4-6 months and we expect $25,000 a "
       "month in sales.",
       {{Role::outlay, 90000}, {Role::ramp, 5}, {Role::new_revenue, 25000, "month"}},
       {Role::recurring_cost},
       {}},
      {"weekly figures",
       "Should we open on Sundays? Extra staff would cost $1,800 per week and we expect extra sales of $4,000 per "
       "week.",
       {{Role::recurring_cost, 1800, "week"}, {Role::new_revenue, 4000, "week"}},
       {Role::outlay},
       {}},
      {"quarterly contract", "Should we sign a logistics contract at $45,000 per quarter?",
       {{Role::recurring_cost, 45000, "quarter"}}, {Role::outlay}, {}},
      {"deadline and move",
       "We must decide by Q3 2026 whether to move our warehouse. The move costs $600,000.",
       {{Role::outlay, 600000}},
       {Role::recurring_cost},
       {}},
      {"yearly subscription", "Should we charge $99 a year? We have 300 subscribers.",
       {{Role::price, 99, "year"}, {Role::customers, 300}}, {Role::outlay}, {}},
      {"delivery options",
       "We are deciding whether to lease a second truck, buy one outright for $85,000, or outsource deliveries.",
       {{Role::outlay, 85000}},
       {},
       {"lease a second truck", "buy one outright for $85,000", "outsource deliveries"}},
      {"plant location", "Should we build the plant in Ohio or in Texas?", {}, {},
       {"build the plant in Ohio", "build the plant in Texas"}},
      {"one salary", "Should we hire a sales director at $180,000 a year?", {{Role::recurring_cost, 180000, "year"}},
       {Role::outlay, Role::price}, {}},
      {"competitor in pounds",
       "Should we buy a competitor for £3M? It made £1.2M in sales last year.",
       {{Role::outlay, 3e6}, {Role::current_revenue, 1.2e6}},
       {Role::new_revenue},
       {},
       "£"},
      {"automation in euros",
       "Our annual turnover is €4.5M and our operating margin 9%. Should we automate the warehouse for €700,000?",
       {{Role::current_revenue, 4.5e6, "year"}, {Role::margin, 0.09}, {Role::outlay, 700000}},
       {Role::recurring_cost},
       {},
       "€"},
      {"growth and a van",
       "Revenue is $600,000 per year and growing 6% a year. Should we add a delivery van for $45,000?",
       {{Role::current_revenue, 600000, "year"}, {Role::growth, 0.06}, {Role::outlay, 45000}},
       {},
       {}},
      {"horizon in years", "Should we invest $1M in a new plant? We judge it over 5 years.",
       {{Role::outlay, 1e6}, {Role::horizon, 60}}, {}, {}},
      {"nurses each", "Should we hire 3 nurses at $6,500 per month each for the new clinic?",
       {{Role::headcount, 3}, {Role::recurring_cost, 19500, "month"}}, {Role::outlay}, {}},
      {"three courses with nothing", "Should we open a pop-up, a full store, or do nothing?", {}, {},
       {"open a pop-up", "a full store", "do nothing"}},
      {"cash in the bank and a loan-free outlay",
       "We have $75,000 in savings. Should we buy a second food truck for $60,000? Each truck brings in about "
       "$9,000 a month.",
       {{Role::cash_on_hand, 75000}, {Role::outlay, 60000}, {Role::current_revenue, 9000, "month"}},
       {},
       {}},
  };
  return kCases;
}

bool matches(const Figure& f, const Expected& e) {
  // The tolerance is relative for large values and absolute below 1: 3.2e6 may be off by 3.2,
  // while a margin of 0.14 may be off by only 0.000001. Without the floor of 1.0, small fractions
  // would get an ever tighter bound and an expected 0 would need an exact hit.
  return f.role == e.role && std::fabs(f.value - e.value) <= 1e-6 * std::max(1.0, std::fabs(e.value)) &&
         f.period == e.period;
}

// Lists what was read, one figure per line, so that a failed lookup shows whether the number was
// missed or merely given another role, value or period. No figures give an empty string.
std::string describe(const std::vector<Figure>& figures) {
  std::string out;
  for (const auto& f : figures) {
    out += "\n  " + role_name(f.role) + " " + std::to_string(f.value) + " [" + f.period + "] '" + f.text + "'";
  }
  return out;
}

TEST(BriefRoles, EachBriefYieldsItsFiguresInTheirRolesAndItsOptions) {
  // Keeps the table from shrinking unnoticed: the loop below would pass on an empty one.
  ASSERT_GE(cases().size(), 30u);
  for (const auto& c : cases()) {
    // The trace lasts until the end of this pass of the loop. The checks inside are EXPECTs, so a
    // bad row reports all its mismatches and the remaining rows still run.
    SCOPED_TRACE(c.name);
    const auto b = profile_brief(c.brief, {});
    for (const auto& e : c.figures) {
      // The text after << is evaluated only when the check fails, so describe() costs nothing on a
      // passing row.
      EXPECT_TRUE(std::any_of(b.figures.begin(), b.figures.end(), [&](const Figure& f) { return matches(f, e); }))
          << role_name(e.role) << " " << e.value << " [" << e.period << "] not read from: " << c.brief
          << describe(b.figures);
    }
    for (const auto role : c.absent) {
      EXPECT_TRUE(std::none_of(b.figures.begin(), b.figures.end(), [&](const Figure& f) { return f.role == role; }))
          << role_name(role) << " read from: " << c.brief << describe(b.figures);
    }
    std::vector<std::string> labels;
    for (const auto& o : b.options) labels.push_back(o.label);
    // The expected literals are turned into strings so that both sides have the same type and
    // compare by content. Vector equality checks number and order as well as wording.
    EXPECT_EQ(labels, std::vector<std::string>(c.options.begin(), c.options.end())) << c.brief;
    // Margins, ramps and head counts carry no currency, so the search skips them to reach the
    // first money figure.
    const auto money = std::find_if(b.figures.begin(), b.figures.end(),
                                    [](const Figure& f) { return !f.currency.empty(); });
    // The "$" fallback belongs to this test: a brief without any money figure passes with the
    // default currency of its row.
    EXPECT_EQ(money == b.figures.end() ? std::string("$") : money->currency, c.currency);
  }
}

TEST(BriefRoles, ApproximationsRangesAndDeadlinesAreKept) {
  const auto bakery = profile_brief(cases().front().brief, {});
  const auto sales = std::find_if(bakery.figures.begin(), bakery.figures.end(),
                                  [](const Figure& f) { return f.role == Role::new_revenue; });
  ASSERT_NE(sales, bakery.figures.end());
  // The brief says "about $150,000 per month". The "about" sets the flag but stays out of the text
  // checked next.
  EXPECT_TRUE(sales->approximate);
  EXPECT_EQ(sales->text, "$150,000 per month");
  const auto deadline = std::find_if(bakery.figures.begin(), bakery.figures.end(),
                                     [](const Figure& f) { return f.role == Role::deadline; });
  ASSERT_NE(deadline, bakery.figures.end());
  // The text is the date alone, without the "by" in front of it.
  EXPECT_EQ(deadline->text, "March 2026");

  const auto range = read_figures("Should we renovate for between $40,000 and $60,000?", 0);
  // A range is one figure, not two. The ASSERT stops the test here because the lines below index
  // the first element.
  ASSERT_EQ(range.size(), 1u);
  EXPECT_EQ(range[0].low, 40000);
  EXPECT_EQ(range[0].high, 60000);
  // No word such as "about" occurs in the sentence; the range alone makes the figure approximate.
  EXPECT_TRUE(range[0].approximate);
  // "from A to B" is a change, not a range.
  EXPECT_EQ(read_figures("raise the price from $49 to $59 per month", 0).size(), 2u);
  // A quarter with its year is a deadline too, again kept as written without "by".
  EXPECT_EQ(read_figures("We must decide by Q3 2026 whether to move.", 0).back().text, "Q3 2026");
}

TEST(BriefRoles, AttachedContextIsReadWithTheSameRolesAndItsSource) {
  const auto b = profile_brief("Should we open a second café?",
                               {"Board memo: we hold $90,000 in cash.", "Lease offer: rent of $4,000 per month."});
  // The brief itself holds no number, so both figures come from the attached texts and appear in
  // the order of those texts.
  ASSERT_EQ(b.figures.size(), 2u);
  EXPECT_EQ(b.figures[0].role, Role::cash_on_hand);
  // Sources of attached texts count from 1, since 0 stands for the brief: the memo is 1 and the
  // lease offer 2.
  EXPECT_EQ(b.figures[0].source, 1);
  EXPECT_EQ(b.figures[1].role, Role::recurring_cost);
  EXPECT_EQ(b.figures[1].source, 2);
  EXPECT_EQ(b.context_count, 2u);
  // Each amount is named by its own words, not its neighbour's or a heading's.
  const auto note = read_figures("Finance note: we hold £90,000 in the bank and the fit-out quote is £60,000. "
                                 "Lease offer: rent of £3,200 per month.",
                                 1);
  ASSERT_EQ(note.size(), 3u);
  // The label starts after "and the", and takes nothing from the cash clause before it.
  EXPECT_EQ(note[1].label, "fit-out quote");
  // "Lease offer:" is a heading and stays out of the label.
  EXPECT_EQ(note[2].label, "rent");
}

TEST(BriefRoles, OptionsTakeTheirKindAndDelayFromTheirWords) {
  const auto b = profile_brief(cases().front().brief, {});
  // The ASSERT protects the indexing below; the order is that of the question: open now, wait a
  // year, start with a delivery kitchen.
  ASSERT_EQ(b.options.size(), 3u);
  EXPECT_EQ(b.options[0].kind, Stance::proceed);
  EXPECT_EQ(b.options[1].kind, Stance::defer);
  // "wait a year" counts as one year, hence 12 months.
  EXPECT_EQ(b.options[1].delay_months, 12);
  EXPECT_EQ(b.options[2].kind, Stance::phased);
  // Only the bound is fixed, not the scale itself: a phased start brings less than the full
  // revenue, and the option must state the assumption behind that.
  EXPECT_LT(b.options[2].revenue_scale, 1.0);
  EXPECT_FALSE(b.options[2].assumption.empty());
  // Number words are read like digits, and years are turned into months: "two years" is 2 x 12 =
  // 24.
  EXPECT_EQ(delay_named("hold off six months"), 6);
  EXPECT_EQ(delay_named("wait two years"), 24);
  // A delay without a stated length gives 0, so 0 alone doesn't tell a caller that nothing is
  // being put off.
  EXPECT_EQ(delay_named("postpone"), 0);
  const auto nothing = find_options("Should we open a pop-up, a full store, or do nothing?");
  ASSERT_EQ(nothing.size(), 3u);
  EXPECT_TRUE(nothing[2].status_quo);
  // Doing nothing earns none of the new revenue, so the scale is exactly 0, unlike the phased
  // option's share.
  EXPECT_EQ(nothing[2].revenue_scale, 0);
}

}  // namespace
}  // namespace sagewell::engine
