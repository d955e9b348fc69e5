#pragma once
// Schema versions, applied in order at start-up; the version lives in PRAGMA user_version.
#include "store/db.h"

namespace sagewell {

int schema_version(Db& db);
int latest_schema_version();
// Brings the schema up to `target` (default: latest). Each step runs in its own transaction.
// A file whose version is newer than this program knows is refused.
void migrate(Db& db, int target = -1);

}  // namespace sagewell
