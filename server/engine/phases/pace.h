#pragma once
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
constexpr int veto = 2500;
constexpr int termination = 300;

}  // namespace sagewell::engine::pace
