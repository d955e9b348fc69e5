/*
 * Holds the fixed wording of the analysis and the rules for choosing from it. lens_for matches the
 * name of a framework, and failing that its context, against the cue words in the lenses table and
 * returns one entry. stance_text and stance_name turn a stance into its text block or its short
 * name. The texts are patterns with names in braces, which fill replaces with the values a caller
 * passes. Both tables are built once and handed out by reference, so no call changes them.
 */
#include "engine/lens.h"

#include "engine/text.h"

namespace sagewell::engine {

// Stance weights are listed as: proceed, phased, partner, defer, focus.
const std::vector<Lens>& lenses() {
  // Order matters twice in this table: on equal scores the earlier entry wins, and the last entry
  // is the fallback of lens_for, so new lenses go above "general". Cues must be in lower case,
  // because only the searched text is lowered. Several are stems on purpose, such as "irreversib"
  // or "negotiat", to catch their different endings. The five weights follow the order given
  // above; the "constraints" entry, for example, gives 1.7 to focus and 0.7 to both proceed and
  // defer.
  static const std::vector<Lens> kLenses = {
      {"competitive forces",
       {"five forces", "porter", "competitive", "rivalry", "competition", "industry structure"},
       "Where does bargaining power sit for {topic}, and how quickly would rivals answer it?",
       {"Rivalry around {k1} looks moderate: incumbents compete on service more than on price, "
        "so a newcomer has room if it avoids a price war.",
        "Supplier power matters more than it first appears; if two suppliers control the key "
        "inputs, a 5% cost rise would take a visible share of the {margin} margin.",
        "Substitutes set a ceiling on pricing: customers who can switch to a cheaper {k2} option "
        "will not absorb large increases.",
        "Entry barriers cut both ways: {investment} deters casual rivals but also "
        "makes the move hard to reverse."},
       "The competitive structure around {k1} rewards a position that rivals cannot copy quickly, "
       "and punishes a bet that depends on winning a price war.",
       "A price response from incumbents could erase the margin the plan counts on.",
       {0.8, 1.1, 0.9, 0.5, 1.0},
       false,
       false},
      {"real options",
       {"real option", "options", "option value", "staging", "irreversib", "flexibility"},
       "Which parts of {topic} can be staged so that later money is spent only on good news?",
       {"Once spent, {investment} is largely irreversible, so the value of waiting "
        "for information is real.",
        "Splitting the outlay keeps an abandonment option: the first tranche buys information "
        "about {k1} demand before the larger spend.",
        "Volatility raises option value; with revenue this uncertain, the right to expand later "
        "is worth more than a slightly earlier start.",
        "A staged plan costs a little speed but caps the downside at the first tranche."},
       "Staging the commitment turns an irreversible bet into a sequence of cheaper decisions, "
       "each made with better information about {k1}.",
       "Committing the whole outlay at once gives up the option to stop after bad news.",
       {0.5, 1.6, 0.9, 1.0, 0.8},
       true,
       false},
      {"behavioural",
       {"prospect", "behavio", "loss aversion", "bias", "heuristic", "nudge", "anchoring"},
       "Which judgements about {topic} are most exposed to optimism, anchoring or loss aversion?",
       {"Plans like this are usually anchored on the best month rather than the typical one; "
        "the base rate for new {k1} ventures reaching plan in year one is well under half.",
        "Loss aversion will make the team slow to stop a weak launch, so the stop rule must be "
        "agreed before the money is spent.",
        "Customers weigh a switching loss about twice as heavily as an equal gain, so the offer "
        "around {k2} has to be clearly better, not marginally better.",
        "Sunk-cost pressure grows with every month of spend; a written kill criterion protects "
        "the decision from it."},
       "Agreeing the stop rule and the realistic base case in advance protects the decision "
       "from optimism and sunk-cost pressure.",
       "Optimism about early demand could keep a weak launch going too long.",
       {0.6, 1.4, 0.8, 1.1, 0.9},
       false,
       false},
      {"blue ocean",
       {"blue ocean", "value innovation", "uncontested", "strategy canvas", "eliminate"},
       "What could {topic} eliminate or raise so that it stops competing head-on?",
       {"The current offer competes on the same factors as everyone else; a strategy canvas "
        "would show little to set it apart.",
        "Raising one factor customers value, such as speed or convenience around {k1}, while "
        "dropping a costly one, opens space rivals do not contest.",
        "Non-customers are the larger prize: people who avoid {k2} today because of cost or "
        "hassle."},
       "A distinct offer that drops a costly factor and raises one customers value keeps the "
       "plan out of a head-on fight over {k1}.",
       "A me-too offer would pull the plan into a fight on price it cannot win.",
       {1.0, 1.1, 0.9, 0.6, 1.2},
       false,
       false},
      {"jobs to be done",
       {"jobs-to-be-done", "jobs to be done", "jtbd", "customer job", "job to be done"},
       "What job are customers hiring {topic} to do, and what do they fire today?",
       {"The job behind demand for {k1} is less about the product than about saving time; "
        "offers that remove a step win.",
        "Switching happens at moments of frustration; the launch should meet customers there "
        "rather than in generic advertising.",
        "Evidence from ten to fifteen customer interviews would settle the core demand question "
        "faster than a market report."},
       "Demand rests on the job customers need done; validating it with real buyers before "
       "scaling reduces the largest single uncertainty.",
       "Demand may rest on a job customers do not actually need done.",
       {0.8, 1.3, 0.8, 0.9, 1.0},
       false,
       false},
      {"scenario planning",
       {"scenario", "foresight", "futures", "uncertaint", "shell"},
       "Which two uncertainties drive the outcome of {topic}, and how does the plan fare in each "
       "corner?",
       {"The two drivers that matter most are demand for {k1} and the cost of {k2}; everything "
        "else moves with them.",
        "In the corner where demand is weak and costs rise, the plan loses money for more than "
        "{horizon} months; that corner needs an early-warning signal.",
        "The plan is robust in three of four corners, which argues for committing in a way that "
        "survives the fourth."},
       "The plan should survive the weak-demand, high-cost corner, which favours commitments "
       "that can be scaled back.",
       "Weak demand combined with rising costs would keep the plan cash-negative for most of the horizon.",
       {0.6, 1.4, 1.0, 1.0, 0.8},
       true,
       true},
      {"game theory",
       {"game theory", "nash", "bargain", "negotiat", "signalling", "prisoner", "equilibrium"},
       "How will the other players respond to {topic}, and what is our walk-away position?",
       {"The main counterpart's best response depends on how credible our alternative is; a "
        "strong outside option raises our share of the surplus.",
        "Committing publicly to {k1} changes rivals' calculations, but only if the commitment is "
        "costly to reverse.",
        "Repeated dealings favour cooperation: partners who expect future business honour "
        "terms they could break today."},
       "A credible outside option and terms that reward both sides keep the counterparts "
       "cooperative around {k1}.",
       "Counterparts may hold out for better terms once they see how committed we are.",
       {0.8, 1.0, 1.5, 0.8, 0.9},
       false,
       false},
      {"constraints",
       {"theory of constraints", "constraint", "bottleneck", "throughput", "lean", "operations",
        "capacity", "supply chain"},
       "What is the binding constraint on {topic}, and does the plan relieve it?",
       {"Throughput is limited by one step, not by the whole system; adding capacity elsewhere "
        "would raise cost without raising output.",
        "Current utilisation suggests the constraint is staffing around {k1}, not space or "
        "equipment.",
        "Relieving the constraint first could lift output by 10-20% before any new capacity is "
        "bought."},
       "Relieving the binding constraint around {k1} first raises output with existing capacity "
       "and makes any later expansion cheaper.",
       "New capacity may sit idle while the real bottleneck stays where it is.",
       {0.7, 1.1, 0.8, 0.7, 1.7},
       false,
       false},
      {"valuation",
       {"valuation", "discounted", "dcf", "npv", "capital budget", "finance", "financial",
        "cash flow", "unit economics", "capital allocation", "monte carlo"},
       "Does {topic} earn more than its cost of capital once risk is priced in?",
       {"At a {margin} margin and {revenue} of annual revenue the payback period is long enough "
        "that the discount rate matters.",
        "The cash profile is front-loaded: {investment} goes out before revenue ramps, so "
        "working capital needs a buffer.",
        "Sensitivity is highest to sales growth; a few points either side of {growth} a year changes "
        "the net present value more than any cost line.",
        "A Monte Carlo run over the revenue path gives a truer picture than a single forecast."},
       "Valued over {horizon} months with risk priced in, the plan has to clear its cost of "
       "capital in the typical path, not only the optimistic one.",
       "A few points less revenue growth would turn the net present value negative.",
       {1.0, 1.2, 0.9, 0.8, 0.9},
       true,
       false},
      {"macro",
       {"pestel", "pest", "macro", "geopolit", "regulat", "policy", "political", "interest rate",
        "inflation", "trade"},
       "Which outside forces, such as rates, regulation and regional demand, could move {topic}?",
       {"Financing costs have risen; every point on the interest rate adds to the carrying cost "
        "of {investment}.",
        "Local rules around {k1} may require permits that add weeks to the timeline.",
        "Regional demand is steady but not growing fast; the plan should not count on the market "
        "lifting it."},
       "Outside forces such as financing costs and local rules shape the timeline and the cost of "
       "carrying the investment.",
       "Higher financing costs or slow permits could stretch the timeline and the budget.",
       {0.7, 1.2, 1.0, 1.2, 0.8},
       false,
       false},
      {"change",
       {"change management", "kotter", "organisational", "organizational", "culture", "people",
        "hiring", "talent", "leadership"},
       "Can the organisation carry {topic} without overloading the people who run today's "
       "business?",
       {"The same few people would run the new effort and the current one; that is where "
        "execution usually fails.",
        "Hiring for {k1} takes two to three months in this market, which sets the real start "
        "date.",
        "A visible early win builds the coalition needed for the harder later steps."},
       "The team needs capacity and a clear owner for the new effort before it starts, or the "
       "current business pays for it.",
       "The people running today's business may be stretched too thin to run the new effort.",
       {0.6, 1.3, 1.0, 0.9, 1.1},
       false,
       false},
      {"general",
       {},
       "What has to be true for {topic} to succeed, and how could we test it cheaply?",
       {"The case rests on a few assumptions about {k1} that have not yet been tested with real "
        "customers.",
        "The cost of being wrong is high: {investment} is material relative to the business.",
        "A small, time-boxed test would answer the main question within a quarter."},
       "The plan rests on a few testable assumptions about {k1}; checking them early is cheaper "
       "than correcting a full launch.",
       "Untested assumptions about {k1} could prove wrong after the money is spent.",
       {0.8, 1.3, 0.9, 0.9, 1.0},
       false,
       false},
  };
  // The table is a function-local static, set up on the first call, so references and pointers
  // into it stay valid for the rest of the run.
  return kLenses;
}

namespace {

// Scores each lens by the cues found in the text and returns the highest, or null when no cue
// occurs. The "general" entry has no cues, so it can never be returned from here; lens_for reaches
// it by position. The pointer refers to the static table and must not be freed.
const Lens* best_match(const std::string& framework_text) {
  const auto text = lower(framework_text);
  const Lens* best = nullptr;
  // Starting at zero, together with the strict comparison below, means a lens needs at least one
  // cue to be chosen.
  std::size_t best_hits = 0;
  for (const auto& lens : lenses()) {
    std::size_t hits = 0;
    for (const auto& cue : lens.cues) {
      // A cue counts one point plus one for each full eight characters, so a long, specific phrase
      // outweighs a short word that may turn up by chance. "theory of constraints" earns 3 for the
      // whole phrase and 2 more for "constraint", 5 in all. The search is by substring, not by
      // word: "pestel" also scores for "pest", and a very short cue can match inside an unrelated
      // word.
      if (text.find(cue) != std::string::npos) hits += 1 + cue.size() / 8;
    }
    // Strictly greater, so the earlier lens keeps a tie: "policy and people" scores 1 for macro
    // and 1 for change, and macro is returned because it stands first.
    if (hits > best_hits) {
      best_hits = hits;
      best = &lens;
    }
  }
  return best;
}

}  // namespace

// Always returns a lens, in three steps: the framework's own text, then the context, then the
// general entry. The two texts are never scored together, so a single weak cue in the framework
// beats any number of cues in the context. A framework of "SWOT" matches nothing, for instance,
// and with the context "How should we negotiate the lease?" the result is game theory.
const Lens& lens_for(const std::string& framework, const std::string& context) {
  if (const auto* lens = best_match(framework)) return *lens;
  if (const auto* lens = best_match(context)) return *lens;
  // Relies on "general" being the last entry; a lens added after it would silently become the
  // default for unmatched frameworks.
  return lenses().back();
}

// Gives the wording for one stance: a title, a description, three action steps and the sign to
// watch for. The result is a reference into a static table and still contains its placeholders, so
// it has to go through fill before it is shown.
const StanceText& stance_text(Stance stance) {
  // Rows are found by position, not by name, so they must follow the declaration order of Stance.
  // A stance moved in the enum without its row would bring up another stance's advice with no
  // error. {tranche} and {milestone} appear in the pilot row and in none of the lens patterns, so
  // a caller filling stance texts has to supply them as well.
  static const std::array<StanceText, kStanceCount> kTexts = {{
      {"Commit to the full plan now",
       "Commit {investment} to {topic} now and build for scale from the first month, "
       "accepting a longer payback in exchange for a faster full-scale position.",
       {"Approve {investment} and name one accountable owner",
        "Sign the main supplier and lease commitments within the first month",
        "Review actual against plan revenue every month for the first two quarters"},
       "revenue reaching plan by month six"},
      {"Run a staged pilot before full commitment",
       "Start {topic} as a staged pilot: commit about {tranche} first, measure real demand against "
       "clear milestones, and release the rest of {investment} in a second phase once the "
       "pilot proves the case.",
       {"Fund the pilot with about {tranche} and set milestone targets before launch",
        "Track weekly demand, margin and customer feedback during the pilot",
        "Hold a release review at month {milestone} and fund phase two on evidence"},
       "pilot revenue covering its operating cost by month {milestone}"},
      {"Share the risk through a partner",
       "Pursue {topic} with a partner that has existing capacity or customers, sharing "
       "{investment} and the margin through a licensing or joint arrangement instead of "
       "carrying it alone.",
       {"Shortlist two or three partners with existing capacity and customers",
        "Negotiate a revenue share with a review point after the first year",
        "Keep an exit clause so the arrangement can be unwound at low cost"},
       "a signed partner agreement on acceptable revenue-share terms"},
      {"Hold until the key uncertainty clears",
       "Hold {topic} for now and use the next two quarters to gather the evidence that decides it, "
       "keeping {investment} in reserve and revisiting the decision when demand data is in "
       "hand.",
       {"Define the two or three facts that would settle the decision",
        "Collect demand evidence through low-cost tests and customer interviews",
        "Revisit the decision with the evidence at the end of the second quarter"},
       "demand evidence strong enough to settle the case"},
      {"Fix the binding constraint first",
       "Relieve the constraint that limits today's business before expanding into {topic}, using "
       "existing capacity to raise output and committing new money only where the bottleneck "
       "moves.",
       {"Map current throughput and identify the single limiting step",
        "Invest in the limiting step before any new capacity",
        "Reassess the expansion once output has risen with existing capacity"},
       "output rising at least 10% with existing capacity"},
  }};
  // The index is not range checked, so the numeric value of the stance must lie below
  // kStanceCount.
  return kTexts[static_cast<std::size_t>(stance)];
}

// These lower-case names are plain strings apart from the titles in stance_text, so changing a
// title does not affect code that compares names.
std::string stance_name(Stance stance) {
  // With no default label, compilers that warn about unhandled enumerators can point here when a
  // stance is added.
  switch (stance) {
    case Stance::proceed: return "proceed";
    case Stance::phased: return "phased";
    case Stance::partner: return "partner";
    case Stance::defer: return "defer";
    case Stance::focus: return "focus";
  }
  // Reached only by a value that matches none of the cases, such as a number cast to Stance; it is
  // then reported as the staged course.
  return "phased";
}

// Replaces each {name} that has a value and leaves everything else as it stands. With k1 set to
// "bakery", "new {k1} ventures" becomes "new bakery ventures". A name without a value keeps its
// braces in the result, which makes a misspelt or forgotten placeholder visible instead of leaving
// a gap. An empty value does remove the placeholder. Names must match exactly, including case and
// spaces.
std::string fill(const std::string& pattern,
                 const std::vector<std::pair<std::string, std::string>>& values) {
  std::string out;
  // The extra 64 bytes are only headroom for values longer than their placeholders; the string
  // still grows if they need more.
  out.reserve(pattern.size() + 64);
  // The header does not advance i, because a step is either one copied character or a jump past a
  // whole placeholder.
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern[i] == '{') {
      const auto close = pattern.find('}', i);
      // A brace that is never closed is ordinary text and falls through to the copy below.
      if (close != std::string::npos) {
        const auto name = pattern.substr(i + 1, close - i - 1);
        bool replaced = false;
        // The pairs are searched in order and the first match wins, so with a duplicate name the
        // later value is ignored.
        for (const auto& [key, value] : values) {
          if (key == name) {
            out += value;
            replaced = true;
            break;
          }
        }
        if (replaced) {
          // Scanning resumes in the pattern after the closing brace. The inserted value is never
          // scanned itself, so braces inside a value stay literal and cannot cause a further
          // replacement or an endless loop.
          i = close + 1;
          continue;
        }
      }
    }
    // For an unknown name only the opening brace is copied here, and the scan goes on with the
    // next character. A known placeholder further inside is therefore still found: in "{a{k1}" the
    // name "a{k1" has no value, but "{k1}" is replaced afterwards.
    out.push_back(pattern[i++]);
  }
  return out;
}

}  // namespace sagewell::engine
