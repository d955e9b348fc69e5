#pragma once
// The numbers a text names: amounts with their currency and period, rates, durations and
// counts, with the words around them, approximations ("about $150,000") and ranges ("between
// $40,000 and $50,000", "4-6 months") read as one quantity.
#include <cstddef>
#include <string>
#include <vector>

namespace sagewell::engine {

enum class QuantityKind { money, percent, months, count };

struct Quantity {
  QuantityKind kind = QuantityKind::count;
  double value = 0;        // currency units, fraction (0.12 for 12%), months, or a plain count;
                           // a range's midpoint
  double low = 0, high = 0;  // a range's ends; both equal to `value` otherwise
  bool approximate = false;  // "about", "around", "roughly", "~", or a range
  std::string text;        // as written
  std::string cue;         // the nearest content word before the number ("revenue of $600K")
  std::string cue_after;   // the content word right after it ("18% margin")
  std::string per;         // "week", "month", "quarter", "year" or "unit" ("$49 per month")
  std::string per_text;    // the period as written after the amount ("per month"), when it is
  std::string currency;    // "$", "€", "£", "¥", "₹" or a code with a blank ("CHF ")
  std::size_t position = 0;  // byte offset of the number in the text
  std::size_t end = 0;       // byte offset just past it
};

std::vector<Quantity> find_quantities(const std::string& text);

// The symbol an amount is written in, from the marker before it or the unit word after it; ""
// when it names none.
std::string currency_symbol(const std::string& marker, const std::string& unit_word);

// How many times a period fits in a year ("month": 12); 0 for no period or a per-unit price.
double periods_per_year(const std::string& per);

// "a month", "a year", "a quarter", "a week"; "" for no period.
std::string per_period_text(const std::string& per);

}  // namespace sagewell::engine
