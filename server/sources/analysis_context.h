#pragma once
// The context an analysis reads besides its brief. The client sends the contents of its saved
// entries (typed, or text read from uploaded files) and pasted text; here each text is named by
// the saved entry it came from, so the report can cite it, and the text of the web sources the
// server has scraped is added after them.
#include <string>

#include "engine/request.h"
#include "store/db.h"

namespace sagewell::sources {

// Web sources added to every analysis: the most recently scraped pages, each cut to this size.
inline constexpr std::size_t kWebSourcesAttached = 5;
inline constexpr std::size_t kWebSourceBytes = 64 * 1024;

void attach_context(Db& db, const std::string& client_id, engine::AnalysisParams& params);

}  // namespace sagewell::sources
