/*
 * Turns a fault request, given as headers or as JSON, into a checked FaultPlan and plays that plan
 * out on a run's event stream. Both parsers call apply_mode first and apply_setting after it, so a
 * separate setting overrides the argument written behind the mode's colon, and a bad value comes
 * back as a problem text. A FrameSchedule holds the plan and the counters of one stream. Its
 * next() is called once per event, in order, and answers with the chunks to write and whether to
 * carry on, end or cut the connection.
 */
#include "engine/event_stream.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "engine/text.h"

namespace sagewell::engine {
namespace {

using nlohmann::json;

struct ModeName {
  const char* name;
  FaultMode mode;
};

// Read in both directions, by mode_named for parsing and by fault_mode_name for printing. A
// FaultMode without a row here cannot be asked for by name and prints as "none". Names are in
// lower case because apply_mode lowers the text before the lookup.
constexpr ModeName kModes[] = {{"none", FaultMode::none},           {"refuse", FaultMode::refuse},
                               {"error-event", FaultMode::error_event}, {"end-after", FaultMode::end_after},
                               {"drop", FaultMode::drop},           {"crlf", FaultMode::crlf},
                               {"split-utf8", FaultMode::split_utf8}, {"comments", FaultMode::comments},
                               {"malformed", FaultMode::malformed}, {"slow", FaultMode::slow},
                               {"hold", FaultMode::hold}};

std::optional<FaultMode> mode_named(const std::string& name) {
  for (const auto& m : kModes) {
    if (name == m.name) return m.mode;
  }
  return std::nullopt;
}

// Takes the whole trimmed text or nothing: from_chars must stop at the very end, so "12x" fails
// although 12 was read. An empty text or a number too big for long fails too. Both bounds are
// included.
std::optional<long> whole_number(const std::string& text, long lo, long hi) {
  const auto t = trim(text);
  long value = 0;
  auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (error != std::errc() || end != t.data() + t.size() || value < lo || value > hi) return std::nullopt;
  return value;
}

std::optional<bool> yes_no(const std::string& text) {
  const auto t = lower(trim(text));
  if (t == "yes" || t == "true" || t == "1") return true;
  if (t == "no" || t == "false" || t == "0") return false;
  return std::nullopt;
}

// Applies one named setting given as text; a problem text when it is unusable.
std::optional<std::string> apply_setting(FaultPlan& plan, const std::string& key, const std::string& value) {
  // Values are checked whatever the mode is, so a status of 200 is refused even for a drop. A key
  // that matches no branch leaves the plan as it was and counts as no problem.
  if (key == "status") {
    auto v = whole_number(value, 400, 599);
    if (!v) return "fault status must be a number from 400 to 599";
    plan.status = static_cast<int>(*v);
  } else if (key == "body") {
    plan.body = value;
  } else if (key == "after") {
    auto v = whole_number(value, 0, 1'000'000);
    if (!v) return "fault after must be a count of events";
    // The lower bound of 0 matters for this cast: as a size_t, -1 would become a huge count and
    // the fault would never act.
    plan.after = static_cast<std::size_t>(*v);
  } else if (key == "stored") {
    auto v = yes_no(value);
    if (!v) return "fault stored must be yes or no";
    plan.stored = *v;
  } else if (key == "code") {
    plan.code = value;
  } else if (key == "stage") {
    plan.stage = value;
  } else if (key == "detail") {
    plan.detail = value;
  } else if (key == "message") {
    plan.message = value;
  } else if (key == "continue") {
    auto v = whole_number(value, 0, 1'000'000);
    if (!v) return "fault continue must be a count of events";
    plan.continue_events = static_cast<std::size_t>(*v);
  } else if (key == "delay_ms") {
    auto v = whole_number(value, 0, 10'000);
    if (!v) return "fault delay must be 0 to 10000 milliseconds";
    plan.delay_ms = static_cast<int>(*v);
  }
  return std::nullopt;
}

// The mode and its main argument: "refuse:503:{...}", "error-event:exception:KeyError".
std::optional<std::string> apply_mode(FaultPlan& plan, const std::string& text) {
  const auto colon = text.find(':');
  const auto name = lower(trim(text.substr(0, colon)));
  const auto mode = mode_named(name);
  if (!mode) return "unknown fault mode \"" + name + "\"";
  plan.mode = *mode;
  // Set before the argument is read, so "slow" alone pauses 100 ms while "slow:7" overwrites it
  // with 7.
  if (plan.mode == FaultMode::slow) plan.delay_ms = 100;
  if (colon == std::string::npos) {
    if (plan.mode == FaultMode::hold) return "hold needs a number of streams";
    return std::nullopt;
  }
  const auto argument = text.substr(colon + 1);
  switch (plan.mode) {
    case FaultMode::refuse: {
      const auto second = argument.find(':');
      // In "refuse:503:{...}" the status ends at the second colon and the rest is the body,
      // further colons included. "refuse:503" has no second colon and leaves the body alone;
      // "refuse:" is a problem, as its status is empty.
      if (auto problem = apply_setting(plan, "status", argument.substr(0, second))) return problem;
      if (second != std::string::npos) plan.body = argument.substr(second + 1);
      return std::nullopt;
    }
    case FaultMode::error_event:
      plan.code = argument;
      return std::nullopt;
    case FaultMode::end_after:
    case FaultMode::drop:
      return apply_setting(plan, "after", argument);
    case FaultMode::slow:
      return apply_setting(plan, "delay_ms", argument);
    case FaultMode::hold: {
      auto v = whole_number(argument, 1, 10'000);
      if (!v) return "hold needs a number of streams";
      plan.hold_streams = static_cast<std::size_t>(*v);
      return std::nullopt;
    }
    default:
      return "fault mode \"" + name + "\" takes no argument";
  }
}

json error_event_for(const FaultPlan& plan, const std::string& analysis_id) {
  json e = {{"type", "error"},
            {"analysis_id", analysis_id},
            {"error_code", plan.code},
            {"stage", plan.stage},
            {"status_code", 500}};
  if (plan.detail) e["detail"] = *plan.detail;
  if (plan.message) e["message"] = *plan.message;
  return e;
}

// Frames a client must skip: broken JSON, "data:" without its blank, empty data.
const char* const kMalformed[] = {
    "data: {\"type\": \"theory_unit_thinking_delta\", \"delta\": \"unterminated\n\n",
    "data:{\"type\":\"debate_start\"}\n\n",
    "data: not json at all\n\n",
    "data: \n\n",
    "data: [1, 2\n\n",
    "data: {\"type\":\"error\",\"error_code\":\"worker_terminated\"\n\n",
};

}  // namespace

std::string fault_mode_name(FaultMode mode) {
  for (const auto& m : kModes) {
    if (m.mode == mode) return m.name;
  }
  return "none";
}

std::variant<std::monostate, FaultPlan, std::string> fault_from_headers(const HeaderLookup& header) {
  const auto mode = header("X-Sagewell-Fault");
  if (!mode) return std::monostate{};
  FaultPlan plan;
  if (auto problem = apply_mode(plan, *mode)) return *problem;
  const std::pair<const char*, const char*> settings[] = {
      {"X-Sagewell-Fault-Status", "status"},   {"X-Sagewell-Fault-Body", "body"},
      {"X-Sagewell-Fault-After", "after"},     {"X-Sagewell-Fault-Stored", "stored"},
      {"X-Sagewell-Fault-Code", "code"},       {"X-Sagewell-Fault-Stage", "stage"},
      {"X-Sagewell-Fault-Detail", "detail"},   {"X-Sagewell-Fault-Message", "message"},
      {"X-Sagewell-Fault-Continue", "continue"}, {"X-Sagewell-Fault-Delay-Ms", "delay_ms"}};
  // Runs after apply_mode so that the single headers win: "drop:9" with an After header of 5 gives
  // after = 5.
  for (const auto& [name, key] : settings) {
    if (auto value = header(name)) {
      if (auto problem = apply_setting(plan, key, *value)) return *problem;
    }
  }
  return plan;
}

std::variant<FaultPlan, std::string> fault_from_json(const json& spec) {
  if (!spec.is_object() || !spec.contains("mode") || !spec["mode"].is_string()) {
    return std::string("a fault needs a text \"mode\"");
  }
  FaultPlan plan;
  if (auto problem = apply_mode(plan, spec["mode"].get<std::string>())) return *problem;
  for (const char* key : {"status", "body", "after", "stored", "code", "stage", "detail", "message",
                          "continue", "delay_ms"}) {
    if (!spec.contains(key) || spec[key].is_null()) continue;
    const auto& v = spec[key];
    // Values become text so that JSON and headers share the checks of apply_setting: 503 turns
    // into "503" and false into "no". A fraction such as 1.5 is refused for keys other than body.
    std::string text;
    if (v.is_string()) {
      text = v.get<std::string>();
    } else if (v.is_boolean()) {
      text = v.get<bool>() ? "yes" : "no";
    } else if (v.is_number_integer()) {
      text = std::to_string(v.get<long long>());
    } else if (std::string(key) == "body") {
      text = v.dump();  // a JSON body given as JSON
    } else {
      return std::string("fault ") + key + " has the wrong type";
    }
    if (auto problem = apply_setting(plan, key, text)) return *problem;
  }
  return plan;
}

std::string frame(const json& event) {
  // The compact dump escapes line breaks inside strings, so the event stays on one data line and a
  // blank line can only end the frame. Non-ASCII characters stay raw UTF-8, and invalid bytes are
  // replaced where the default handler would throw.
  return "data: " + event.dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n";
}

std::vector<std::string> split_inside_character(const std::string& f) {
  for (std::size_t i = 0; i < f.size(); ++i) {
    // A byte with its top two bits set starts a multi-byte character; the bytes after it look like
    // 10xxxxxx and do not match. The cut falls right behind that first byte, so E2 80 94 becomes
    // E2 and 80 94.
    if ((static_cast<unsigned char>(f[i]) & 0xC0) == 0xC0) return {f.substr(0, i + 1), f.substr(i + 1)};
  }
  return {f};
}

FrameSchedule::FrameSchedule(FaultPlan plan, std::string analysis_id)
    : plan_(std::move(plan)), analysis_id_(std::move(analysis_id)) {}

bool FrameSchedule::keeps_record() const {
  switch (plan_.mode) {
    case FaultMode::error_event: return false;
    case FaultMode::end_after:
    case FaultMode::drop: return plan_.stored;
    default: return true;
  }
}

std::string FrameSchedule::wrap(const std::string& data) const {
  return "data: " + data + (plan_.mode == FaultMode::crlf ? "\r\n\r\n" : "\n\n");
}

StreamStep FrameSchedule::next(const json& event) {
  StreamStep step;
  if (stopped_) {
    step.then = StreamStep::Then::end_stream;
    return step;
  }
  const auto data = event.dump(-1, ' ', false, json::error_handler_t::replace);
  switch (plan_.mode) {
    case FaultMode::end_after:
    case FaultMode::drop:
      // Checked before the event is written: with after = 2 the first two calls write their
      // events, and the third returns the stop without chunks.
      if (sent_ >= plan_.after) {
        stopped_ = true;
        step.then = plan_.mode == FaultMode::drop ? StreamStep::Then::drop_connection : StreamStep::Then::end_stream;
        return step;
      }
      break;
    case FaultMode::error_event:
      // With after = 1 and continue_events = 0, event 0 goes out and the error takes the place of
      // event 1. With continue_events = 2, the call for event 1 writes the error and then event 1,
      // and the call for event 2 writes that event and ends the stream in the same step.
      if (!error_sent_ && sent_ >= plan_.after) {
        error_sent_ = true;
        step.chunks.push_back(frame(error_event_for(plan_, analysis_id_)));
        if (plan_.continue_events == 0) {
          stopped_ = true;
          step.then = StreamStep::Then::end_stream;
          return step;
        }
      }
      if (error_sent_) {
        step.chunks.push_back(wrap(data));
        ++sent_;
        if (++after_error_ >= plan_.continue_events) {
          stopped_ = true;
          step.then = StreamStep::Then::end_stream;
        }
        return step;
      }
      break;
    case FaultMode::comments:
      // The extra frames go in front of the event. Event 0 brings the retry line, events 1, 4 and
      // 7 a progress event, events 2, 6 and 10 a frame holding just an id.
      if (sent_ == 0) step.chunks.push_back("retry: 3000\n\n");
      step.chunks.push_back(": keep-alive " + std::to_string(sent_) + "\n\n");
      if (sent_ % 3 == 1) {
        step.chunks.push_back("event: progress\ndata: {\"type\":\"progress\",\"analysis_id\":\"" + analysis_id_ +
                              "\"}\n\n");
      }
      if (sent_ % 4 == 2) step.chunks.push_back("id: " + std::to_string(sent_) + "\n\n");
      break;
    case FaultMode::malformed:
      // Broken frames precede the odd-numbered events and walk the table in turn: event 1 takes
      // entry 0, event 3 entry 1, event 11 entry 5, and event 13 starts again at entry 0.
      if (sent_ % 2 == 1) step.chunks.push_back(kMalformed[(sent_ / 2) % std::size(kMalformed)]);
      break;
    default:
      break;
  }
  if (plan_.mode == FaultMode::split_utf8) {
    for (auto& piece : split_inside_character(wrap(data))) step.chunks.push_back(std::move(piece));
  } else {
    step.chunks.push_back(wrap(data));
  }
  ++sent_;
  return step;
}

}  // namespace sagewell::engine
