// Analysis request bodies: any JSON document is either accepted with parameters inside their
// ranges or refused with a reason; nothing else (no exception, no crash).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <variant>

#include <nlohmann/json.hpp>

#include "engine/request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto body = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (body.is_discarded()) return 0;
  const auto parsed = sagewell::engine::parse_analysis_request(body);
  if (const auto* params = std::get_if<sagewell::engine::AnalysisParams>(&parsed)) {
    if (params->feasibility_threshold < 0 || params->feasibility_threshold > 100) std::abort();
    (void)sagewell::engine::request_parameters(*params).dump();
  } else if (std::get<sagewell::engine::RequestProblem>(parsed).detail.empty()) {
    std::abort();
  }
  return 0;
}
