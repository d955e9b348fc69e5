/*
 * Supplies the options to compare, either read from a question in the brief or taken from a
 * standard set with one option per stance. The reading path cuts the text into sentences, takes
 * the first that poses a choice and splits into two to five short parts, completes parts that lack
 * a verb, and classifies each by its words. Both paths describe an option by scales and delays
 * relative to the full plan, with a sentence stating what was assumed where it departs from that
 * plan.
 */
#include "engine/options.h"

#include <cmath>
#include <regex>
#include <set>

#include "engine/lens.h"
#include "engine/regex_bounds.h"
#include "engine/text.h"

namespace sagewell::engine {
namespace {

bool any_of_words(const std::string& lowered, const std::regex& pattern) { return std::regex_search(lowered, pattern); }

// Sentences of a text, with a decimal point kept inside its number.
std::vector<std::string> sentences(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    current.push_back(c);
    // A dot counts as decimal only between two digits, so "$1.5 million" stays whole while "in
    // 2030. We" still ends a sentence.
    const bool decimal = c == '.' && i > 0 && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i - 1])) &&
                         std::isdigit(static_cast<unsigned char>(text[i + 1]));
    if ((c == '.' && !decimal) || c == '?' || c == '!' || c == '\n') {
      out.push_back(trim(current));
      current.clear();
    }
  }
  if (!trim(current).empty()) out.push_back(trim(current));
  return out;
}

// A part that starts with a preposition ("or in Texas") borrows the verb of the first part
// ("build the plant in Ohio" -> "build the plant in Texas").
std::string completed(const std::string& part, const std::string& first) {
  static const std::set<std::string> kPrepositions = {"in", "at", "with", "through", "via", "by", "from", "for", "to"};
  const auto ws = words(part);
  if (ws.empty() || !kPrepositions.count(ws.front())) return part;
  // The search needs a space on both sides, and the cut keeps the leading one so the joined words
  // stay apart. If the first part lacks this preposition, the part is returned unchanged.
  const auto at = lower(first).find(" " + ws.front() + " ");
  if (at == std::string::npos) return part;
  return first.substr(0, at + 1) + part;
}

void shape(OptionSpec& o) {
  const auto l = lower(regex_piece(o.label));
  static const std::regex kStatusQuo(R"(\b(do nothing|stay (as|where)|keep (things|it|them|everything|prices|the)|not\b|don't|no change|status quo|remain|as we are|as is)\b)");
  static const std::regex kDefer(R"(\b(wait|delay|postpone|hold off|later|next year|defer|hold)\b)");
  static const std::regex kPartner(R"(\b(partner\w*|franchis\w*|licen[cs]\w*|joint venture|jv|outsourc\w*|co-own\w*|third party)\b)");
  static const std::regex kSmaller(R"(\b(pilot|test|trial|pop-?up|delivery|kitchen|kiosk|small\w*|stage[ds]?|phase[ds]?|start with|start small|cart|stall|online|ghost|part-time|lease (a|an|the)|rent (a|an|the)|one .* first|lighter|minimal)\b)");
  static const std::regex kFocus(R"(\b(improv\w*|optimi[sz]\w*|fix\w*|existing|current|expand the (current|existing)|upgrade)\b)");
  // The tests run in order and the first match wins: "keep the existing plant" is the status quo
  // by "keep the" and does not reach the focus pattern, which would match "existing".
  if (any_of_words(l, kStatusQuo)) {
    o.kind = Stance::defer;
    o.status_quo = true;
    // Zero scales take out the plan's money; the flag above tells this case apart from a real
    // delay, which shares the defer kind.
    o.outlay_scale = o.cost_scale = o.revenue_scale = 0;
    o.assumption = "The option \"" + o.label + "\" is modelled as carrying on as today: no new spending and no new revenue.";
  } else if (any_of_words(l, kDefer)) {
    o.kind = Stance::defer;
    const int named = delay_named(l);
    // "wait a year" gives 12 months, while a bare "wait" gives 0 from delay_named and so 6 months,
    // which the assumption then admits.
    o.delay_months = named > 0 ? named : 6;
    o.assumption = "The option \"" + o.label + "\" is modelled as the same plan starting " + std::to_string(o.delay_months) +
                   " months later" + (named > 0 ? "" : " (the brief names no delay, so six months are assumed)") + ".";
  } else if (any_of_words(l, kPartner)) {
    o.kind = Stance::partner;
    o.outlay_scale = o.cost_scale = o.revenue_scale = 0.5;
    o.assumption = "The option \"" + o.label + "\" is assumed to share half of the outlay, costs and sales with the partner.";
  } else if (any_of_words(l, kSmaller)) {
    o.kind = Stance::phased;
    // With a full outlay of $200,000 this step costs $80,000. The three scales are repeated as
    // percentages in the assumption below and must be changed together with it.
    o.outlay_scale = 0.4;
    o.cost_scale = 0.45;
    o.revenue_scale = 0.4;
    o.assumption = "The option \"" + o.label + "\" is assumed to need 40% of the outlay and 45% of the recurring costs of the full plan and to reach 40% of its sales; the brief gives no figures for it.";
  } else if (any_of_words(l, kFocus)) {
    o.kind = Stance::focus;
    o.outlay_scale = 0.3;
    o.cost_scale = 0.0;
    o.revenue_scale = 0.25;
    o.assumption = "The option \"" + o.label + "\" is assumed to cost 30% of the outlay, add no recurring costs and bring 25% of the new sales.";
  } else {
    o.kind = Stance::proceed;
  }
}

}  // namespace

int delay_named(const std::string& label) {
  static const std::regex kDelay(
      R"(\b(a|an|one|two|three|four|six|nine|twelve|eighteen|half a|\d+)\s*(?:-|\s)?(year|month|quarter)s?\b|\bnext year\b|\ba year\b)",
      std::regex::icase);
  std::smatch m;
  const auto l = lower(regex_piece(label));
  if (!std::regex_search(l, m, kDelay)) return 0;
  // The count is unmatched only for "next year", which is taken as 12 months.
  if (!m[1].matched) return 12;
  const auto n = m[1].str();
  // Only digits are left for std::stod. "half a year" gives 0.5 * 12 = 6, "two quarters" 2 * 3 = 6
  // and "18-month" 18.
  double count = n == "a" || n == "an" || n == "one" ? 1
                 : n == "two" ? 2 : n == "three" ? 3 : n == "four" ? 4 : n == "six" ? 6 : n == "nine" ? 9
                 : n == "twelve" ? 12 : n == "eighteen" ? 18 : n == "half a" ? 0.5 : std::stod(n);
  const auto unit = m[2].str();
  const double months = unit == "year" ? count * 12 : unit == "quarter" ? count * 3 : count;
  return static_cast<int>(std::lround(months));
}

std::vector<OptionSpec> find_options(const std::string& text) {
  static const std::regex kLead(
      R"(\b(?:should|shall|do|can|could|would)\s+(?:we|i|you|they|the\s+\w+|our\s+\w+)\s+|\bwhether\s+(?:to|we should|or not to)\s+|\b(?:is it better to|choose between|decide between|options are:?|choices are:?|we could)\s+)",
      std::regex::icase);
  // A comma inside a number ("$85,000") does not separate options.
  static const std::regex kSplit(R"(\s*,(?!\d)\s*(?:or\s+|and\s+)?|\s+or\s+)", std::regex::icase);
  for (const auto& whole : sentences(text)) {
    const auto sentence = regex_piece(whole);
    const auto l = lower(sentence);
    if (l.find(" or ") == std::string::npos) continue;
    std::smatch m;
    if (!std::regex_search(sentence, m, kLead)) continue;
    // "Should we lease a kiosk, open a store, or wait?" leaves three parts after the lead, which
    // shape turns into phased, proceed and defer.
    auto rest = m.suffix().str();
    while (!rest.empty() && std::string("?.!:").find(rest.back()) != std::string::npos) rest.pop_back();
    std::vector<std::string> parts;
    for (std::sregex_token_iterator it(rest.begin(), rest.end(), kSplit, -1), end; it != end; ++it) {
      auto part = trim(it->str());
      if (part.rfind("to ", 0) == 0) part = part.substr(3);
      // "whether to expand or not" loses its "not" here, which leaves one part, so the count below
      // rejects the sentence.
      if (lower(part) == "not" || part.empty()) continue;
      parts.push_back(part);
    }
    if (parts.size() < 2 || parts.size() > 5) continue;
    bool fits = true;
    // A part of more than 14 words reads as a clause rather than an option, so one such part
    // rejects the whole sentence and the search goes on.
    for (const auto& p : parts) fits = fits && words(p).size() <= 14;
    if (!fits) continue;
    std::vector<OptionSpec> out;
    for (const auto& p : parts) {
      OptionSpec o;
      o.label = completed(p, parts.front());
      o.named = true;
      shape(o);
      out.push_back(std::move(o));
    }
    return out;
  }
  return {};
}

std::vector<OptionSpec> standard_options() {
  std::vector<OptionSpec> out;
  for (const auto stance : kStances) {
    OptionSpec o;
    o.label = stance_text(stance).title;
    o.kind = stance;
    switch (stance) {
      case Stance::proceed:
        break;
      case Stance::phased:
        // Unlike a smaller option named in the brief, the standard pilot only spreads the outlay:
        // of $200,000, $90,000 is paid first and $110,000 at month 6.
        o.upfront_share = 0.45;
        o.second_tranche_month = 6;
        o.assumption = "The staged pilot is assumed to pay 45% of the outlay first and the rest at month 6.";
        break;
      case Stance::partner:
        o.outlay_scale = o.cost_scale = o.revenue_scale = 0.5;
        o.assumption = "The partnership is assumed to share half of the outlay, costs and sales with the partner.";
        break;
      case Stance::defer:
        o.delay_months = 6;
        o.assumption = "Holding is modelled as the same plan starting six months later.";
        break;
      case Stance::focus:
        // These shares match those shape uses for a named focus option; changing only one place
        // would treat the same kind of option in two ways.
        o.outlay_scale = 0.3;
        o.cost_scale = 0.0;
        o.revenue_scale = 0.25;
        o.assumption = "Fixing the constraint is assumed to cost 30% of the outlay, add no recurring costs and bring 25% of the new sales.";
        break;
    }
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace sagewell::engine
