// The chart of a simulation an analysis streamed, for its owner or an operator.
#include "auth/guard.h"
#include "http/json_response.h"
#include "routes/routes.h"
#include "store/simulations.h"

namespace sagewell {

void register_simulation_routes(Routes& routes, App& app) {
  routes.get(R"(/simulations/([^/]+)/visualization-spec)", [&app](const Request& req, Response& res) {
    auto who = authenticate(req, res, app);
    if (!who) return;
    auto found = Simulations(app.db).find(req.matches[1]);
    // Another account's simulation answers like a missing one: ids are not to be probed.
    if (!found || (found->owner != who->username && who->role != "operator")) {
      send_error(res, 404, "simulation not found");
      return;
    }
    const auto version = found->spec.is_object() ? found->spec.value("spec_version", nlohmann::json())
                                                 : nlohmann::json();
    send_json(res, 200,
              {{"simulation_id", found->id},
               {"analysis_id", found->analysis_id},
               {"visualization_spec", found->spec},
               {"visualization_spec_version", version}});
  });
}

}  // namespace sagewell
