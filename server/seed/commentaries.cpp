/*
 * Holds six ready-made commentaries on news events as JSON text and hands them out as one parsed
 * array. The text is parsed on the first call, and later calls return the same object without
 * parsing again. Nothing here sorts or checks the entries, so their order and their fields are
 * exactly as written below. An edit to the text therefore reaches callers directly.
 */
#include "seed/commentaries.h"

namespace sagewell {

// Returns a reference to a function-local static, so it stays valid until the program shuts down
// and a call copies nothing. The language makes the first call thread-safe: if several threads
// arrive together, one parses while the others wait. The array is const and shared, so a caller
// that wants to shorten or change it has to work on its own copy.
const nlohmann::json& seeded_commentaries() {
  // The raw string ends only at its closing json delimiter, so quotes and brackets need no
  // escaping, and each \n is left for the JSON parser to turn into a line break. Malformed text
  // throws from the first call. Keep the = form: with braces the library may wrap the array in
  // another one. Put a new entry at its place by generated_at, newest first, with the same keys;
  // the commentaries test expects five string fields, a citations array and at least five entries.
  // Names in citations can repeat: the rates entry lists three but only two are distinct.
  static const nlohmann::json kCommentaries = nlohmann::json::parse(R"json([
  {
    "id": "ce-2026-12-14-freight",
    "event_headline": "Container freight rates climb for a third straight week",
    "event_url": "https://news.example/logistics/container-rates-third-week",
    "commentary": "Rising freight is a constraint problem before it is a price problem. Firms that ship low-value, bulky goods feel it first; the margin lost per unit grows with the distance to the customer.\n\nThe practical response is staged: secure capacity for the next quarter, then decide on near-shoring only once the rate path is clearer. Paying a little for the option to wait is usually cheaper than a premature move.",
    "citations": [
      {"framework_name": "Flow, Constraints and Supply Chains"},
      {"framework_name": "Real Options and Staged Investment"}
    ],
    "generated_at": "2026-12-14T08:30:00Z"
  },
  {
    "id": "ce-2026-12-12-rates",
    "event_headline": "Central bank holds its policy rate and signals patience",
    "event_url": "https://news.example/markets/central-bank-holds",
    "commentary": "A held rate keeps the hurdle for new projects where it was. Projects that only clear it under the optimistic case should stay on the shelf; those that pay back within two years are not sensitive to the next move.\n\nWatch the guidance more than the decision: a patient tone lowers the chance of a sharp rise, which narrows the spread of outcomes in any cash-flow model.",
    "citations": [
      {"framework_name": "Capital Allocation and Valuation"},
      {"framework_name": "Scenario Planning and the Macro Environment"},
      {"framework_name": "Capital Allocation and Valuation"}
    ],
    "generated_at": "2026-12-12T14:05:00Z"
  },
  {
    "id": "ce-2026-12-10-merger",
    "event_headline": "Two regional grocers agree to merge, pending review",
    "event_url": "https://news.example/retail/regional-grocers-merge",
    "commentary": "Consolidation among buyers shifts bargaining power away from mid-sized suppliers. Suppliers whose volume now depends on one combined buyer should prepare their walk-away point before the first joint-range review, not during it.\n\nThe review itself is a real risk to the deal: remedies usually mean store disposals, which opens entry for a third chain in the affected towns.",
    "citations": [
      {"framework_name": "Industry Structure and the Five Forces"},
      {"framework_name": "Bargaining and Negotiation Games"},
      {"framework_name": "Regulatory and Compliance Landscape"}
    ],
    "generated_at": "2026-12-10T10:45:00Z"
  },
  {
    "id": "ce-2026-12-08-subscriptions",
    "event_headline": "Streaming services raise prices as subscriber growth slows",
    "event_url": "https://news.example/media/streaming-price-rises",
    "commentary": "Raising prices when growth stalls tests how much customers value the service compared with the habit of paying for it. Early churn after an increase tends to overstate the lasting effect, since many return within months.\n\nThe sounder test is a staged rise in one market, measuring net revenue after two billing cycles rather than cancellations in the first week.",
    "citations": [
      {"framework_name": "Behavioural Decision Research"},
      {"framework_name": "Customer Jobs and Demand Discovery"},
      {"framework_name": ""}
    ],
    "generated_at": "2026-12-08T16:20:00Z"
  },
  {
    "id": "ce-2026-12-05-remote",
    "event_headline": "Large employers tighten office-attendance rules",
    "event_url": "https://news.example/work/office-attendance-rules",
    "commentary": "Attendance mandates are change programmes, and they fail for the usual reasons: the reason is unclear, managers are not on board, and early exceptions undo the rule.\n\nSmaller firms can treat the moment as a hiring opening. Flexible terms cost little to offer and widen the pool of experienced candidates for as long as the large employers hold their line.",
    "citations": [
      {"framework_name": "Leading Organisational Change"},
      {"framework_name": "Strategic Interaction in Markets"}
    ],
    "generated_at": "2026-12-05T09:00:00Z"
  },
  {
    "id": "ce-2026-12-02-batteries",
    "event_headline": "New battery plant announced with public co-funding",
    "event_url": "https://news.example/industry/battery-plant-co-funding",
    "commentary": "Public co-funding changes the risk of the first plant, not the economics of the tenth. Competitors should read it as a signal of capacity arriving in three to four years and price long contracts with that in mind.\n\nFor buyers, the uncontested space is in the services around the plant: recycling, testing and logistics, where few firms yet compete.",
    "citations": [
      {"framework_name": "Value Innovation and Uncontested Markets"},
      {"framework_name": "Strategic Interaction in Markets"}
    ],
    "generated_at": "2026-12-02T12:10:00Z"
  }
])json");
  // Binding the result to a plain auto variable copies the whole array; a const reference avoids
  // that.
  return kCommentaries;
}

}  // namespace sagewell
