// The updater commands: check, download, install, download and install. The
// network work runs on the background runtime; answers and download events go
// back through the main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "bridge/channel.h"
#include "bridge/command_registry.h"
#include "bridge/resources.h"
#include "updater/background_runtime.h"
#include "updater/https_get.h"
#include "updater/update_service.h"

namespace sagewell::commands {

struct UpdaterHooks {
  updater::UpdaterSettings settings;
  bridge::ResourceTable* resources = nullptr;
  updater::BackgroundRuntime* runtime = nullptr;
  // Runs a task on the main thread; callable from any thread.
  std::function<void(std::function<void()>)> post_to_main;
  // A channel to the page callback with this id.
  std::function<std::shared_ptr<bridge::Channel>(std::uint32_t callback_id)> open_channel;
  // Why this copy may not replace itself, or nothing when it may.
  std::optional<std::string> not_installable;
  // Starts the verified installer (throws on failure); then the run ends with 0.
  std::function<void(const std::string& installer)> launch_installer;
  std::function<void(int status)> end_run;
};

void register_updater_commands(bridge::CommandRegistry& registry, UpdaterHooks hooks);

// Argument readers, with the bridge's argument error texts.
std::variant<updater::HeaderList, bridge::CommandError> read_headers(std::string_view command,
                                                                     const nlohmann::json& args);
std::variant<long, bridge::CommandError> read_timeout(std::string_view command,
                                                      const nlohmann::json& args);

// The download event frames of the progress channel.
nlohmann::json started_event(std::optional<std::uint64_t> content_length);
nlohmann::json progress_event(std::size_t chunk_length);
nlohmann::json finished_event();

inline constexpr long kDefaultUpdaterTimeoutMs = 15000;
inline constexpr long kMaxUpdaterTimeoutMs = 10 * 60 * 1000;

}  // namespace sagewell::commands
