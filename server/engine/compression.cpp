/*
 * Merges similar solutions round by round, starting with one cluster per solution. A round scores
 * the allowed pairs, picks merges greedily from the most similar down, then rebuilds the cluster
 * list and logs what it did. The merge indexes refer to the list as it stood before that round.
 */
#include "engine/compression.h"

#include <algorithm>
#include <tuple>

namespace sagewell::engine {

CompressionResult compress(const std::vector<Solution>& solutions, double threshold,
                           std::size_t target, int max_rounds, bool keep_options_apart) {
  CompressionResult out;
  for (std::size_t i = 0; i < solutions.size(); ++i) {
    out.clusters.push_back({{i}, solutions[i].option, term_vector(solutions[i].content)});
  }
  // A target of 0 could never be reached, since merging always leaves one cluster.
  target = std::max<std::size_t>(target, 1);
  for (int round = 1; round <= max_rounds; ++round) {
    if (out.clusters.size() <= target) {
      out.target_reached = true;
      break;
    }
    CompressionRound r;
    r.round = round;
    r.count_before = out.clusters.size();
    std::vector<std::tuple<double, std::size_t, std::size_t>> pairs;
    for (std::size_t a = 0; a < out.clusters.size(); ++a) {
      // b starts after a, so the earlier cluster is the one that absorbs.
      for (std::size_t b = a + 1; b < out.clusters.size(); ++b) {
        if (keep_options_apart && out.clusters[a].option != out.clusters[b].option) continue;
        const double s = cosine(out.clusters[a].vector, out.clusters[b].vector);
        if (s >= threshold) pairs.emplace_back(s, a, b);
      }
    }
    // Most similar first; equal similarities keep the earlier pair first.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& x, const auto& y) { return std::get<0>(x) > std::get<0>(y); });
    std::vector<bool> used(out.clusters.size(), false);
    std::size_t remaining = out.clusters.size();
    for (const auto& [s, a, b] : pairs) {
      // Each merge removes one cluster, so four clusters with a target of 3 stop after a single
      // merge.
      if (remaining <= target) break;
      if (used[a] || used[b]) continue;
      used[a] = used[b] = true;
      r.merges.push_back({a, b, s});
      --remaining;
    }
    std::vector<Cluster> next;
    std::vector<bool> absorbed(out.clusters.size(), false);
    for (const auto& m : r.merges) absorbed[m.merged] = true;
    for (std::size_t i = 0; i < out.clusters.size(); ++i) {
      if (absorbed[i]) continue;
      Cluster c = out.clusters[i];
      for (const auto& m : r.merges) {
        if (m.kept != i) continue;
        const auto& other = out.clusters[m.merged];
        c.members.insert(c.members.end(), other.members.begin(), other.members.end());
        // Summing the weights lets the next round compare the words of all members together.
        for (const auto& [term, weight] : other.vector) c.vector[term] += weight;
      }
      next.push_back(std::move(c));
    }
    out.clusters = std::move(next);
    r.count_after = out.clusters.size();
    // Must be read before r is moved into the rounds.
    const bool merged_any = !r.merges.empty();
    out.rounds.push_back(std::move(r));
    if (!merged_any) {
      out.stagnated = true;
      break;
    }
  }
  // Catches a target reached in the last allowed round, which the check at the loop's start no
  // longer sees. A stagnated round leaves the count above the target, so the two flags are never
  // both set.
  if (out.clusters.size() <= target) out.target_reached = true;
  return out;
}

}  // namespace sagewell::engine
