// The public feed of commentaries on current events: no token needed.
#include <algorithm>
#include <charconv>

#include "http/json_response.h"
#include "routes/routes.h"
#include "seed/commentaries.h"

namespace sagewell {
namespace {

constexpr int kDefaultLimit = 10;
constexpr int kMaxLimit = 50;

// The asked limit clamped to 1..50; the default when it is missing or not a number.
int commentary_limit(const std::string& text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return kDefaultLimit;
  }
  return std::clamp(value, 1, kMaxLimit);
}

}  // namespace

void register_current_events_routes(Routes& routes, App&) {
  routes.get("/current-events/commentaries", [](const Request& req, Response& res) {
    const auto& all = seeded_commentaries();
    const auto limit = std::min<std::size_t>(commentary_limit(req.param("limit")), all.size());
    send_json(res, 200, nlohmann::json(all.begin(), all.begin() + static_cast<long>(limit)));
  });
}

}  // namespace sagewell
