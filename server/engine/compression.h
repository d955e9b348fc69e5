#pragma once
// Compression rounds: the connectivity agent merges similar solutions into syntheses. In each
// round every pair of current items is compared by the cosine similarity of their words; the
// most similar pairs at or above the similarity threshold are merged, each item at most once
// per round; with `keep_options_apart` only solutions arguing for the same option merge, so
// every option the brief asks about stays a conclusion of its own. Rounds stop when the number of conclusions reaches the target, when a round merges
// nothing (stagnation), or after the last allowed round.
#include <string>
#include <vector>

#include "engine/simulation.h"
#include "engine/text.h"

namespace sagewell::engine {

struct Solution {
  std::string id;
  std::string unit_id;
  std::string unit_name;
  std::string agent_id;
  std::string lens_key;
  Stance stance = Stance::phased;
  std::size_t option = 0;  // index of the option compared that the solution argues for
  std::string title;
  std::string content;
  std::string insight;  // the unit's contribution, one sentence
};

struct Merge {
  std::size_t kept = 0;    // index, in the round's input, of the item that absorbs
  std::size_t merged = 0;  // index of the item absorbed
  double similarity = 0;
};

struct CompressionRound {
  int round = 0;
  std::size_t count_before = 0;
  std::size_t count_after = 0;
  std::vector<Merge> merges;
};

struct Cluster {
  std::vector<std::size_t> members;  // indexes into the solutions, in first-seen order
  std::size_t option = 0;
  TermVector vector;
};

struct CompressionResult {
  std::vector<Cluster> clusters;
  std::vector<CompressionRound> rounds;
  bool target_reached = false;
  bool stagnated = false;
};

CompressionResult compress(const std::vector<Solution>& solutions, double similarity_threshold,
                           std::size_t target, int max_rounds, bool keep_options_apart = false);

}  // namespace sagewell::engine
