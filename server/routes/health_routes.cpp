#include "http/json_response.h"
#include "routes/routes.h"

namespace sagewell {

void register_health_routes(Routes& routes, App&) {
  routes.get("/health", [](const Request&, Response& res) {
    send_json(res, 200, {{"status", "ok"}, {"version", SAGEWELL_VERSION}});
  });
}

}  // namespace sagewell
