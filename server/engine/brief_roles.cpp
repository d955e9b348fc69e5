/*
 * Finds the quantities in a text and gives each a role, such as revenue, outlay or margin, from
 * the words around it. For each quantity read_figures cuts out the clause, takes a few words on
 * either side up to the neighbouring quantities, and tests them against word lists in a fixed
 * order where the first match wins. The order of those tests therefore matters as much as the
 * lists. Money amounts also get a label from the words before them and may be multiplied by a head
 * count named earlier. A deadline, if one is named, is added after the quantities.
 */
#include "engine/brief_roles.h"

#include <algorithm>
#include <regex>
#include <set>

#include "engine/regex_bounds.h"
#include "engine/text.h"

namespace sagewell::engine {
namespace {

// Where the clause around a position starts and ends: sentence ends, semicolons and ", ".
bool is_sentence_end(const std::string& text, std::size_t i) {
  const char c = text[i];
  if (c == '?' || c == '!' || c == ';' || c == '\n') return true;
  if (c != '.') return false;
  // In "$3.2M" the point has digits on both sides and is passed over; in "by 2026." nothing
  // follows it, so it ends the sentence.
  const bool digit_before = i > 0 && std::isdigit(static_cast<unsigned char>(text[i - 1]));
  const bool digit_after = i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]));
  return !(digit_before && digit_after);
}

// Walks back and returns the index just after the mark. A comma counts only when a blank follows,
// so the one in "250,000" does not split the amount.
std::size_t clause_start(const std::string& text, std::size_t position) {
  for (std::size_t i = position; i > 0; --i) {
    if (is_sentence_end(text, i - 1) || (text[i - 1] == ',' && i < text.size() && text[i] == ' ')) return i;
  }
  return 0;
}

// Returns the index of the mark itself, so the range from clause_start to here leaves the closing
// mark out.
std::size_t clause_end(const std::string& text, std::size_t position) {
  for (std::size_t i = position; i < text.size(); ++i) {
    if (is_sentence_end(text, i) || (text[i] == ',' && i + 1 < text.size() && text[i + 1] == ' ')) return i;
  }
  return text.size();
}

// Unlike clause_start this passes over commas, so that a head count in an earlier clause of the
// same sentence can still be found.
std::size_t sentence_start(const std::string& text, std::size_t position) {
  for (std::size_t i = position; i > 0; --i) {
    if (is_sentence_end(text, i - 1)) return i;
  }
  return 0;
}

// Matches beginnings of words: "salar" finds both "salary" and "salaries". The comparison is exact
// on case, so the words must come in lower case like the lists.
bool has_stem(const std::vector<std::string>& ws, std::initializer_list<const char*> stems) {
  for (const auto& w : ws) {
    for (const char* s : stems) {
      if (w.rfind(s, 0) == 0) return true;
    }
  }
  return false;
}

// Whole words only, for those that would match too much as a stem.
bool has_word(const std::vector<std::string>& ws, std::initializer_list<const char*> list) {
  for (const auto& w : ws) {
    for (const char* s : list) {
      if (w == s) return true;
    }
  }
  return false;
}

std::vector<std::string> first_n(std::vector<std::string> ws, std::size_t n) {
  if (ws.size() > n) ws.resize(n);
  return ws;
}

// Drops from the front, because the words nearest the amount are at the end of the text before it.
std::vector<std::string> last_n(std::vector<std::string> ws, std::size_t n) {
  if (ws.size() > n) ws.erase(ws.begin(), ws.end() - static_cast<std::ptrdiff_t>(n));
  return ws;
}

// The words that name an amount: the clause before it without the verbs and fillers around
// the noun ("Rent and fit-out would cost" -> "rent and fit-out").
std::string label_of(std::string before_text, bool after_another_amount) {
  // "Lease offer: rent of": the words after a colon; "in the bank and the fit-out quote is": after
  // an earlier amount, the words after the last "and" belong to this one.
  const auto colon = before_text.rfind(':');
  if (colon != std::string::npos) before_text = before_text.substr(colon + 1);
  const auto joined = lower(before_text).rfind(" and ");
  // Skips the five characters of " and ". In "in the bank and the fit-out quote is" this leaves
  // "the fit-out quote is", which the word filter below turns into "fit-out quote". The position
  // was found in the lowered copy, so lowering must not change the length.
  if (after_another_amount && joined != std::string::npos) before_text = before_text.substr(joined + 5);
  static const std::set<std::string> kDrop = {
      "we", "our", "i", "my", "the", "a", "an", "would", "will", "could", "should", "cost", "costs", "is",
      "are", "be", "was", "of", "at", "about", "around", "roughly", "approximately", "some", "nearly",
      "runs", "run", "pay", "paying", "spend", "spending", "need", "needs", "another", "and", "for",
      "expect", "estimate", "with", "has", "have", "had", "it", "its", "this", "that", "to", "in", "on",
      "plus", "by", "come", "comes", "total", "totals", "around", "only", "also", "then", "up"};
  // Keep the original spelling: walk the words of the text as written.
  std::vector<std::string> kept;
  std::string word;
  // An "and" is kept only once a word stands before it, which saves "rent and fit-out" but drops a
  // leading one. One left at the end is trimmed after the walk.
  auto flush = [&] {
    if (word.empty()) return;
    if (!kDrop.count(lower(word)) || (!kept.empty() && lower(word) == "and")) kept.push_back(word);
    word.clear();
  };
  for (char c : before_text) {
    // Bytes from 0x80 up are parts of multi-byte UTF-8 characters; splitting on them would break
    // accented words. Hyphens stay so that "fit-out" is one word.
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '\'' || static_cast<unsigned char>(c) >= 0x80) {
      word.push_back(c);
    } else {
      flush();
    }
  }
  // The last word has no separator after it, so it must be added here.
  flush();
  while (!kept.empty() && kDrop.count(lower(kept.back()))) kept.pop_back();
  while (!kept.empty() && kDrop.count(lower(kept.front()))) kept.erase(kept.begin());
  // Keeps the five words closest to the amount.
  if (kept.size() > 5) kept.erase(kept.begin(), kept.end() - 5);
  auto out = join(kept, " ");
  // A capital that only starts the sentence is not part of the name.
  if (out.size() > 1 && std::isupper(static_cast<unsigned char>(out[0])) &&
      std::islower(static_cast<unsigned char>(out[1]))) {
    // "Rent" becomes "rent", while "HR budget" stays as it is because its second letter is a
    // capital too.
    out[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[0])));
  }
  return out;
}

// Cash on hand is named right at the amount: "we hold $350,000 in cash", "cash reserves of $500K".
bool cash_words(const std::vector<std::string>& close, const std::string& near_text) {
  // Cash flow is money moving over time rather than a balance held, so it must not count as cash
  // on hand.
  if (near_text.find("cash flow") != std::string::npos) return false;
  return has_word(close, {"cash", "saved", "savings", "reserves", "reserve", "liquidity", "bank", "funds"}) ||
         near_text.find("on hand") != std::string::npos;
}

bool revenue_words(const std::vector<std::string>& near, const std::string& near_text) {
  // "a sales director", "the sales team": people, not revenue.
  static const std::regex kSalesRole(R"(\bsales\s+(director|manager|team|rep|reps|staff|person|people|lead|head|force|assistant)\b)");
  // A sales job title cancels only the word "sales"; "revenue" or "earns" near the same amount
  // still counts. The pattern has no case flag, so near_text must arrive in lower case.
  bool sales_role = false;
  for (const auto& piece : regex_pieces(near_text)) sales_role = sales_role || std::regex_search(piece.text, kSalesRole);
  return (!sales_role && has_stem(near, {"sales"})) ||
         has_stem(near, {"revenue", "turnover", "income", "billing", "arr", "mrr", "gmv", "takings"}) ||
         has_word(near, {"earn", "earns", "generate", "generates", "bring", "brings"});
}

bool price_words(const std::vector<std::string>& near) {
  return has_stem(near, {"price", "priced", "pricing", "charge", "subscription", "ticket", "tariff"});
}

bool cost_words(const std::vector<std::string>& near) {
  return has_stem(near, {"cost", "rent", "lease", "salar", "wage", "staff", "payroll", "hire", "hiring",
                         "fee", "expense", "overhead", "spend", "utilit", "insurance", "maintenance",
                         "marketing", "licen", "budget", "fit-out", "fitout", "capex", "invest", "outlay",
                         "build", "buy", "purchase", "acquir", "equipment", "machine", "upfront",
                         "one-time", "one-off", "renovat", "refurb", "deposit", "tooling", "plant"});
}

// A revenue the business earns today rather than one the decision is expected to bring.
bool current_tense(const std::vector<std::string>& clause) {
  // One hint anywhere in the clause is enough to make the revenue an expected one: "the new shop
  // would earn $20,000" is not current, "we earn $40,000 a month" is. With no hint the revenue is
  // taken as current.
  if (has_stem(clause, {"expect", "project", "forecast", "estimat", "anticipat", "target", "budget", "plan"}) ||
      has_word(clause, {"would", "will", "could", "might", "new", "second", "additional", "extra",
                        "incremental", "after", "once", "add", "another"})) {
    return false;
  }
  return true;
}

}  // namespace

std::string role_name(Role role) {
  // There is no default label, so a compiler can warn when a role is added without a name. The
  // return after the switch serves values outside the enum.
  switch (role) {
    case Role::current_revenue: return "current revenue";
    case Role::new_revenue: return "expected revenue";
    case Role::outlay: return "one-time outlay";
    case Role::recurring_cost: return "recurring cost";
    case Role::cash_on_hand: return "cash on hand";
    case Role::margin: return "margin";
    case Role::growth: return "growth";
    case Role::churn: return "churn";
    case Role::ramp: return "ramp-up";
    case Role::horizon: return "horizon";
    case Role::deadline: return "deadline";
    case Role::price: return "price";
    case Role::customers: return "customers";
    case Role::headcount: return "headcount";
    case Role::other: return "other";
  }
  return "other";
}

// With 4 periods a year, 30,000 becomes 30,000 * 4 / 12 = 10,000 a month. An amount without a
// known period comes back unchanged, so callers must not take it for a monthly rate.
double monthly(const Figure& f) {
  const double per_year = periods_per_year(f.period);
  return per_year > 0 ? f.value * per_year / 12.0 : f.value;
}

std::vector<Figure> read_figures(const std::string& text, int source) {
  const auto quantities = find_quantities(text);
  std::vector<Figure> out;
  for (std::size_t i = 0; i < quantities.size(); ++i) {
    const auto& q = quantities[i];
    const std::size_t c_start = clause_start(text, q.position);
    const std::size_t c_end = clause_end(text, q.end);
    // The words between this quantity and its neighbours in the same clause.
    const std::size_t b_start = std::max(c_start, i > 0 ? quantities[i - 1].end : 0);
    // The text between two quantities serves both, as the words after the first and the words
    // before the second.
    const std::size_t a_end = std::min(c_end, i + 1 < quantities.size() ? quantities[i + 1].position : text.size());
    const auto before_text = q.position > b_start ? text.substr(b_start, q.position - b_start) : std::string();
    const auto after_text = a_end > q.end ? text.substr(q.end, a_end - q.end) : std::string();
    // Six words before but only four after, since an amount is more often named ahead of itself.
    const auto before = last_n(words(before_text), 6);
    const auto after = first_n(words(after_text), 4);
    auto near = before;
    near.insert(near.end(), after.begin(), after.end());
    const auto near_text = lower(before_text + " " + after_text);
    // The whole clause, not cut at neighbouring quantities: a "would" or "new" further off still
    // decides whether a revenue is current or expected.
    const auto clause = words(text.substr(c_start, c_end - c_start));

    Figure f;
    f.value = q.value;
    f.low = q.low;
    f.high = q.high;
    f.approximate = q.approximate;
    f.text = q.text;
    f.amount = q.text;
    // "$42,000 per month": the amount with its period as the brief wrote it.
    if (q.kind == QuantityKind::money && !q.per_text.empty() && q.per != "unit") f.text += " " + q.per_text;
    f.currency = q.currency;
    f.source = source;
    // "unit" marks a price per item, not a stretch of time, so it must not reach the yearly and
    // monthly sums.
    f.period = (q.per == "unit") ? "" : q.per;
    if (q.kind != QuantityKind::money) f.period.clear();
    switch (q.kind) {
      case QuantityKind::money: {
        // An amount per unit counts as per head when the words after it name a person or say
        // "each". Together with a plain "each" close behind, this triggers the multiplication by a
        // head count further down.
        const bool per_head = q.per == "unit" && (has_word(after, {"head", "person", "each", "hire", "employee"}) ||
                                                  has_word(first_n(after, 1), {"each", "apiece"}));
        const bool each = per_head || has_word(first_n(after, 3), {"each", "apiece"});
        f.label = label_of(before_text, b_start > c_start);
        // Cash is looked for in a narrower window, three words on either side, so that a bank
        // balance mentioned further away does not claim this amount.
        auto close = last_n(before, 3);
        for (const auto& w : first_n(after, 3)) close.push_back(w);
        // The words before the amount name it first ("rent would be ¥800,000 and we expect sales"),
        // then those after it ("$3.2M annual revenue").
        const auto after_text_lower = lower(after_text);
        // A cost word before the amount blocks both revenue tests. In "rent would be ¥800,000 and
        // we expect sales" the sales after the amount must not turn the rent into revenue.
        const bool revenue_before = revenue_words(before, lower(before_text)) && !cost_words(before);
        std::vector<std::string> named_after;  // the words after the amount, its period left out
        for (const auto& w : words(after_text)) {
          if (!has_word({w}, {"a", "an", "per", "each", "every", "week", "month", "quarter", "year", "weekly",
                              "monthly", "quarterly", "yearly", "annually", "in", "of"})) {
            named_after.push_back(w);
          }
        }
        // Looks at the first two words left once period words are gone: "a month in sales" shrinks
        // to "sales", which would otherwise lie beyond the two.
        const bool revenue_after = !cost_words(before) && revenue_words(first_n(named_after, 2), after_text_lower);
        if (cash_words(close, near_text)) {
          f.role = Role::cash_on_hand;
          // Cash is a balance, so a period picked up nearby is dropped and the amount is not
          // spread over a year.
          f.period.clear();
        } else if (revenue_before || revenue_after) {
          // Tested ahead of price and cost, so a revenue with a period does not end up as a
          // recurring cost.
          f.role = current_tense(clause) ? Role::current_revenue : Role::new_revenue;
        } else if (q.per == "unit" || (price_words(near) && !cost_words(before)) ||
                   (q.value < 1000 && !cost_words(near))) {
          // Size settles the unclear cases: $45 with no cost word near is a price, while $45,000
          // in the same place falls through to a recurring cost or an outlay.
          f.role = Role::price;
        } else if (!f.period.empty()) {
          f.role = Role::recurring_cost;
        } else {
          f.role = Role::outlay;
        }
        // "$6,500 per month for rent": the words after the amount name it.
        for (std::size_t k = 0; k + 1 < after.size(); ++k) {
          // Replaces the label taken from the words before the amount, but only when the word
          // after "for" is a cost word, so "for March" does not become a name.
          if (after[k] == "for" && cost_words({after[k + 1]})) f.label = after[k + 1];
        }
        // "12 engineers at $150,000 a year each": the amount is paid for every one of them.
        if (each && (f.role == Role::recurring_cost || f.role == Role::outlay || f.role == Role::price)) {
          // Walks back to the nearest count in the same sentence. For 12 engineers at $150,000 a
          // year each, the value becomes 12 * 150,000 = 1,800,000 a year, and low and high are
          // scaled alike to keep the range in step. Without such a count the amount stays as
          // written.
          for (std::size_t k = i; k > 0; --k) {
            const auto& prev = quantities[k - 1];
            if (prev.kind != QuantityKind::count || prev.end < sentence_start(text, q.position)) continue;
            // The count's noun is sought in at most 24 bytes after it and never past the amount
            // itself.
            const auto noun = words(text.substr(prev.end, std::min<std::size_t>(24, q.position - prev.end)));
            f.value *= prev.value;
            f.low *= prev.value;
            f.high *= prev.value;
            f.label = prev.text + (noun.empty() ? "" : " " + noun.front());
            // Once multiplied, the amount is a total and no longer a price for one, so its period
            // decides between a recurring cost and an outlay.
            if (f.role == Role::price) f.role = f.period.empty() ? Role::outlay : Role::recurring_cost;
            break;
          }
        }
        break;
      }
      case QuantityKind::percent:
        // Margin is tested before growth, so a margin that is said to increase is still read as a
        // margin.
        if (has_stem(near, {"margin", "profit", "markup", "ebitda"})) {
          f.role = Role::margin;
        } else if (has_stem(near, {"churn", "attrition", "cancel"})) {
          f.role = Role::churn;
        } else if (has_stem(near, {"grow", "growth", "cagr", "increas"}) && !price_words(near)) {
          // Near a price word the percentage is a price change, such as "increase prices by 5%",
          // and must not be read as growth of the business.
          f.role = Role::growth;
        } else {
          f.role = Role::other;
        }
        f.label = label_of(before_text, b_start > c_start);
        break;
      case QuantityKind::months:
        f.period.clear();
        // Ramp words come first and lease or age words second, so that only a duration with no
        // other meaning can become the horizon.
        if (has_stem(near, {"ramp", "reach", "build", "mature", "take", "takes"})) {
          f.role = Role::ramp;
        } else if (has_stem(near, {"lease", "contract", "term", "warranty", "old", "ago", "since", "experience"})) {
          f.role = Role::other;
        } else if (q.value >= 6 && q.value <= 120) {
          // Of the durations left, 36 months is taken as a horizon, while 3 or 240 months fall
          // outside the range and become "other".
          f.role = Role::horizon;
        } else {
          f.role = Role::other;
        }
        break;
      case QuantityKind::count:
        // Only the words after the number count here, since the noun follows it: "200 customers",
        // "12 engineers".
        if (has_stem(after, {"customer", "client", "user", "subscriber", "member", "account", "seat",
                             "household", "patient", "student", "guest", "buyer", "shopper"})) {
          f.role = Role::customers;
        } else if (has_stem(after, {"people", "engineer", "staff", "employee", "hire", "developer", "worker",
                                    "salespe", "rep", "nurse", "driver", "fte", "person", "consultant",
                                    "analyst", "manager", "designer", "baker", "technician"})) {
          f.role = Role::headcount;
        } else {
          f.role = Role::other;
        }
        f.label = first_n(after, 1).empty() ? "" : words(after_text).front();
        break;
    }
    out.push_back(std::move(f));
  }

  // The first group holds the date without its lead-in: "by the end of March 2026" gives "the end
  // of March 2026". Apart from forms like "next spring", a four-digit year is required, so "by
  // March" alone is not a deadline.
  static const std::regex kDeadline(
      R"(\b(?:by|before|until|no later than|in time for)\s+((?:the\s+)?(?:end\s+of\s+|start\s+of\s+|spring\s+|summer\s+|autumn\s+|fall\s+|winter\s+|(?:jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|june?|july?|aug(?:ust)?|sep(?:t(?:ember)?)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?)\s+|q[1-4]\s+|h[12]\s+)*(?:20\d\d)|next\s+(?:spring|summer|autumn|fall|winter|year|quarter))\b)",
      std::regex::icase);
  // The first deadline named, piece by piece (a deadline holds no sentence end, so no piece cuts one).
  for (const auto& piece : regex_pieces(text)) {
    std::smatch m;
    if (!std::regex_search(piece.text, m, kDeadline)) continue;
    Figure f;
    // A deadline carries its wording only; its numeric value is left at the default, so it has to
    // be recognised by role and not used in sums.
    f.role = Role::deadline;
    f.text = m[1].str();
    f.amount = f.text;
    f.source = source;
    out.push_back(std::move(f));
    break;
  }
  return out;
}

}  // namespace sagewell::engine
