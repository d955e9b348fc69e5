#pragma once
// What each figure of a brief is: the words around an amount, rate or duration give it a role
// (today's revenue, the revenue the new course is expected to bring, a one-time outlay, a
// recurring cost with its period, cash on hand, a margin, a ramp-up time, a deadline, a price,
// a number of customers or people). Pure functions over text.
#include <string>
#include <vector>

#include "engine/quantities.h"

namespace sagewell::engine {

enum class Role {
  current_revenue,  // what the business earns today
  new_revenue,      // what the course under decision is expected to bring
  outlay,           // one-time spend
  recurring_cost,   // a cost paid every period
  cash_on_hand,
  margin,
  growth,
  churn,
  ramp,             // months until the new course reaches its full rate
  horizon,          // months the decision is judged over
  deadline,         // a date the decision is tied to ("by March 2026")
  price,            // what one customer pays
  customers,
  headcount,
  other,
};

std::string role_name(Role role);

struct Figure {
  Role role = Role::other;
  double value = 0;    // money per `period` (or one-time), fraction, months or a count
  double low = 0, high = 0;
  bool approximate = false;
  std::string period;  // "week", "month", "quarter", "year"; "" for one-time amounts and others
  std::string label;   // the words that name it ("rent and fit-out", "extra staff")
  std::string text;    // as written ("$42,000 per month"; "March 2026" for a deadline)
  std::string amount;  // the number alone as written ("$42,000")
  std::string currency;
  int source = 0;      // 0: the brief; n: the n-th attached context text
};

// The figures of one text, in order of appearance, each with its role.
std::vector<Figure> read_figures(const std::string& text, int source);

// A money figure per month ("$42,000 per month" -> 42000; "$600,000 a year" -> 50000); a
// one-time amount unchanged.
double monthly(const Figure& figure);

}  // namespace sagewell::engine
