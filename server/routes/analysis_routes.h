#pragma once
// Analysis routes: POST /analysis/run/stream runs an analysis and streams its events;
// GET /analysis/{id} returns a finished record to its owner. With the test-fault flag, also
// POST and DELETE /testing/faults to arm a fault for the caller's next stream.
#include "app.h"
#include "http/routes_table.h"

namespace sagewell {

void register_analysis_routes(Routes& routes, App& app);

}  // namespace sagewell
