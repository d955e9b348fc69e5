#include "engine/brief.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>

#include "engine/text.h"

namespace sagewell::engine {
namespace {

double magnitude_of(const std::string& suffix) {
  const auto s = lower(suffix);
  if (s == "k" || s == "thousand") return 1e3;
  if (s == "m" || s == "mm" || s == "million") return 1e6;
  if (s == "bn" || s == "b" || s == "billion") return 1e9;
  return 1.0;
}

// The last content word in the few words before `position`.
std::string cue_before(const std::string& text, std::size_t position) {
  const std::size_t start = position > 48 ? position - 48 : 0;
  const auto before = content_words(text.substr(start, position - start));
  return before.empty() ? "" : before.back();
}

// The word right after `position` in the same sentence, when there is one.
std::string cue_after(const std::string& text, std::size_t position) {
  auto rest = text.substr(position, 24);
  rest = rest.substr(0, std::min(rest.find_first_of("?!;\n"), rest.find(". ")));
  const auto after = words(rest);
  return after.empty() ? "" : after.front();
}

// How many times a period fits in a year ("month": 12); 0 for no period or a per-unit price.
double periods_per_year(const std::string& per) {
  if (per == "week") return 52;
  if (per == "month") return 12;
  if (per == "quarter") return 4;
  if (per == "year") return 1;
  return 0;
}

// The period a unit word names: "mo" and "monthly" are "month", "annum" is "year".
std::string period_named(const std::string& word) {
  const auto w = lower(word);
  if (w.rfind("week", 0) == 0 || w == "wk") return "week";
  if (w.rfind("month", 0) == 0 || w == "mo") return "month";
  if (w.rfind("quarter", 0) == 0 || w == "qtr") return "quarter";
  if (w.rfind("year", 0) == 0 || w == "yr" || w == "annum" || w == "annually" || w == "annual" || w == "arr" ||
      w == "p.a." || w == "pa") {
    return "year";
  }
  if (w == "mrr") return "month";
  return "unit";
}

// A revenue named with its period before the amount: "monthly revenue of $42,000", "MRR: $9k".
std::string period_before(const std::string& text, std::size_t position) {
  static const std::regex kRevenuePeriod(
      R"(\b(weekly|monthly|quarterly|annual|yearly)\s+(?:recurring\s+)?(?:revenues?|sales|turnover|income|billings?)\b[^$€£\d.?!]{0,20}$|\b(mrr|arr)\b[^$€£\d.?!]{0,20}$)",
      std::regex::icase);
  const std::size_t start = position > 48 ? position - 48 : 0;
  const auto before = text.substr(start, position - start);
  std::smatch m;
  if (!std::regex_search(before, m, kRevenuePeriod)) return "";
  return period_named(m[1].matched ? m[1].str() : m[2].str());
}

// Words that say how often rather than what: the words before the amount name it instead
// ("revenue of $42,000 monthly").
bool is_period_word(const std::string& word) {
  static const std::set<std::string> kWords = {"weekly", "monthly", "quarterly", "yearly", "annually",
                                               "week", "month", "quarter", "year", "each", "every"};
  return kWords.count(lower(word)) > 0;
}

enum class Cue { none, revenue, margin, churn, customers };

Cue cue_of(const std::string& word) {
  for (const char* stem : {"revenue", "sales", "turnover", "income", "billing", "arr", "mrr"}) {
    if (word.rfind(stem, 0) == 0) return Cue::revenue;
  }
  for (const char* stem : {"margin", "profit", "markup"}) {
    if (word.rfind(stem, 0) == 0) return Cue::margin;
  }
  for (const char* stem : {"churn", "attrition", "cancel"}) {
    if (word.rfind(stem, 0) == 0) return Cue::churn;
  }
  for (const char* stem : {"customer", "client", "user", "subscriber", "member", "account", "seat", "household"}) {
    if (word.rfind(stem, 0) == 0) return Cue::customers;
  }
  return Cue::none;
}

// The word right after a number names it more reliably ("18% margin") than the words before;
// when that word says something else ("6% growth") the words before are not consulted.
Cue cue_of(const Quantity& q) {
  const auto after = cue_of(q.cue_after);
  if (after != Cue::none) return after;
  if (q.cue_after.size() >= 3 && !is_stopword(q.cue_after) && !is_period_word(q.cue_after)) return Cue::none;
  return cue_of(q.cue);
}

std::string first_sentence(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool decimal_point = c == '.' && i > 0 && i + 1 < text.size() &&
                               std::isdigit(static_cast<unsigned char>(text[i - 1])) &&
                               std::isdigit(static_cast<unsigned char>(text[i + 1]));
    if ((c == '.' && !decimal_point) || c == '?' || c == '!' || c == '\n') {
      return trim(text.substr(0, i));
    }
  }
  return trim(text);
}

struct Subject {
  std::string text;
  bool verb_phrase = false;
  bool gerund = false;
};

Subject find_subject(const std::string& problem) {
  static const std::regex kVerbLead(
      R"(\b(?:should|could|can|do|shall)\s+(?:we|i|you|they|our (?:company|team|business|firm)|the (?:company|team|business|firm))\s+|\b(?:whether|how) (?:or not )?to\s+|\b(?:wants?|plans?|planning|intends?|aims?|looking|hoping|need|needs|decide|deciding|trying|ready|going)\s+to\s+|\bis it (?:wise|worth it|a good idea|smart|sensible) to\s+|\bwould it (?:be wise|make sense|be smart) to\s+)",
      std::regex::icase);
  static const std::regex kGerundLead(
      R"(\b(?:considering|weighing|evaluating|exploring|contemplating|thinking about|thinking of)\s+(?:whether to\s+)?)",
      std::regex::icase);
  const auto sentence = first_sentence(problem);
  Subject out;
  std::smatch m;
  if (std::regex_search(sentence, m, kVerbLead)) {
    out.text = m.suffix().str();
    out.verb_phrase = true;
  } else if (std::regex_search(sentence, m, kGerundLead)) {
    out.text = m.suffix().str();
    out.verb_phrase = m.str().find("whether to") != std::string::npos;
    out.gerund = !out.verb_phrase;
  } else {
    out.text = sentence;
  }
  // Stop at a clause that starts a second question or an aside.
  static const std::regex kClauseEnd(R"(,\s*(?:or|and|but|given|since|because|which|so)\b|;|:|\s+or not\b)",
                                     std::regex::icase);
  if (std::regex_search(out.text, m, kClauseEnd)) out.text = m.prefix().str();
  // The amount is reported on its own; the subject reads better without it ("for $250,000").
  static const std::regex kAmountClause(R"(\s+(?:for|at|with|costing|worth)\s+(?:about\s+|around\s+|roughly\s+)?~?[$€£]\S*.*$)",
                                        std::regex::icase);
  out.text = std::regex_replace(out.text, kAmountClause, "");
  out.text = first_words(trim(out.text), 14);
  if (out.text.size() >= 3 && out.text.compare(out.text.size() - 3, 3, "...") == 0) {
    out.text.resize(out.text.size() - 3);
  }
  while (!out.text.empty() && std::string(",;:-").find(out.text.back()) != std::string::npos) {
    out.text.pop_back();
  }
  if (!out.text.empty() && !(out.text.size() > 1 && std::isupper(static_cast<unsigned char>(out.text[1])))) {
    out.text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(out.text[0])));
  }
  return out;
}

// Below this an amount reads as a price rather than an outlay.
constexpr double kSmallestOutlay = 1000;

void derive_finance(BriefProfile& brief) {
  auto& f = brief.finance;
  double largest_money = 0;
  const Quantity* price = nullptr;
  const Quantity* customers = nullptr;
  std::string period;
  bool currency_named = false;
  for (const auto& q : brief.quantities) {
    if (q.kind == QuantityKind::money && !q.currency.empty() && !currency_named) {
      f.currency = q.currency;
      currency_named = true;
    }
    switch (q.kind) {
      case QuantityKind::money:
        if (cue_of(q) == Cue::revenue) {
          if (!f.revenue_given) {
            // "$42,000 per month" of revenue is $504,000 a year; without a period it is annual.
            const double per_year = periods_per_year(q.per);
            f.annual_revenue = q.value * (per_year > 0 ? per_year : 1.0);
            f.revenue_given = true;
          }
        } else if (!q.per.empty() || q.value < kSmallestOutlay) {
          if (!price) price = &q;
          if (period.empty()) period = q.per;  // "$49 to $59 per month": both are monthly
        } else if (q.value > largest_money) {
          largest_money = q.value;
        }
        break;
      case QuantityKind::percent:
        if (cue_of(q) == Cue::margin) {
          if (!f.margin_given && q.value > 0 && q.value < 0.9) {
            f.margin = q.value;
            f.margin_given = true;
          }
        } else if (cue_of(q) != Cue::churn && !f.growth_given && std::fabs(q.value) < 2.0) {
          f.growth = q.value;
          f.growth_given = true;
        }
        break;
      case QuantityKind::months:
        if (!f.horizon_given && q.value >= 6 && q.value <= 120) {
          f.horizon_months = static_cast<int>(std::lround(q.value));
          f.horizon_given = true;
        }
        break;
      case QuantityKind::count:
        if (!customers && cue_of(q) == Cue::customers && q.value >= 1) customers = &q;
        break;
    }
  }
  // A price and a number of customers give the revenue the decision works on.
  if (!f.revenue_given && price && customers) {
    const double per_year = periods_per_year(period);
    f.annual_revenue = price->value * (per_year > 0 ? per_year : 1.0) * customers->value;
    f.revenue_given = true;
    f.revenue_basis = customers->text + " " + customers->cue_after + " at " + price->text +
                      (per_year > 0 ? " per " + period : "");
  }
  if (largest_money > 0) {
    f.investment = largest_money;
    f.investment_given = true;
  } else if (f.revenue_given) {
    f.investment = f.annual_revenue * 0.4;
  }
  if (f.horizon_months < 24) f.horizon_months = 24;
}

}  // namespace

// The symbol an amount is written in. The pattern's class matches single bytes, so "£" and "€"
// arrive as the last byte of their UTF-8 form.
std::string currency_symbol(const std::string& marker, const std::string& unit_word) {
  if (!marker.empty()) {
    switch (static_cast<unsigned char>(marker.back())) {
      case 0xA3: return "£";
      case 0xAC: return "€";
      case '$': return "$";
      default: break;
    }
  }
  if (unit_word == "gbp") return "£";
  if (unit_word == "eur" || unit_word == "euros") return "€";
  if (unit_word == "usd" || unit_word == "dollars") return "$";
  return "";
}

std::vector<Quantity> find_quantities(const std::string& text) {
  static const std::regex kNumber(
      R"((~?[$€£])?\s?(\d[\d,]*(?:\.\d+)?)\s?(k|m|mm|bn|b|thousand|million|billion)?\b\s?(%|(?:percent|per cent|months?|years?|weeks?|dollars|usd|eur|euros|gbp)(?![a-z]))?)",
      std::regex::icase);
  std::vector<Quantity> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kNumber); it != std::sregex_iterator();
       ++it) {
    const auto& m = *it;
    std::string digits = m[2].str();
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
    double value = 0;
    try {
      value = std::stod(digits);
    } catch (...) {
      continue;
    }
    const std::string currency = m[1].str();
    const std::string scale = m[3].str();
    const std::string unit = lower(m[4].str());
    Quantity q;
    q.currency = currency_symbol(currency, unit);
    q.text = trim(m.str());
    q.cue = cue_before(text, static_cast<std::size_t>(m.position()));
    const auto end = static_cast<std::size_t>(m.position() + m.length());
    q.cue_after = cue_after(text, end);
    static const std::regex kPer(
        R"(^\s*(?:(?:per|a|an|/|each|every)\s*(week|wk|month|mo|quarter|qtr|year|yr|annum|unit|customer|user|seat|item|head)\b|(weekly|monthly|quarterly|yearly|annually|p\.a\.)))",
        std::regex::icase);
    std::smatch per;
    const auto rest = text.substr(end, 32);
    if (std::regex_search(rest, per, kPer)) {
      q.per = period_named(per[1].matched ? per[1].str() : per[2].str());
    } else {
      q.per = period_before(text, static_cast<std::size_t>(m.position()));
    }
    if (unit == "%" || unit == "percent" || unit == "per cent") {
      q.kind = QuantityKind::percent;
      q.value = value / 100.0;
    } else if (unit.rfind("month", 0) == 0) {
      q.kind = QuantityKind::months;
      q.value = value;
    } else if (unit.rfind("year", 0) == 0) {
      q.kind = QuantityKind::months;
      q.value = value * 12;
    } else if (unit.rfind("week", 0) == 0) {
      q.kind = QuantityKind::months;
      q.value = value / 4.345;
    } else if (!currency.empty() || !scale.empty() || !unit.empty()) {
      // "b" alone is too ambiguous to be billions unless a currency marks the amount.
      if (lower(scale) == "b" && currency.empty()) continue;
      q.kind = QuantityKind::money;
      q.value = value * magnitude_of(scale);
    } else {
      // A bare four-digit year is not a quantity of the decision.
      if (value >= 1900 && value <= 2100 && digits.size() == 4) continue;
      q.kind = QuantityKind::count;
      q.value = value;
    }
    out.push_back(std::move(q));
  }
  return out;
}

BriefProfile profile_brief(const std::string& problem, const std::vector<std::string>& context) {
  BriefProfile brief;
  brief.problem = trim(problem);
  brief.keywords = top_keywords(brief.problem, 12);
  std::string context_text;
  for (const auto& c : context) context_text += c + "\n";
  std::set<std::string> seen(brief.keywords.begin(), brief.keywords.end());
  for (auto& w : top_keywords(context_text, 16)) {
    if (seen.insert(w).second && brief.context_keywords.size() < 8) brief.context_keywords.push_back(w);
  }
  brief.quantities = find_quantities(brief.problem);
  for (auto& q : find_quantities(context_text)) brief.quantities.push_back(std::move(q));

  const auto subject = find_subject(brief.problem);
  if (subject.text.empty()) {
    brief.subject = brief.keywords.empty() ? "the proposal" : join(brief.keywords, " ");
    brief.topic = "the proposal";
  } else {
    brief.subject = subject.text;
    brief.topic = subject.verb_phrase ? "the plan to " + subject.text
                  : subject.gerund    ? "the option of " + subject.text
                                      : "the proposal (" + subject.text + ")";
  }
  derive_finance(brief);
  return brief;
}

}  // namespace sagewell::engine
