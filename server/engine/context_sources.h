#pragma once
// The report's list of the material a run read besides the brief: each attached context text
// with where it came from (an uploaded file, a saved entry, a web page), numbered as the figures
// taken from it cite it ("attached context 2").
#include <nlohmann/json.hpp>
#include <string>

#include "engine/brief.h"
#include "engine/request.h"

namespace sagewell::engine {

// "## Sources" with one line per context text that was read; empty without context.
std::string sources_section(const AnalysisParams& params, const BriefProfile& brief);
// The same as records: index, name, kind, characters, figures_read.
nlohmann::json sources_record(const AnalysisParams& params, const BriefProfile& brief);

}  // namespace sagewell::engine
