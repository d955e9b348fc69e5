#include "routes/analysis_routes.h"

#include <sodium.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "auth/guard.h"
#include "auth/token.h"
#include "engine/analysis_records.h"
#include "engine/catalogue_source.h"
#include "engine/engine.h"
#include "engine/event_stream.h"
#include "engine/phases/pace.h"
#include "http/json_response.h"
#include "http/runtime.h"
#include "sources/analysis_context.h"
#include "store/simulations.h"

namespace sagewell {
namespace {

using nlohmann::json;
namespace eng = engine;

// Test-fault state shared by the server's streams: faults armed for an account's next stream
// request, and the gate where "hold" streams wait for each other.
class FaultBoard {
 public:
  void arm(const std::string& user, eng::FaultPlan plan) {
    std::lock_guard lock(mutex_);
    plans_[user] = std::move(plan);
  }
  std::optional<eng::FaultPlan> take(const std::string& user) {
    std::lock_guard lock(mutex_);
    auto it = plans_.find(user);
    if (it == plans_.end()) return std::nullopt;
    auto plan = std::move(it->second);
    plans_.erase(it);
    return plan;
  }
  void clear(const std::string& user) {
    std::lock_guard lock(mutex_);
    plans_.erase(user);
  }

  // Waits until `count` streams are waiting here together; false after the timeout.
  bool gather(std::size_t count, std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    const auto generation = generation_;
    if (++waiting_ >= count) {
      waiting_ = 0;
      ++generation_;
      gathered_.notify_all();
      return true;
    }
    if (gathered_.wait_for(lock, timeout, [&] { return generation_ != generation; })) return true;
    --waiting_;
    return false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable gathered_;
  std::map<std::string, eng::FaultPlan> plans_;
  std::size_t waiting_ = 0;
  std::uint64_t generation_ = 0;
};

std::string new_analysis_id() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  unsigned char bytes[12];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return std::string("an-") + hex;
}

void send_refusal(Response& res, int status, const std::string& code, const std::string& detail,
                  const std::string& message, const std::string& stage) {
  send_json(res, status, {{"error_code", code}, {"detail", detail}, {"message", message}, {"stage", stage}});
}

void send_fault_refusal(Response& res, const eng::FaultPlan& plan) {
  res.status = plan.status;
  res.set_header("X-Sagewell-Fault", "refuse");
  const auto parsed = json::parse(plan.body, nullptr, false);
  res.set_body(plan.body, parsed.is_discarded() ? "text/plain" : "application/json");
}

std::int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One accepted run: the engine runs on the connection's worker thread and writes each event
// to the response as it is produced.
class StreamJob {
 public:
  StreamJob(App& app, FaultBoard& board, std::string owner, eng::EngineRun run, eng::FaultPlan fault,
            ShareCounter::Lease share)
      : app_(app), board_(board), owner_(std::move(owner)), run_(std::move(run)),
        schedule_(std::move(fault), run_.analysis_id), share_(std::move(share)) {}

  // Every stream ends with a terminal event: "complete", or "error" when the run failed, the
  // store could not keep it, or the engine broke down.
  bool stream(StreamWriter& sink) {
    try {
      return run(sink);
    } catch (const StorageFull& e) {
      log_line(LogLevel::error, app_.settings.log_level,
               "analysis " + run_.analysis_id + " stopped: storage full: " + e.what());
      return fail(sink, storage_full_error());
    } catch (const std::exception& e) {
      log_line(LogLevel::error, app_.settings.log_level, "analysis " + run_.analysis_id + " broke down: " + e.what());
      return fail(sink, {{"error_code", "internal_error"},
                         {"detail", "the analysis stopped because of an internal error"},
                         {"message", "The server could not finish this analysis. Please run it again."},
                         {"stage", "analysis"},
                         {"status_code", 500}});
    }
  }

  // The server stops while the stream is still under way: the run did not finish for its client,
  // whatever the engine made of it, and the stream ends with an error event that says so.
  std::string farewell() {
    {
      std::lock_guard lock(ending_);
      interrupted_ = true;
    }
    log_line(LogLevel::info, app_.settings.log_level,
             "analysis " + run_.analysis_id + " was cut off by the stop and is marked interrupted");
    try {
      eng::record_run_interruption(app_.db, owner_, run_.analysis_id);
    } catch (const std::exception& e) {
      // Still marked running (or complete): the record could not be changed now.
      log_line(LogLevel::error, app_.settings.log_level,
               "analysis " + run_.analysis_id + " could not be marked interrupted: " + e.what());
    }
    return eng::frame(eng::error_event(run_.analysis_id,
                                       {{"error_code", "server_shutting_down"},
                                        {"detail", "the server is shutting down; this analysis was interrupted"},
                                        {"message", "The server is shutting down, so this analysis was interrupted. "
                                                    "Run it again once the server is back."},
                                        {"stage", "analysis"},
                                        {"status_code", 503}}));
  }

 private:
  bool fail(StreamWriter& sink, const json& error) {
    {
      std::lock_guard lock(ending_);
      if (interrupted_) return true;  // the farewell has ended the stream and marked the run
    }
    try {
      eng::record_run_failure(app_.db, owner_, run_.analysis_id, error);
    } catch (const std::exception&) {
      // Still marked running: the next start marks it interrupted.
    }
    send(sink, eng::error_event(run_.analysis_id, error));
    return !dropped_;
  }

  bool run(StreamWriter& sink) {
    eng::EngineHooks hooks;
    hooks.search = eng::document_search(app_.db);
    // At a fixed event rate the events leave on a schedule of their own, whatever the pacing.
    const int rate = app_.settings.event_rate;
    const auto started = steady_ms();
    std::size_t sent = 0;
    hooks.emit = [&, rate, started](const json& event) {
      const auto now = steady_ms() + paused_ms_;
      if (const auto wait = eng::pace::rate_wait_ms(started, now, sent++, rate); wait > 0) {
        sink.pause(static_cast<int>(wait));
        paused_ms_ += wait;
      }
      try {
        keep_simulation(event);
      } catch (const StorageFull& e) {
        // The run cannot be kept: it stops here and ends with the storage error.
        log_line(LogLevel::error, app_.settings.log_level,
                 "analysis " + run_.analysis_id + " stopped, storage full: " + e.what());
        storage_full_ = true;
        return false;
      }
      return send(sink, event);
    };
    const bool realistic = app_.settings.pacing == "realistic" && rate == 0;
    // Pauses delay the events on their way out without holding this thread, so the run's clock
    // counts them as time that has passed.
    hooks.pause = [this, realistic, &sink](int ms) {
      if (!realistic) return;
      sink.pause(ms);
      paused_ms_ += ms;
    };
    hooks.clock_ms = [this] { return steady_ms() + paused_ms_; };
    const auto outcome = eng::run_analysis(run_, hooks);
    std::optional<json> stored_error;
    {
      // Kept or marked under this lock, so that a farewell either comes first (and nothing is
      // kept) or after (and marks what was kept interrupted). Events go out after it is let go.
      std::lock_guard lock(ending_);
      if (interrupted_) return true;  // the farewell ended the stream
      if (app_.is_stopping() && gone_) {
        // Cut off by the stop: whatever the engine made of the rest unheard is no finished run.
        log_line(LogLevel::info, app_.settings.log_level,
                 "analysis " + run_.analysis_id + " was cut off by the stop and is marked interrupted");
        eng::record_run_interruption(app_.db, owner_, run_.analysis_id);
        return false;
      }
      if (storage_full_) {
        stored_error = storage_full_error();
      } else if (outcome.error) {
        log_line(LogLevel::error, app_.settings.log_level,
                 "analysis " + run_.analysis_id + " failed: " + outcome.error->dump());
        eng::record_run_failure(app_.db, owner_, run_.analysis_id, *outcome.error);
      } else if (!schedule_.keeps_record()) {
        eng::forget_run(app_.db, owner_, run_.analysis_id);
      } else {
        // Stored before the terminal event, and also when nobody listens any more, so that a
        // client that lost the stream can recover the record by id.
        stored_error = store(outcome.result);
      }
    }
    if (stored_error) return fail(sink, *stored_error);
    send(sink, outcome.error ? eng::error_event(run_.analysis_id, *outcome.error)
                             : eng::complete_event(run_.analysis_id, outcome.result));
    return !dropped_;  // a drop closes the connection without the chunked terminator
  }

 private:
  // The error when the store refused the result (a full disk, say): the run is then no finished run.
  std::optional<json> store(const json& result) {
    try {
      eng::save_analysis(app_.db, owner_, result);
      return std::nullopt;
    } catch (const StorageFull& e) {
      log_line(LogLevel::error, app_.settings.log_level,
               "analysis " + run_.analysis_id + " could not be stored, storage full: " + e.what());
      return storage_full_error();
    } catch (const std::exception& e) {
      log_line(LogLevel::error, app_.settings.log_level,
               "analysis " + run_.analysis_id + " could not be stored: " + e.what());
      return json{{"error_code", "storage_failed"}, {"detail", "the result could not be stored"}, {"stage", "storage"}};
    }
  }

  // Kept before the event goes out, so the client can look the chart up as soon as it reads it.
  void keep_simulation(const json& event) {
    if (event.value("type", "") != "theory_unit_simulation") return;
    const auto id = event.value("simulation_id", "");
    if (id.empty() || !event.contains("visualization_spec")) return;
    Simulations(app_.db).save({id, run_.analysis_id, owner_, event["visualization_spec"]}, unix_now());
  }

  // Writes one event as the fault plan says; false once the stream no longer takes events.
  bool send(StreamWriter& sink, const json& event) {
    if (gone_ || schedule_.stopped()) return false;
    const auto step = schedule_.next(event);
    for (std::size_t i = 0; i < step.chunks.size(); ++i) {
      const auto& chunk = step.chunks[i];
      if (!sink.write(chunk)) {
        gone_ = true;
        return false;
      }
      // Separate writes of a split character, so they reach the client in separate reads.
      if (schedule_.plan().mode == eng::FaultMode::split_utf8 && i + 1 < step.chunks.size()) {
        sink.pause(10);
      }
    }
    if (schedule_.plan().delay_ms > 0 && !step.chunks.empty()) {
      sink.pause(schedule_.plan().delay_ms);
    }
    if (step.then == eng::StreamStep::Then::drop_connection) dropped_ = true;
    if (schedule_.plan().mode == eng::FaultMode::hold && !held_) {
      held_ = true;
      if (!board_.gather(schedule_.plan().hold_streams, std::chrono::seconds(120))) {
        const auto timeout = eng::frame({{"type", "error"},
                                         {"analysis_id", run_.analysis_id},
                                         {"error_code", "hold_timeout"},
                                         {"detail", "fewer streams than asked for ran at the same time"},
                                         {"stage", "analysis"}});
        sink.write(timeout);
        gone_ = true;
        return false;
      }
    }
    return step.then == eng::StreamStep::Then::carry_on;
  }

  App& app_;
  FaultBoard& board_;
  std::string owner_;
  eng::EngineRun run_;
  eng::FrameSchedule schedule_;
  std::int64_t paused_ms_ = 0;
  bool gone_ = false;
  bool dropped_ = false;
  bool held_ = false;
  bool storage_full_ = false;  // a chart of the run could not be kept
  ShareCounter::Lease share_;  // the account's share of open streams, for as long as this one is open
  std::mutex ending_;
  bool interrupted_ = false;
};

std::size_t context_bytes(const eng::AnalysisParams& params) {
  std::size_t total = 0;
  for (const auto& text : params.context_texts) total += text.size();
  return total;
}

// The fault asked for by this request, if any; answers 400 itself for an unusable one.
std::optional<eng::FaultPlan> requested_fault(const Request& req, Response& res,
                                              const Identity& who, FaultBoard& armed, bool& refused) {
  auto from_headers = eng::fault_from_headers(
      [&req](const std::string& name) { return req.find_header(name); });
  if (auto* problem = std::get_if<std::string>(&from_headers)) {
    send_refusal(res, 400, "invalid_fault", *problem, "The requested test fault is not valid.", "request");
    refused = true;
    return std::nullopt;
  }
  if (auto* plan = std::get_if<eng::FaultPlan>(&from_headers)) {
    armed.clear(who.username);
    return *plan;
  }
  return armed.take(who.username);
}

}  // namespace

void register_analysis_routes(Routes& routes, App& app) {
  auto armed = std::make_shared<FaultBoard>();

  routes.post("/analysis/run/stream", [&app, armed](const Request& req, Response& res) {
    auto who = authenticate(req, res, app);
    if (!who || !require_role(*who, "client", res)) return;
    eng::FaultPlan fault;
    if (app.settings.test_faults) {
      bool refused = false;
      auto requested = requested_fault(req, res, *who, *armed, refused);
      if (refused) return;
      if (requested) fault = *requested;
      if (fault.mode == eng::FaultMode::refuse) {
        send_fault_refusal(res, fault);
        return;
      }
    }
    auto body = parse_json_body(req, res);
    if (!body) return;
    auto parsed = eng::parse_analysis_request(*body);
    if (auto* problem = std::get_if<eng::RequestProblem>(&parsed)) {
      send_json(res, 422,
                {{"error_code", "invalid_request"},
                 {"detail", problem->detail},
                 {"message", "The analysis request is not valid."},
                 {"stage", "request"},
                 {"field", problem->field}});
      return;
    }
    eng::EngineRun run;
    run.params = std::get<eng::AnalysisParams>(std::move(parsed));
    if (const auto bytes = context_bytes(run.params); bytes > app.settings.max_context_bytes) {
      const auto most = app.settings.max_context_bytes;
      send_json(res, 413,
                {{"error_code", "context_too_large"},
                 {"detail", "the context texts hold " + std::to_string(bytes) + " bytes together; at most " +
                                std::to_string(most) + " bytes are accepted per analysis"},
                 {"message", "The attached context is too large for one analysis. Remove some saved data or "
                             "shorten the pasted context."},
                 {"stage", "request"},
                 {"limit", "analysis_context_bytes"},
                 {"max", most}});
      return;
    }
    auto share = app.shares->streams.acquire(who->username);
    if (!share) {
      const auto most = app.shares->streams.limit();
      send_json(res, 429,
                {{"error_code", "too_many_streams"},
                 {"detail", "this account has " + std::to_string(most) + " analyses running already, the most it may "
                            "have at once"},
                 {"message", "Too many analyses are running for this account. Wait for one to finish and try again."},
                 {"stage", "request"},
                 {"limit", "streams_per_account"},
                 {"max", most}});
      res.set_header("Retry-After", "5");
      return;
    }
    sources::attach_context(app.db, who->client_id, run.params);
    run.agents = eng::published_agents(app.db);
    if (auto refusal = eng::check_catalogue(run.params, run.agents)) {
      send_refusal(res, refusal->status, refusal->error_code, refusal->detail, refusal->message, refusal->stage);
      return;
    }
    run.analysis_id = new_analysis_id();
    run.seed = eng::seed_for_request(*body);
    run.created_at = unix_now();
    run.scenario = app.settings.scenario;
    // Recorded before the first event, so a run cut off by a crash is still known afterwards.
    eng::record_run_start(app.db, who->username,
                          {run.analysis_id, run.created_at, run.params.problem_statement,
                           run.params.full_mode() ? "Deep analysis" : "Quick analysis"});
    res.set_header("Cache-Control", "no-cache");
    res.set_header("X-Accel-Buffering", "no");
    if (fault.mode != eng::FaultMode::none) res.set_header("X-Sagewell-Fault", eng::fault_mode_name(fault.mode));
    auto job = std::make_shared<StreamJob>(app, *armed, who->username, std::move(run), std::move(fault),
                                           std::move(*share));
    res.set_stream("text/event-stream", [job](StreamWriter& sink) { return job->stream(sink); });
    res.farewell = [job] { return job->farewell(); };
  });

  routes.get(R"(/analysis/([^/]+))", [&app](const Request& req, Response& res) {
    auto who = authenticate(req, res, app);
    if (!who || !require_role(*who, "client", res)) return;
    auto stored = eng::load_run(app.db, who->username, req.matches[1]);
    if (!stored) {
      send_error(res, 404, "analysis not found");
      return;
    }
    if (stored->state == eng::RunState::running) {
      send_json(res, 409, {{"detail", "analysis is still running"}, {"status", "running"}});
      return;
    }
    // Finished, failed or interrupted: each has a record that says how it ended.
    send_json(res, 200, stored->record);
  });

  if (!app.settings.test_faults) return;

  routes.post("/testing/faults", [&app, armed](const Request& req, Response& res) {
    auto who = authenticate(req, res, app);
    if (!who) return;
    auto body = parse_json_body(req, res);
    if (!body) return;
    auto plan = eng::fault_from_json(*body);
    if (auto* problem = std::get_if<std::string>(&plan)) {
      send_refusal(res, 400, "invalid_fault", *problem, "The requested test fault is not valid.", "request");
      return;
    }
    const auto mode = eng::fault_mode_name(std::get<eng::FaultPlan>(plan).mode);
    armed->arm(who->username, std::get<eng::FaultPlan>(std::move(plan)));
    send_json(res, 200, {{"armed", mode}});
  });

  routes.del("/testing/faults", [&app, armed](const Request& req, Response& res) {
    auto who = authenticate(req, res, app);
    if (!who) return;
    armed->clear(who->username);
    send_json(res, 200, {{"armed", "none"}});
  });
}

}  // namespace sagewell
