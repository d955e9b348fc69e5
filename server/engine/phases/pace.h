#pragma once
#include <cstddef>
#include <cstdint>

// Realistic durations of each step of a run, in milliseconds. A Quick run at medium effort adds
// up to about half a minute; pacing scales or skips them.
namespace sagewell::engine::pace {

constexpr int debate_start = 600;
constexpr int units_created = 400;
constexpr int solutions_start = 500;
constexpr int unit_started = 250;
constexpr int reference = 180;
constexpr int delta = 40;
constexpr int simulation = 1500;
constexpr int unit_complete = 200;
constexpr int round_start = 500;
constexpr int aggregating = 900;
constexpr int round_complete = 300;
constexpr int monitor = 600;
constexpr int aggregated = 500;
constexpr int handover = 1200;
constexpr int practicality_start = 800;
constexpr int vote_started = 250;
constexpr int vote_complete = 500;
constexpr int repair_phase = 600;
constexpr int repair_start = 700;
constexpr int repair_iteration = 300;
// The client shows a restart overlay for 3.5 s after a veto: the next pass starts after it.
constexpr int veto = 4200;
// The client hands the syntheses over for 4.5 s after "practicality_start": a run never ends sooner.
constexpr int practicality_window = 4600;
constexpr int termination = 300;

// At a fixed event rate instead: how long to wait before sending event number `sent` (from 0) of a
// stream that started at `started_ms`.
inline std::int64_t rate_wait_ms(std::int64_t started_ms, std::int64_t now_ms, std::size_t sent, int rate) {
  if (rate <= 0) return 0;
  const std::int64_t due = started_ms + static_cast<std::int64_t>(sent) * 1000 / rate;
  return due > now_ms ? due - now_ms : 0;
}

}  // namespace sagewell::engine::pace
