/*
 * Merges similar solutions into clusters, replays the merging to the client round by round, and
 * turns each cluster into a claim on the pass. All merging is done by one call before the first
 * event is sent, so the round loop only reports and charges the budget. The claims appended here,
 * with their option index and member indices, are what the practicality votes work on.
 */
#include "engine/phases/compression_phase.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "engine/brief.h"
#include "engine/budget.h"
#include "engine/compression.h"
#include "engine/final_record.h"
#include "engine/lens.h"
#include "engine/phases/pace.h"
#include "engine/practicality.h"
#include "engine/random.h"
#include "engine/run_state.h"
#include "engine/simulation.h"
#include "engine/simulation_view.h"
#include "engine/text.h"
#include "engine/writer.h"

namespace sagewell::engine {

using nlohmann::json;

void run_compression(RunContext& ctx, Pass& pass) {
  ctx.stage = "connectivity";
  // Gives 2 to 4 rounds: 3 in full mode or 2 otherwise, plus 1 at high effort, so full mode at
  // high effort allows 4.
  const int max_rounds = (ctx.p.full_mode() ? 3 : 2) + (ctx.p.effort_level == "high" ? 1 : 0);
  // The last argument is true when the brief names options of its own.
  pass.compression = compress(pass.solutions, ctx.p.similarity_threshold,
                              static_cast<std::size_t>(ctx.p.sufficiency_value), max_rounds,
                              !ctx.brief.options.empty());
  auto rounds = pass.compression.rounds;
  if (rounds.empty()) {
    // Nothing to merge: the connectivity agent still reviews the conclusions once.
    rounds.push_back({1, pass.solutions.size(), pass.solutions.size(), {}});
  }
  // Names of the units in each cluster as the rounds progress, for the merge reports.
  std::vector<std::vector<std::string>> names;
  // Entry i starts as solution i, because the merges of the first round refer to solutions by
  // position.
  for (const auto& s : pass.solutions) names.push_back({s.unit_name});
  for (const auto& r : rounds) {
    // Running out of budget ends only the reporting. The clusters are already computed, so the
    // claims below are still built.
    if (!ctx.budget.allow(ctx.now())) break;
    // Each round is charged for reading every solution again, plus an output of 60 tokens and 120
    // per merge: two merges cost 300.
    ctx.budget.charge(estimate_tokens(join([&] {
                     std::vector<std::string> texts;
                     for (const auto& s : pass.solutions) texts.push_back(s.content);
                     return texts;
                   }(), "\n")),
                   static_cast<std::int64_t>(120 * r.merges.size() + 60));
    ++ctx.debate_rounds;
    ctx.emit("round_start", {{"round", r.round}, {"aggregated_count", r.count_before}, {"run_number", ctx.run_number}},
         pace::round_start);
    ctx.emit("connectivity_aggregating", {{"round", r.round}, {"aggregated_count", r.count_before}},
         pace::aggregating);
    json merges = json::array();
    for (const auto& m : r.merges) {
      if (m.kept < names.size() && m.merged < names.size()) {
        // Rounded to three decimals: 0.87654 becomes 877 / 1000 = 0.877.
        merges.push_back({{"kept", names[m.kept]}, {"merged", names[m.merged]},
                          {"similarity", std::round(m.similarity * 1000) / 1000}});
      }
    }
    // Follow the clusters into the next round.
    std::vector<std::vector<std::string>> next;
    std::set<std::size_t> absorbed;
    for (const auto& m : r.merges) absorbed.insert(m.merged);
    // Rebuilds the list without the absorbed entries, since the next round's indices are read
    // against the shortened list. With A, B and C and a merge of entry 2 into entry 0, the result
    // is {A, C} and {B}, and B stays at index 1.
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (absorbed.count(i)) continue;
      auto group = names[i];
      for (const auto& m : r.merges) {
        if (m.kept == i) group.insert(group.end(), names[m.merged].begin(), names[m.merged].end());
      }
      next.push_back(std::move(group));
    }
    names = std::move(next);
    ctx.emit("round_complete",
         {{"round", r.round}, {"aggregated_count", r.count_after}, {"merges", merges}},
         pace::round_complete);
    ctx.audit("connectivity_round", "connectivity-agent", 0, 0, pace::aggregating,
          {{"round", r.round}, {"before", r.count_before}, {"after", r.count_after},
           {"run_number", ctx.run_number}});
  }

  for (std::size_t c = 0; c < pass.compression.clusters.size(); ++c) {
    const auto& cluster = pass.compression.clusters[c];
    Claim claim;
    // The run number keeps ids apart between passes: the third cluster of run 2 is "syn-2-3".
    claim.id = "syn-" + std::to_string(ctx.run_number) + "-" + std::to_string(c + 1);
    claim.members = cluster.members;
    // The cluster's option is the one most of its members argue for (the first member's on ties);
    // options the brief names never share a cluster.
    std::map<std::size_t, int> counts;
    for (auto m : cluster.members) ++counts[pass.solutions[m].option];
    // Starting from the first member's option is what settles ties, so a cluster must have at
    // least one member.
    claim.option = pass.solutions[cluster.members.front()].option;
    for (const auto& [option, count] : counts) {
      // Strictly greater, so a tie keeps the current choice. Members arguing for options 2, 0, 0,
      // 2 count two each, and option 2 stays.
      if (count > counts[claim.option]) claim.option = option;
    }
    claim.stance = ctx.model.options[claim.option].option.kind;
    claim.title = ctx.option_texts[claim.option].title;
    std::vector<const Solution*> members;
    // These pointers lead into pass.solutions, which must not grow while they are in use.
    for (auto m : cluster.members) members.push_back(&pass.solutions[m]);
    claim.text = synthesis_content(members, ctx.option_texts[claim.option]);
    pass.claims.push_back(std::move(claim));
  }
  // Two syntheses of the same option carry the name of their first unit in the title.
  std::map<std::string, int> title_counts;
  // The counting is finished before any title changes; otherwise the first renamed claim would
  // make its twin look unique.
  for (const auto& claim : pass.claims) ++title_counts[claim.title];
  for (auto& claim : pass.claims) {
    if (title_counts[claim.title] > 1) {
      claim.title += " (" + pass.solutions[claim.members.front()].unit_name + ")";
    }
  }
  if (ctx.p.full_mode()) {
    // rounds.back() is valid here and below because the list was given a round when it was empty.
    ctx.emit("monitor_aggregating",
         {{"round", rounds.back().round}, {"aggregated_count", pass.claims.size()}}, pace::monitor);
  }
  json syntheses = json::array();
  for (const auto& claim : pass.claims) {
    json units = json::array();
    for (auto m : claim.members) units.push_back(pass.solutions[m].unit_name);
    syntheses.push_back({{"id", claim.id}, {"title", claim.title}, {"content", claim.text},
                         {"contributing_units", units}, {"stance", stance_name(claim.stance)},
                         {"option", ctx.option_texts[claim.option].title}});
  }
  ctx.emit("connectivity_aggregated",
       {{"round", rounds.back().round}, {"aggregated_count", pass.claims.size()}, {"syntheses", syntheses}},
       pace::aggregated);
}

}  // namespace sagewell::engine
