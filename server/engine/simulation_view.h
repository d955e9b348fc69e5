#pragma once
// A unit's simulation as the stream shows it: the model's inputs and variables, its outputs, and
// the visualization (the simulation data with a path ensemble or a distribution, and a
// version-1 visualization spec bound to the event's own outputs).
#include <string>

#include <nlohmann/json.hpp>

#include "engine/simulation.h"

namespace sagewell::engine {

struct SimulationRun {
  std::string id;
  std::string name;
  bool distribution = false;
  std::string currency = "$";  // symbol of the amounts, for axis labels
  CashModel model;  // the option's, in the run's financial model
  Ensemble ensemble;
  EnsembleSummary summary;
};

// The fields of a "theory_unit_simulation" event other than the unit's identity.
nlohmann::json simulation_fields(const SimulationRun& simulation);

}  // namespace sagewell::engine
