// A hostile page against the bridge, in the real window under Xvfb: page code
// that replaces built-ins before or after the bridge loads, frames that are
// not the window's top document, and a page the window navigated to. Every
// case asserts what the page itself observed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "webdriver_client.h"

namespace sagewell::desktop_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Drives the shell through WebDriver with scripts that run as page code. kTraps wraps built-ins so
// that they log into window.__traps, kProbe calls the bridge and hands that log back as JSON text,
// and kFrameProbe reports whether a frame or a foreign page can reach the bridge. One test puts
// the traps in place before the page loads; the AfterLoad tests share a single window and have to
// leave it usable for each other. The sessions depend on the service held by Environment, which
// main registers before the tests run.
const std::string kBinary = SAGEWELL_SHELL_BINARY;

// Replaces the built-ins a page could use to watch the bridge and records
// every text it sees: values passed through them, the objects they are
// called on (walked a few levels deep), promise results, and the source
// text of the bridge's functions. The run key is 64 hex digits.
constexpr std::string_view kTraps = R"JS((() => {
  if (window.__traps) return;
  const seen = [];
  const fired = { objectToJSON: 0, arrayToJSON: 0, stringify: 0, then: 0, mapSet: 0 };
  const originals = {
    stringify: JSON.stringify, then: Promise.prototype.then, mapSet: Map.prototype.set,
    keys: Object.keys, toText: String,
  };
  let busy = false;
  const record = (value, depth = 0) => {
    if (depth > 4 || value === null || value === undefined) return;
    if (typeof value === "string") { seen[seen.length] = value; return; }
    if (typeof value === "function") {
      try { seen[seen.length] = Function.prototype.toString.call(value); } catch (e) {}
      return;
    }
    if (typeof value !== "object") return;
    let names = [];
    try { names = originals.keys(value); } catch (e) { return; }
    for (const name of names) {
      seen[seen.length] = name;
      try { record(value[name], depth + 1); } catch (e) {}
    }
  };
  const watch = (count, ...values) => {
    if (busy) return;
    busy = true;
    try { fired[count] += 1; for (const value of values) record(value); } finally { busy = false; }
  };
  Object.defineProperty(Object.prototype, "toJSON", {
    configurable: true, writable: true, enumerable: false,
    value: function () { watch("objectToJSON", this); return this; },
  });
  Object.defineProperty(Array.prototype, "toJSON", {
    configurable: true, writable: true, enumerable: false,
    value: function () { watch("arrayToJSON", this); return this; },
  });
  JSON.stringify = function (...args) {
    watch("stringify", ...args);
    return originals.stringify.apply(JSON, args);
  };
  Promise.prototype.then = function (onFulfilled, onRejected) {
    watch("then", this, onFulfilled, onRejected);
    const fulfilled = typeof onFulfilled === "function"
      ? (value) => { watch("then", value); return onFulfilled(value); } : onFulfilled;
    const rejected = typeof onRejected === "function"
      ? (reason) => { watch("then", reason); return onRejected(reason); } : onRejected;
    return originals.then.call(this, fulfilled, rejected);
  };
  Map.prototype.set = function (key, value) {
    watch("mapSet", key, value);
    return originals.mapSet.call(this, key, value);
  };
  window.__traps = { seen, fired, stringify: originals.stringify };
})();)JS";

// Runs as page code once the interface is up: calls through the bridge with
// arguments that pass every trap, tries to tamper with the bridge object,
// and reports what it saw.
constexpr std::string_view kProbe = R"JS(
  const shell = window.__SAGEWELL_SHELL__;
  const settle = (promise) => promise.then((value) => ({ ok: true, value }),
                                           (error) => ({ ok: false, error: String(error) }));
  const id = shell.transformCallback(() => {});
  shell.unregisterCallback(id);
  const replies = await Promise.all([
    settle(shell.invoke("ping", { nested: { list: [1, [2, { deep: "x" }]] } })),
    settle(shell.invoke("app_bundle_version", { bundlePath: "/tmp", extra: [new Map([[1, 2]])] })),
    settle(shell.invoke("window:close")),
  ]);
  new Map().set("probe", replies);
  JSON.stringify({ probe: [1] });
  const invoke = shell.invoke;
  try { shell.invoke = () => Promise.resolve("hijacked"); } catch (e) {}
  try { invoke.extra = 1; } catch (e) {}
  try { delete window.__SAGEWELL_SHELL__; } catch (e) {}
  try { window.__SAGEWELL_SHELL__ = {}; } catch (e) {}
  const tamper = {
    invokeReplaced: shell.invoke !== invoke,
    propertyAdded: "extra" in invoke,
    globalReplaced: window.__SAGEWELL_SHELL__ !== shell,
  };
  const traps = window.__traps;
  for (const name of Object.keys(shell)) traps.seen.push(Function.prototype.toString.call(shell[name]));
  const handlers = window.webkit && window.webkit.messageHandlers;
  // As text: thousands of observed strings are slow to hand over one by one.
  return traps.stringify({
    replies,
    fired: traps.fired,
    seen: traps.seen,
    tamper,
    pageWorldHandler: typeof (handlers && handlers.sagewell),
  });
)JS";

// What a frame sees of the bridge, and whether a call sent the way the page
// script sends it gets any answer within half a second.
constexpr std::string_view kFrameProbe = R"JS(
  const handlers = window.webkit && window.webkit.messageHandlers;
  const answer = new Promise((resolve) => {
    document.addEventListener("sagewell-bridge-reply", (event) => resolve(String(event.detail)));
    setTimeout(() => resolve("none"), 500);
  });
  document.dispatchEvent(new CustomEvent("sagewell-bridge-call",
    { detail: '1 {"cmd":"app_install_info","args":{}}' }));
  let direct = "no handler";
  if (handlers && handlers.sagewell) {
    direct = await handlers.sagewell.postMessage(JSON.stringify({ cmd: "ping", args: {} }))
      .then(String, (error) => "refused: " + String(error));
  }
  return {
    url: location.href,
    bridge: typeof window.__SAGEWELL_SHELL__,
    handler: typeof (handlers && handlers.sagewell),
    direct,
    answer: await answer,
  };
)JS";

// The async arrow lets a body use both `await` and `return`; WebDriver waits for the promise it
// gives back. The closing brace follows the body directly, so a body ending in a `//` comment
// needs a newline after it.
std::string async_body(std::string_view body) {
  return "return (async () => {" + std::string(body) + "})();";
}

// Its members are static because start() is a free function with no instance at hand. service()
// may be called only between SetUp and TearDown, as it dereferences the pointer unchecked.
class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/sagewell-bridge-XXXXXX";
    root_ = mkdtemp(pattern);
    for (const char* name : {"data", "config", "cache"}) fs::create_directories(root_ / name);
    // Set before the service is created, so that processes started later can inherit these folders
    // instead of the user's own.
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    service_ = std::make_unique<WebDriverService>();
  }
  void TearDown() override {
    // The service ends before its folders are deleted.
    service_.reset();
    fs::remove_all(root_);
  }
  static const WebDriverService& service() { return *service_; }

 private:
  static inline fs::path root_;
  static inline std::unique_ptr<WebDriverService> service_;
};

bool interface_drawn(WebDriverSession& session) {
  try {
    // `!!root` turns a missing element into false. A null result would make get<bool>() throw a
    // json error, which the catch below does not take.
    return session
        .execute("const root = document.getElementById('root');"
                 "return document.readyState === 'complete' && !!root && root.childElementCount > 0;")
        .get<bool>();
  } catch (const WebDriverError&) {
    // A failed call counts as not drawn yet, so the polling in wait_until goes on.
    return false;
  }
}

std::unique_ptr<WebDriverSession> start(std::vector<std::string> args) {
  args.insert(args.begin(), "--automation");
  auto session = std::make_unique<WebDriverSession>(Environment::service(), kBinary, args);
  // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. After a
  // timeout the session is still returned and the test goes on with it.
  EXPECT_TRUE(wait_until([&] { return interface_drawn(*session); }, 20000));
  return session;
}

void expect_key_never_observed(const json& report) {
  // Used with regex_search, so a key inside a longer text, such as a serialized message, is found
  // as well.
  const std::regex key_like("[0-9a-f]{64}");
  ASSERT_TRUE(report["seen"].is_array());
  // An empty log would pass the loop below without checking anything.
  EXPECT_GT(report["seen"].size(), 0u);
  for (const auto& text : report["seen"]) {
    EXPECT_FALSE(std::regex_search(text.get<std::string>(), key_like))
        << "the page observed the run key in: " << text.get<std::string>().substr(0, 300);
  }
}

// The indexes follow the order of the Promise.all list in kProbe: ping, app_bundle_version,
// window:close.
void expect_bridge_still_works(const json& report) {
  EXPECT_EQ(report["replies"][0], json({{"ok", true}, {"value", "ok"}}));
  // The reply must hold a real null: JSON.stringify drops an undefined value, and the object would
  // then lack the "value" key and compare unequal.
  EXPECT_EQ(report["replies"][1], json({{"ok", true}, {"value", nullptr}}));
  // kProbe turns the rejection into text with String(error), so the bridge has to reject with the
  // bare message; an Error object would read "Error: command ...".
  EXPECT_EQ(report["replies"][2],
            json({{"ok", false},
                  {"error", "command `window:close` not allowed for window `main`"}}));
  EXPECT_EQ(report["tamper"], json({{"invokeReplaced", false},
                                    {"propertyAdded", false},
                                    {"globalReplaced", false}}));
  EXPECT_EQ(report["pageWorldHandler"], "undefined");
  // The traps did watch: page code saw its own calls, just never the key.
  EXPECT_GT(report["fired"]["objectToJSON"].get<int>(), 0) << report["fired"].dump();
  // The probe's own calls are enough to raise these counters: `JSON.stringify({ probe: [1] })`
  // bumps stringify and both toJSON counts, and `new Map().set(...)` bumps mapSet. A zero
  // therefore means that a trap was not in place, not that the bridge avoided the built-in.
  EXPECT_GT(report["fired"]["arrayToJSON"].get<int>(), 0) << report["fired"].dump();
  EXPECT_GT(report["fired"]["then"].get<int>(), 0) << report["fired"].dump();
  EXPECT_GT(report["fired"]["mapSet"].get<int>(), 0) << report["fired"].dump();
  EXPECT_GT(report["fired"]["stringify"].get<int>(), 0) << report["fired"].dump();
}

TEST(BridgeSecurity, BuiltInsReplacedBeforeTheBridgeLoadsNeverShowTheKey) {
  auto session = start({"--test-prelude=" + std::string(kTraps)});
  // Fatal, because kProbe reads window.__traps and would fail less clearly without it.
  ASSERT_EQ(session->execute("return typeof window.__traps;"), "object")
      << "the prelude did not run before the page";
  // The probe returns text made with the saved, unwrapped stringify, so the WebDriver result is a
  // string that has to be parsed again.
  const json report = json::parse(session->execute(async_body(kProbe)).get<std::string>());
  expect_bridge_still_works(report);
  expect_key_never_observed(report);
}

class AfterLoad : public ::testing::Test {
 protected:
  // A raw pointer, deleted in TearDownTestSuite, ends the session while the service still exists.
  // A static unique_ptr would live until program exit, after Environment::TearDown has reset the
  // service.
  static void SetUpTestSuite() { session_ = start({}).release(); }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  WebDriverSession& session() { return *session_; }
  static inline WebDriverSession* session_ = nullptr;
};

TEST_F(AfterLoad, BuiltInsReplacedAfterTheBridgeLoadsNeverShowTheKey) {
  // start() returned after the interface was drawn, so the bridge already exists here. The traps
  // stay in this document until it is navigated away; frames have their own built-ins and are not
  // affected.
  session().execute(std::string(kTraps));
  const json report = json::parse(session().execute(async_body(kProbe)).get<std::string>());
  expect_bridge_still_works(report);
  expect_key_never_observed(report);
}

TEST_F(AfterLoad, FramesOtherThanTheTopDocumentCannotCall) {
  // The three add() calls append their frames at once and in order, so frame index, result index
  // and kinds[i] agree. Each promise gives true on load or false after five seconds, so a frame
  // that never loads cannot hang the script.
  const json frames = session().execute(R"JS(
    const add = (src) => new Promise((resolve) => {
      const frame = document.createElement("iframe");
      frame.className = "probe-frame";
      frame.addEventListener("load", () => resolve(true));
      setTimeout(() => resolve(false), 5000);
      frame.src = src;
      document.body.append(frame);
    });
    return Promise.all([add("/index.html?frame"), add("about:blank"),
                        add("data:text/html,<title>data</title>")]);
  )JS");
  ASSERT_EQ(frames.size(), 3u);
  const std::string kinds[] = {"internal origin", "about:blank", "data:"};
  for (int i = 0; i < 3; ++i) {
    if (!frames[i].get<bool>()) {
      ADD_FAILURE() << kinds[i] << " frame did not load";
      // Skips only this frame; the others are still probed.
      continue;
    }
    session().switch_to_frame(i);
    json seen;
    try {
      seen = session().execute(async_body(kFrameProbe));
    } catch (const WebDriverError& error) {
      // Keeping the error as data lets the switch back to the parent run in either case; otherwise
      // the next index would be looked up inside this frame.
      seen = {{"error", error.what()}};
    }
    session().switch_to_parent_frame();
    SCOPED_TRACE(kinds[i] + ": " + seen.dump());
    // Only the data: frame is excused. For the other two an error object has no "bridge" key, so
    // the checks below compare against null and fail.
    if (i == 2 && seen.contains("error")) continue;  // a data: frame the policy refused to run
    EXPECT_EQ(seen["bridge"], "undefined");
    EXPECT_EQ(seen["handler"], "undefined");
    // The probe's starting value, kept only when no handler exists. A handler that refused the
    // call would give "refused: ..." and fail here too.
    EXPECT_EQ(seen["direct"], "no handler");
    // "none" comes from the probe's 500 ms timer, so no reply event arrived before it.
    EXPECT_EQ(seen["answer"], "none");
  }
  // The window is shared, so the probe frames are taken out again.
  session().execute("document.querySelectorAll('.probe-frame').forEach((f) => f.remove());");
  // The top document still calls as before.
  EXPECT_EQ(session().execute(async_body("return await window.__SAGEWELL_SHELL__.invoke('ping');")),
            "ok");
}

TEST_F(AfterLoad, APageTheWindowNavigatedToCannotCall) {
  session().navigate("about:blank");
  const json seen = session().execute(async_body(kFrameProbe));
  // Returns to the interface before the results are checked, so the shared window is ready for
  // another AfterLoad test.
  session().navigate("sagewell://localhost/index.html");
  ASSERT_TRUE(wait_until([&] { return interface_drawn(session()); }, 20000));
  // Shows that the probe ran in the blank page and not in the interface it replaced.
  EXPECT_EQ(seen["url"], "about:blank");
  EXPECT_EQ(seen["bridge"], "undefined");
  EXPECT_EQ(seen["handler"], "undefined");
  EXPECT_EQ(seen["direct"], "no handler");
  EXPECT_EQ(seen["answer"], "none");
}

}  // namespace
}  // namespace sagewell::desktop_test

// A main of its own is needed to register the Environment before RUN_ALL_TESTS; gtest then owns
// the object, sets it up before the first test and tears it down after the last.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new sagewell::desktop_test::Environment);
  return RUN_ALL_TESTS();
}
