#pragma once
// Framing of the analysis event stream ("data: <json>" frames separated by a blank line) and the
// test-only faults that can be injected into it.
//
// Faults are only honoured when the server runs with the test-fault flag. A fault is chosen per
// request, either by request headers or by arming it for the account's next stream request
// (POST /testing/faults with the same keys as JSON, e.g. {"mode": "drop", "after": 5,
// "stored": false} or {"mode": "refuse", "status": 503, "body": {"detail": "x"}}; DELETE
// /testing/faults disarms). Fault headers on a request replace an armed fault.
//
//   X-Sagewell-Fault: <mode>[:<argument>]        the mode, optionally with its main argument
//   X-Sagewell-Fault-Status: <code>              refuse: HTTP status (default 500)
//   X-Sagewell-Fault-Body: <text>                refuse: body, sent as JSON when it parses as
//                                                JSON, else as plain text (default empty)
//   X-Sagewell-Fault-After: <n>                  events sent before the fault acts (default 3)
//   X-Sagewell-Fault-Stored: yes|no              end-after/drop: keep the record so it can be
//                                                recovered by id (default yes)
//   X-Sagewell-Fault-Code / -Stage / -Detail / -Message
//                                                error-event: fields of the "error" event
//                                                (defaults "http_error", "analysis", none, none)
//   X-Sagewell-Fault-Continue: <n>               error-event: further events after the error
//   X-Sagewell-Fault-Delay-Ms: <ms>              any mode: pause after every frame
//
// Modes and their main argument (the text after the first colon):
//   refuse[:<status>[:<body>]]   answer the request with that status and body, no stream
//   error-event[:<code>]         after N events send an "error" event, then end the stream
//   end-after[:<n>]              end the stream cleanly after n events, without a terminal event
//   drop[:<n>]                   cut the connection after n events (no chunked terminator)
//   crlf                         separate frames with CR LF pairs instead of line feeds
//   split-utf8                   write every frame holding a multi-byte character in two
//                                chunks, split inside that character
//   comments                     add comment lines, "event:" and "id:" frames around the events
//   malformed                    add frames that are not valid events (bad JSON, "data:" without
//                                the blank) between the events
//   slow[:<ms>]                  pause after every frame (default 100 ms)
//   hold:<n>                     after the first event, wait until n streams of this server are
//                                held at once, then carry on (after 120 s without that, send an
//                                "error" event with code "hold_timeout" and end); proves that n
//                                streams run at the same time
// Every event of the run stream, including "complete", counts towards N.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace sagewell::engine {

enum class FaultMode { none, refuse, error_event, end_after, drop, crlf, split_utf8, comments, malformed, slow, hold };

struct FaultPlan {
  FaultMode mode = FaultMode::none;
  int status = 500;
  std::string body;
  std::size_t after = 3;
  bool stored = true;
  std::string code = "http_error";
  std::string stage = "analysis";
  std::optional<std::string> detail;
  std::optional<std::string> message;
  std::size_t continue_events = 0;
  int delay_ms = 0;
  std::size_t hold_streams = 0;  // hold: streams to gather
};

std::string fault_mode_name(FaultMode mode);

// Looks up one request header by name (case-insensitive on the caller's side).
using HeaderLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Nothing when no fault header is present; a problem text when the headers are unusable.
std::variant<std::monostate, FaultPlan, std::string> fault_from_headers(const HeaderLookup& header);
std::variant<FaultPlan, std::string> fault_from_json(const nlohmann::json& spec);

// One event frame as sent normally.
std::string frame(const nlohmann::json& event);

struct StreamStep {
  std::vector<std::string> chunks;  // written in order, each flushed on its own
  enum class Then { carry_on, end_stream, drop_connection } then = Then::carry_on;
};

// Decides, event by event, what goes on the wire under a fault plan.
class FrameSchedule {
 public:
  FrameSchedule(FaultPlan plan, std::string analysis_id);
  StreamStep next(const nlohmann::json& event);
  bool stopped() const { return stopped_; }
  // The record of the run may be stored: false once the run was reported as failed, or when an
  // early end or a dropped connection was asked to lose it.
  bool keeps_record() const;
  const FaultPlan& plan() const { return plan_; }

 private:
  std::string wrap(const std::string& data) const;
  FaultPlan plan_;
  std::string analysis_id_;
  std::size_t sent_ = 0;
  std::size_t after_error_ = 0;
  bool error_sent_ = false;
  bool stopped_ = false;
};

// Splits a frame inside its first multi-byte UTF-8 character; the frame alone when it has none.
std::vector<std::string> split_inside_character(const std::string& frame);

}  // namespace sagewell::engine
