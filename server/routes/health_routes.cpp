#include "http/json_response.h"
#include "routes/routes.h"

namespace sagewell {

void register_health_routes(Routes& routes, App&) {
  // Answered on the I/O thread: a probe never waits behind handlers or analysis runs.
  routes.instant_get("/health", [](const Request&, Response& res) {
    send_json(res, 200, {{"status", "ok"}, {"version", SAGEWELL_VERSION}});
  });
}

}  // namespace sagewell
