// The page-to-shell call path: checks every call (key, window, origin, grant)
// before a command runs.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/command_registry.h"
#include "bridge/grants.h"

namespace sagewell::bridge {

// Name of the message handler the page posts to, and of the object the
// injected script defines on window.
inline constexpr std::string_view kMessageHandlerName = "sagewell";
inline constexpr std::string_view kPageGlobalName = "__SAGEWELL_SHELL__";

// What the host knows about the sender of a message, not what the page claims.
struct Caller {
  std::string window_label;
  // The address of the document the window shows now (committed): after a
  // navigation away it is no longer the internal origin's.
  std::string document_uri;
};

class Bridge {
 public:
  Bridge(std::string run_key, std::string internal_origin, GrantTable grants,
         const CommandRegistry& registry);

  // `message` is the JSON text posted by the carrier script:
  // {"cmd": name, "args": {...}, "key": run key,
  //  "frame": {"top": true, "url": address of the posting frame}}.
  // Refusals answer with a CommandError and never run the command.
  void handle(const Caller& caller, std::string_view message, const Respond& respond) const;

  const std::string& run_key() const { return run_key_; }

 private:
  std::string run_key_;
  std::string internal_origin_;
  GrantTable grants_;
  const CommandRegistry& registry_;
};

// The reply the injected script turns into a settled promise:
// {"ok": true, "value": v} or {"ok": false, "error": "text"}.
nlohmann::ordered_json reply_body(const CommandOutcome& outcome);

}  // namespace sagewell::bridge
