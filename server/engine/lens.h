#pragma once
// Analytical lenses: how a theory unit working from a given framework looks at a brief. A lens
// is chosen by matching words of the agent's framework, name and description; it supplies the
// unit's guiding question, its observations and how strongly it leans to each kind of
// recommendation.
#include <array>
#include <string>
#include <vector>

#include "engine/simulation.h"

namespace sagewell::engine {

constexpr std::size_t kStanceCount = 5;
constexpr std::array<Stance, kStanceCount> kStances = {Stance::proceed, Stance::phased,
                                                       Stance::partner, Stance::defer,
                                                       Stance::focus};

struct Lens {
  std::string key;
  std::vector<std::string> cues;          // lower-case words that select this lens
  std::string question;                   // template
  std::vector<std::string> observations;  // templates; the unit uses two or three
  std::string insight;                    // template: the lens's contribution to a recommendation
  std::string risk;                       // template: the main risk this lens sees
  std::array<double, kStanceCount> stance_weight;  // by kStances order
  bool quantitative = false;              // runs a simulation when picked
  bool distribution = false;              // shows an outcome distribution rather than paths
};

const std::vector<Lens>& lenses();
// The lens whose cues best match the framework name, else the agent's other texts (name,
// description, category); the general lens when neither matches.
const Lens& lens_for(const std::string& framework, const std::string& context);

struct StanceText {
  std::string title;      // recommendation title
  std::string core;       // template: what the recommendation says (shared by every unit)
  std::vector<std::string> steps;  // templates: suggested actions
  std::string signal;     // template: the milestone that confirms it
};

const StanceText& stance_text(Stance stance);
std::string stance_name(Stance stance);

// Fills {placeholders} from the given pairs; unknown placeholders stay as written.
std::string fill(const std::string& pattern,
                 const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace sagewell::engine
