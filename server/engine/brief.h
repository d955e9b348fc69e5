#pragma once
// What the engine reads from a decision brief and the context attached to it: the subject in
// the brief's own words, its keywords, every figure with its role, and the options it asks
// about. The financial model takes its inputs from these.
#include <string>
#include <vector>

#include "engine/brief_roles.h"
#include "engine/options.h"
#include "engine/quantities.h"

namespace sagewell::engine {

struct BriefProfile {
  std::string problem;                 // trimmed brief
  std::string subject;                 // "open a second location in Beaverton by March 2026"
  std::string topic;                   // "the plan to open a second location in Beaverton by March 2026"
  std::vector<std::string> keywords;   // of the brief, most frequent first
  std::vector<std::string> context_keywords;  // of the attached context, not in `keywords`
  std::vector<Figure> figures;         // the brief's in order, then each context text's
  std::vector<OptionSpec> options;     // the options the brief asks about; none when it asks about none
  std::size_t context_count = 0;       // attached context texts
};

// The figures of attached context are read from the start of each text, at most this much of
// it and this many texts, so that a large attachment cannot hold a run up.
constexpr std::size_t kContextBytesRead = 8000;
constexpr std::size_t kContextTextsRead = 40;
// Keywords are read from at most this much of the context altogether.
constexpr std::size_t kContextKeywordBytes = 256 << 10;

BriefProfile profile_brief(const std::string& problem, const std::vector<std::string>& context);

}  // namespace sagewell::engine
