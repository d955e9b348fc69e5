/*
 * Adds the server's nine route groups to one table with the same App; the analysis group's
 * function comes from its own header, and a new group needs its call here.
 */
#include "routes/routes.h"

#include "routes/analysis_routes.h"

namespace sagewell {

void register_routes(Routes& routes, App& app) {
  register_health_routes(routes, app);
  register_auth_routes(routes, app);
  register_catalogue_routes(routes, app);
  register_client_data_routes(routes, app);
  register_scraped_source_routes(routes, app);
  register_current_events_routes(routes, app);
  register_simulation_routes(routes, app);
  register_analysis_routes(routes, app);
  register_history_routes(routes, app);
}

}  // namespace sagewell
