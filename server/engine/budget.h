#pragma once
// The budget of one run: model calls, tokens and wall-clock time, each limited only when the
// request sets it. Counts are modelled: every generation step of a unit counts as one call and
// its texts as tokens.
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/request.h"

namespace sagewell::engine {

class Budget {
 public:
  Budget(const AnalysisParams& p, std::int64_t started_ms)
      : max_calls_(p.max_total_llm_calls), max_tokens_(p.max_total_tokens),
        max_wallclock_(p.max_wallclock_ms), started_ms_(started_ms) {}

  // Whether another model call may start now; once refused, every later call is refused.
  bool allow(std::int64_t now_ms) {
    if (exhausted_) return false;
    if ((max_calls_ && calls_ >= *max_calls_) ||
        (max_tokens_ && input_tokens_ + output_tokens_ >= *max_tokens_) ||
        (max_wallclock_ && now_ms - started_ms_ >= *max_wallclock_)) {
      exhausted_ = true;
    }
    return !exhausted_;
  }
  void charge(std::int64_t input, std::int64_t output) {
    ++calls_;
    input_tokens_ += input;
    output_tokens_ += output;
  }
  bool exhausted() const { return exhausted_; }
  nlohmann::json usage(std::int64_t wallclock_ms) const {
    return {{"llm_calls", calls_},
            {"input_tokens", input_tokens_},
            {"output_tokens", output_tokens_},
            {"total_tokens", input_tokens_ + output_tokens_},
            {"wallclock_ms", wallclock_ms}};
  }
  std::int64_t total_tokens() const { return input_tokens_ + output_tokens_; }

 private:
  std::optional<std::int64_t> max_calls_, max_tokens_, max_wallclock_;
  std::int64_t started_ms_;
  std::int64_t calls_ = 0, input_tokens_ = 0, output_tokens_ = 0;
  bool exhausted_ = false;
};

}  // namespace sagewell::engine
