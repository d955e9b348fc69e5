/*
 * Lets the interface check for an update, download it and install it, either in separate steps or
 * in one go. Arguments are read before any work starts; network work then runs on the runtime, and
 * its answer is posted back to the main thread. Updates and verified installers stay in a resource
 * table on this side, and the interface receives only their ids, which it passes to the next
 * command. So a check must come before a download, and a separate install needs the ids of both.
 */
#include "commands/updater_commands.h"

#include <limits>
#include <stdexcept>

#include "commands/command_names.h"

namespace sagewell::commands {
namespace {

using updater::HeaderList;

// Gives nothing unless the value is an unsigned integer that fits 32 bits. Reading it as 64 bits
// first keeps 4294967296 from being cut down to 0 and taken for another id.
std::optional<std::uint32_t> read_rid(const nlohmann::json& args, const char* name) {
  const auto it = args.find(name);
  if (it == args.end() || !it->is_number_unsigned() ||
      it->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  return it->get<std::uint32_t>();
}

// Everything a command needs after its arguments were read.
struct Request {
  HeaderList headers;
  long timeout_ms = kDefaultUpdaterTimeoutMs;
};

// Returns the error, or nothing on success. `out` is written only after both parts were accepted,
// so a refusal leaves it at its defaults.
std::optional<bridge::CommandError> read_request(std::string_view command,
                                                 const nlohmann::json& args, Request& out) {
  auto headers = read_headers(command, args);
  if (auto* error = std::get_if<bridge::CommandError>(&headers)) return *error;
  auto timeout = read_timeout(command, args);
  if (auto* error = std::get_if<bridge::CommandError>(&timeout)) return *error;
  out.headers = std::move(std::get<HeaderList>(headers));
  out.timeout_ms = std::get<long>(timeout);
  return std::nullopt;
}

// Holds the hooks for all four commands. It must be owned by a shared pointer, because work on the
// runtime keeps it alive through `shared_from_this`.
class Commands : public std::enable_shared_from_this<Commands> {
 public:
  explicit Commands(UpdaterHooks hooks) : hooks_(std::move(hooks)) {}

  void check(const nlohmann::json& args, const bridge::Respond& respond) {
    Request request;
    if (auto error = read_request(kUpdaterCheck, args, request)) return respond(*error);
    // The request is copied into the work, which runs after `args` and this stack frame may be
    // gone.
    run(respond, [self = shared_from_this(), request]() -> bridge::CommandOutcome {
      auto update = updater::check_for_update(self->hooks_.settings, request.headers,
                                              request.timeout_ms, self->hooks_.runtime->stopping());
      // No update is a successful answer of null, not an error.
      if (!update) return nlohmann::ordered_json(nullptr);
      // Stored as a shared object, so the table and a download in progress can hold the same
      // update.
      auto held = std::make_shared<updater::Update>(std::move(*update));
      const auto rid = self->hooks_.resources->add(held);
      return updater::update_metadata(rid, *held);
    });
  }

  void download(const nlohmann::json& args, const bridge::Respond& respond, bool then_install) {
    const auto command = then_install ? kUpdaterDownloadAndInstall : kUpdaterDownload;
    // Checked ahead of the arguments, so such a copy gets the reason at once and downloads
    // nothing. A plain download is not held back by it.
    if (then_install && hooks_.not_installable) {
      return respond(bridge::CommandError{*hooks_.not_installable});
    }
    Request request;
    if (auto error = read_request(command, args, request)) return respond(*error);
    const auto rid = read_rid(args, "rid");
    if (!rid) return respond(bridge::invalid_argument(command, "rid", "a resource id"));
    // The lookup names the type, so an id that does not yield an update is refused before the
    // channel is opened.
    const auto update = hooks_.resources->get<updater::Update>(*rid);
    if (!update) return respond(bridge::CommandError{"resource id " + std::to_string(*rid) +
                                                     " is not an update"});
    // `contains` has to come first, since indexing a constant object with a missing key is not
    // allowed.
    const auto channel_id = args.contains("onEvent")
                                ? bridge::parse_channel_argument(args["onEvent"])
                                : std::nullopt;
    if (!channel_id) return respond(bridge::invalid_argument(command, "onEvent", "a channel"));
    auto channel = hooks_.open_channel(*channel_id);
    run(
        respond,
        [self = shared_from_this(), request, update, channel]() {
          updater::DownloadEvents events{
              .started = [&](auto length) { channel->send(started_event(length)); },
              .progress = [&](std::size_t length) { channel->send(progress_event(length)); },
              .finished = [&] { channel->send(finished_event()); },
          };
          try {
            auto installer = std::make_shared<updater::VerifiedInstaller>(
                updater::download_and_verify(self->hooks_.settings, *update, request.headers,
                                             request.timeout_ms, events,
                                             self->hooks_.runtime->stopping()));
            // The channel is closed on success and on failure alike, and on failure the exception
            // goes on to `run`, which turns it into the command's error.
            channel->close();
            return installer;
          } catch (...) {
            channel->close();
            throw;
          }
        },
        [self = shared_from_this(), then_install](
            std::shared_ptr<updater::VerifiedInstaller> installer) -> bridge::CommandOutcome {
          // This second part runs on the main thread. A plain download answers with the id of the
          // stored installer, while the combined command starts it directly and never puts it into
          // the table.
          if (!then_install) return nlohmann::ordered_json(self->hooks_.resources->add(installer));
          return self->install_now(*installer);
        });
  }

  void install(const nlohmann::json& args, const bridge::Respond& respond) {
    if (hooks_.not_installable) return respond(bridge::CommandError{*hooks_.not_installable});
    const auto update_rid = read_rid(args, "updateRid");
    if (!update_rid) {
      return respond(bridge::invalid_argument(kUpdaterInstall, "updateRid", "a resource id"));
    }
    const auto bytes_rid = read_rid(args, "bytesRid");
    if (!bytes_rid) {
      return respond(bridge::invalid_argument(kUpdaterInstall, "bytesRid", "a resource id"));
    }
    const auto update = hooks_.resources->get<updater::Update>(*update_rid);
    const auto installer = hooks_.resources->get<updater::VerifiedInstaller>(*bytes_rid);
    // Matching the versions ties the two ids together: an installer downloaded for one version
    // cannot be launched under an update record of another.
    if (!update || !installer || installer->version != update->version) {
      return respond(bridge::CommandError{"no verified installer for this update"});
    }
    respond(install_now(*installer));
  }

 private:
  // Main thread. The answer goes out first; then the run ends for the installer.
  bridge::CommandOutcome install_now(const updater::VerifiedInstaller& installer) {
    try {
      hooks_.launch_installer(installer.bytes);
    } catch (const std::exception& error) {
      // A failed launch returns before the end of the run is posted, so the program keeps running
      // and the interface gets the reason.
      return bridge::CommandError{std::string("install failed: ") + error.what()};
    }
    // Only the needed function is copied, so the posted task does not depend on this object.
    hooks_.post_to_main([end_run = hooks_.end_run] { end_run(0); });
    return nlohmann::ordered_json(nullptr);
  }

  // Runs `work` on the runtime and answers on the main thread.
  void run(const bridge::Respond& respond, std::function<bridge::CommandOutcome()> work) {
    hooks_.runtime->spawn([post = hooks_.post_to_main, respond, work = std::move(work)] {
      bridge::CommandOutcome outcome;
      try {
        outcome = work();
      } catch (const std::exception& error) {
        outcome = bridge::CommandError{error.what()};
      }
      // The outcome is posted in both cases, so success and failure take the same path to the main
      // thread.
      post([respond, outcome = std::move(outcome)] { respond(outcome); });
    });
  }

  // For commands in two parts: `work` runs on the runtime and `finish` turns its result into the
  // outcome on the main thread. If `work` throws, `finish` is skipped.
  template <typename Work, typename Finish>
  void run(const bridge::Respond& respond, Work work, Finish finish) {
    hooks_.runtime->spawn([post = hooks_.post_to_main, respond, work = std::move(work),
                           finish = std::move(finish)]() mutable {
      try {
        auto result = work();
        post([respond, finish = std::move(finish), result = std::move(result)]() mutable {
          respond(finish(std::move(result)));
        });
      } catch (const std::exception& error) {
        // The text is copied out because the exception object is gone when the posted task runs.
        post([respond, message = std::string(error.what())] {
          respond(bridge::CommandError{message});
        });
      }
    });
  }

  UpdaterHooks hooks_;
};

}  // namespace

std::variant<HeaderList, bridge::CommandError> read_headers(std::string_view command,
                                                            const nlohmann::json& args) {
  HeaderList headers;
  const auto it = args.find("headers");
  // A missing list and an explicit null both mean no extra headers.
  if (it == args.end() || it->is_null()) return headers;
  const auto refuse = [&] {
    return bridge::invalid_argument(command, "headers", "a list of [name, value] text pairs");
  };
  // The list is limited to 64 pairs, and one bad pair refuses the whole list, so no request goes
  // out with only some of its headers.
  if (!it->is_array() || it->size() > 64) return refuse();
  for (const auto& pair : *it) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return refuse();
    }
    auto name = pair[0].get<std::string>();
    auto value = pair[1].get<std::string>();
    if (!updater::is_valid_header(name, value)) return refuse();
    headers.emplace_back(std::move(name), std::move(value));
  }
  return headers;
}

std::variant<long, bridge::CommandError> read_timeout(std::string_view command,
                                                      const nlohmann::json& args) {
  const auto it = args.find("timeout");
  if (it == args.end() || it->is_null()) return kDefaultUpdaterTimeoutMs;
  // A fraction such as 1.5 is no integer and is refused. An unsigned value above the signed 64-bit
  // range turns negative in the conversion and fails the lower bound.
  if (!it->is_number_integer() || it->get<std::int64_t>() < 1 ||
      it->get<std::int64_t>() > kMaxUpdaterTimeoutMs) {
    return bridge::invalid_argument(command, "timeout", "milliseconds from 1 to 600000");
  }
  return static_cast<long>(it->get<std::int64_t>());
}

nlohmann::json started_event(std::optional<std::uint64_t> content_length) {
  // Without a known length the field stays present as null, so a receiver can tell "unknown" from
  // 0.
  return {{"event", "Started"},
          {"data", {{"contentLength", content_length ? nlohmann::json(*content_length)
                                                     : nlohmann::json(nullptr)}}}};
}

nlohmann::json progress_event(std::size_t chunk_length) {
  return {{"event", "Progress"}, {"data", {{"chunkLength", chunk_length}}}};
}

nlohmann::json finished_event() { return {{"event", "Finished"}}; }

void register_updater_commands(bridge::CommandRegistry& registry, UpdaterHooks hooks) {
  // Each handler holds a share of this one object, so all four commands use the same resource
  // table and hooks.
  auto commands = std::make_shared<Commands>(std::move(hooks));
  registry.add(std::string(kUpdaterCheck), [commands](const auto& args, const auto& respond) {
    commands->check(args, respond);
  });
  registry.add(std::string(kUpdaterDownload), [commands](const auto& args, const auto& respond) {
    commands->download(args, respond, false);
  });
  registry.add(std::string(kUpdaterDownloadAndInstall),
               [commands](const auto& args, const auto& respond) {
                 commands->download(args, respond, true);
               });
  registry.add(std::string(kUpdaterInstall), [commands](const auto& args, const auto& respond) {
    commands->install(args, respond);
  });
}

}  // namespace sagewell::commands
