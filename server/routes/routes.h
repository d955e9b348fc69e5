/*
 * Declares the functions that each add one group of handlers to the routes table, plus
 * register_routes, which calls them together with the analysis group declared in
 * routes/analysis_routes.h.
 */
#pragma once
#include "app.h"
#include "http/routes_table.h"

namespace sagewell {

// Registers every route group of the server.
void register_routes(Routes& routes, App& app);

void register_health_routes(Routes& routes, App& app);
void register_auth_routes(Routes& routes, App& app);
void register_catalogue_routes(Routes& routes, App& app);
void register_client_data_routes(Routes& routes, App& app);
void register_scraped_source_routes(Routes& routes, App& app);
void register_current_events_routes(Routes& routes, App& app);
void register_simulation_routes(Routes& routes, App& app);
void register_history_routes(Routes& routes, App& app);

}  // namespace sagewell
