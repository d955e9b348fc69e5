/*
 * Finds the numbers in a text and turns them into records with kind, value, currency, period and
 * neighbouring words. find_quantities scans bounded pieces with one pattern and shifts each match
 * to whole-text offsets; the helpers then search short windows around it for cues, approximations
 * and periods. The unit decides the kind and scales the value. A last pass joins neighbours into
 * ranges, which relies on the records being in text order with positions in the same text.
 */
#include "engine/quantities.h"

#include <algorithm>
#include <regex>
#include <set>

#include "engine/regex_bounds.h"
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
  // The cut falls at the nearest sentence end. A mark that is absent yields npos, the largest
  // value, so std::min passes over it. A full stop counts only with a blank after it, which keeps
  // "3.5" whole.
  rest = rest.substr(0, std::min(rest.find_first_of("?!;\n"), rest.find(". ")));
  const auto after = words(rest);
  return after.empty() ? "" : after.front();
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

// A revenue or cost named with its period before the amount: "monthly revenue of $42,000",
// "MRR: $9k", "annual rent of €30,000".
std::string period_before(const std::string& text, std::size_t position) {
  static const std::regex kNamedPeriod(
      R"(\b(weekly|monthly|quarterly|annual|yearly)\s+(?:recurring\s+)?(?:[a-z-]+\s+)?(?:revenues?|sales|turnover|income|billings?|costs?|rent|lease|payroll|salar(?:y|ies)|wages?|fees?|expenses?|overheads?|spend)\b[^$€£¥\d.?!]{0,20}$|\b(mrr|arr)\b[^$€£¥\d.?!]{0,20}$)",
      std::regex::icase);
  const std::size_t start = position > 48 ? position - 48 : 0;
  const auto before = text.substr(start, position - start);
  std::smatch m;
  // The pattern ends in $, so at most 20 bytes, with no digit, currency sign or sentence mark, may
  // stand between the named figure and the amount. For "monthly revenue of $42,000" group 1 is
  // "monthly" and the result is "month"; group 2 catches "mrr" and "arr".
  if (!std::regex_search(before, m, kNamedPeriod)) return "";
  return period_named(m[1].matched ? m[1].str() : m[2].str());
}

bool approximate_before(const std::string& text, std::size_t position) {
  static const std::regex kApprox(
      R"((?:\b(?:about|around|roughly|approximately|approx\.?|nearly|almost|some|circa|an estimated|estimated at|up to)|~)\s*$)",
      std::regex::icase);
  const std::size_t start = position > 24 ? position - 24 : 0;
  const auto before = text.substr(start, position - start);
  return std::regex_search(before, kApprox);
}

// "between A and B", "A-B", "A to B", "A–B": the two quantities are one range.
bool joined_as_range(const std::string& text, const Quantity& a, const Quantity& b) {
  // Keeps the unsigned subtraction below from wrapping when the two overlap.
  if (b.position < a.end) return false;
  const auto gap = lower(text.substr(a.end, b.position - a.end));
  const auto g = trim(gap);
  const bool dash = g == "-" || g == "\xE2\x80\x93" || g == "to";
  const std::size_t start = a.position > 12 ? a.position - 12 : 0;
  const auto before = lower(text.substr(start, a.position - start));
  // "from $49 to $59" is a change from one figure to another, not a range.
  if (dash) return before.find("from") == std::string::npos;
  // A plain "and" also joins separate figures, so it needs "between" in the 12 bytes before the
  // first one.
  return g == "and" && before.find("between") != std::string::npos;
}

// Folds each quantity into its predecessor when the two form a range. The merged record stays at
// the back of out with its end moved forward, so the next quantity is compared with the whole
// range.
void merge_ranges(const std::string& text, std::vector<Quantity>& found) {
  std::vector<Quantity> out;
  for (auto& q : found) {
    if (!out.empty()) {
      auto& prev = out.back();
      // A plain count may take on the kind of the number after it, but not the reverse. A falling
      // pair such as "10-6" stays two quantities.
      const bool compatible = prev.kind == q.kind || (prev.kind == QuantityKind::count && q.kind != QuantityKind::count);
      if (compatible && joined_as_range(text, prev, q) && q.value >= prev.value) {
        // "4-6 months": the first number takes the unit of the second.
        const double low = prev.kind == q.kind ? prev.value
                           : q.kind == QuantityKind::percent ? prev.value / 100.0
                           : q.kind == QuantityKind::money && q.text.find_first_of("kK") != std::string::npos
                               ? prev.value * 1e3
                               : prev.value;
        prev.kind = q.kind;
        prev.low = low;
        prev.high = q.value;
        prev.value = (low + q.value) / 2.0;
        prev.approximate = true;
        prev.text = trim(text.substr(prev.position, q.end - prev.position));
        prev.end = q.end;
        prev.cue_after = q.cue_after;
        // The first number's own period wins. In "$40-$50 per month" only the second has one, and
        // the range takes it over.
        if (prev.per.empty()) {
          prev.per = q.per;
          prev.per_text = q.per_text;
        }
        if (prev.currency.empty()) prev.currency = q.currency;
        continue;
      }
    }
    out.push_back(std::move(q));
  }
  found = std::move(out);
}

// Spliced into the number pattern twice, for "USD 50" and "50 USD". A code added here also needs a
// branch in currency_symbol, or its amounts get an empty currency.
const char* const kCodes = "usd|eur|gbp|chf|jpy|inr|cad|aud|sek|nok|dkk";

}  // namespace

// The pattern's class matches single bytes, so "£", "€", "¥" and "₹" arrive as the last byte of
// their UTF-8 form.
std::string currency_symbol(const std::string& marker, const std::string& unit_word) {
  if (!marker.empty()) {
    // The cast matters because plain char may be signed: a byte such as 0xA3 would then be
    // negative and match no case.
    switch (static_cast<unsigned char>(marker.back())) {
      case 0xA3: return "£";
      case 0xAC: return "€";
      case 0xA5: return "¥";
      case 0xB9: return "₹";
      case '$': return "$";
      default: break;
    }
  }
  const auto w = lower(unit_word);
  if (w == "gbp") return "£";
  if (w == "eur" || w == "euros") return "€";
  if (w == "usd" || w == "dollars") return "$";
  if (w == "jpy") return "¥";
  if (w == "inr") return "₹";
  if (w == "chf" || w == "cad" || w == "aud" || w == "sek" || w == "nok" || w == "dkk") {
    std::string code = w;
    for (auto& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return code + " ";
  }
  return "";
}

double periods_per_year(const std::string& per) {
  if (per == "week") return 52;
  if (per == "month") return 12;
  if (per == "quarter") return 4;
  if (per == "year") return 1;
  return 0;
}

std::string per_period_text(const std::string& per) {
  if (per == "week" || per == "month" || per == "quarter" || per == "year") return "a " + per;
  return "";
}

std::vector<Quantity> find_quantities(const std::string& text) {
  // Groups: 1 code before, 2 sign, 3 digits, 4 scale, 5 unit. The \b after the scale stops the "m"
  // of "5 men" from meaning million. The lookahead after the unit rejects "month" in "$49
  // monthly", which leaves that word to kPer.
  static const std::regex kNumber(
      std::string(R"((?:\b()") + kCodes +
          R"()\s?)?(~?[$€£¥₹])?\s?((?:\d{1,3}(?:,\d{3})+|\d+)(?:\.\d+)?)\s?(k|m|mm|bn|b|thousand|million|billion)?\b(?:[\s-]?(%|(?:percent|per cent|months?|years?|weeks?|dollars|euros|)" +
          kCodes + R"()(?![a-z])))?)",
      std::regex::icase);
  static const std::regex kPer(
      R"(^\s*(?:(?:per|a|an|/|each|every)\s*(week|wk|month|mo|quarter|qtr|year|yr|annum|unit|customer|user|seat|item|head)\b|(?:(?:of|in)\s+)?((?:weekly|monthly|quarterly|yearly|annually|annual|mrr|arr)\b|p\.a\.)))",
      std::regex::icase);
  std::vector<Quantity> out;
  // Piece by piece (no amount spans a sentence end); positions are in the whole text.
  for (const auto& piece : regex_pieces(text)) {
  for (auto it = std::sregex_iterator(piece.text.begin(), piece.text.end(), kNumber); it != std::sregex_iterator();
       ++it) {
    const auto& m = *it;
    std::string digits = m[3].str();
    // std::stod stops at a comma and would read "42,000" as 42.
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
    double value = 0;
    try {
      value = std::stod(digits);
    } catch (...) {
      // A run of digits too large for a double makes stod throw; only that number is skipped.
      continue;
    }
    const std::string code = lower(m[1].str());
    const std::string marker = m[2].str();
    const std::string scale = m[4].str();
    const std::string unit = lower(m[5].str());
    Quantity q;
    q.currency = currency_symbol(marker, !code.empty() ? code : unit);
    q.position = piece.offset + static_cast<std::size_t>(m.position());
    q.end = piece.offset + static_cast<std::size_t>(m.position() + m.length());
    // The pattern matched the last byte of a multi-byte symbol: the quantity starts at its first.
    if (m[2].matched && static_cast<unsigned char>(marker.back()) >= 0x80) {
      // For "€" (E2 82 AC) the match starts at AC. The loop steps back over the continuation bytes
      // and stops on the lead byte E2.
      while (q.position > 0 && static_cast<unsigned char>(text[q.position - 1]) >= 0x80 &&
             (static_cast<unsigned char>(text[q.position]) & 0xC0) == 0x80) {
        --q.position;
      }
    }
    // The pattern's optional blanks can be part of the match, as in " 150 " from "about 150
    // seats", so the text is trimmed while position and end keep the match's bounds.
    q.text = trim(text.substr(q.position, q.end - q.position));
    q.cue = cue_before(text, q.position);
    q.cue_after = cue_after(text, q.end);
    q.approximate = approximate_before(text, q.position) || marker.find('~') != std::string::npos;
    std::smatch per;
    // Cut from the whole text, so a period word past the end of the piece still counts. It is a
    // named variable because per holds iterators into it.
    const auto rest = text.substr(q.end, 32);
    if (std::regex_search(rest, per, kPer)) {
      q.per = period_named(per[1].matched ? per[1].str() : per[2].str());
      q.per_text = trim(per.str());
    } else {
      q.per = period_before(text, q.position);
    }
    // Percent and durations are tested first because the money branch accepts any unit that is
    // left, which by then can only be a currency word or code.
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
    } else if (!q.currency.empty() || !scale.empty() || !unit.empty()) {
      // "b" alone is too ambiguous to be billions unless a currency marks the amount.
      if (lower(scale) == "b" && q.currency.empty()) continue;
      q.kind = QuantityKind::money;
      q.value = value * magnitude_of(scale);
    } else {
      // A bare four-digit year is not a quantity of the decision.
      if (value >= 1900 && value <= 2100 && digits.size() == 4) continue;
      q.kind = QuantityKind::count;
      q.value = value;
    }
    q.low = q.high = q.value;
    out.push_back(std::move(q));
  }
  }
  // Runs after the scan, when both ends of a range are known, even if they were found in different
  // pieces.
  merge_ranges(text, out);
  return out;
}

}  // namespace sagewell::engine
