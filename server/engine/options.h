#pragma once
// The courses a decision compares. When the brief asks about options ("open now, wait a year,
// or start with a delivery kitchen?"), those are the options, in its words; otherwise the
// engine's five standard courses (commit, stage, partner, hold, fix the constraint). Each option
// says how it changes the plan's cash flows and, when the brief does not say, what is assumed.
#include <string>
#include <vector>

#include "engine/simulation.h"

namespace sagewell::engine {

struct OptionSpec {
  std::string label;          // "open now"; for a standard course its title
  Stance kind = Stance::proceed;
  bool named = false;         // found in the brief
  bool status_quo = false;    // carries on as today: no new cash flows
  int delay_months = 0;       // the plan starts this much later
  double outlay_scale = 1.0;  // of the plan's one-time outlay
  double cost_scale = 1.0;    // of its recurring costs
  double revenue_scale = 1.0; // of its expected revenue
  double upfront_share = 1.0; // of the outlay paid at the start; the rest at `second_tranche_month`
  int second_tranche_month = 0;
  std::string assumption;     // how the option is modelled, when that is an assumption
};

// The options a text asks about (two to five), in order; none when it asks about none.
std::vector<OptionSpec> find_options(const std::string& text);
// The five standard courses, for a brief that names no options.
std::vector<OptionSpec> standard_options();
// "wait a year" -> 12; "hold off six months" -> 6; 0 when it names no time.
int delay_named(const std::string& label);

}  // namespace sagewell::engine
