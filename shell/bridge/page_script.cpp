/*
 * Holds the two JavaScript halves of the bridge as templates and fills in their placeholders. A
 * call starts in the page script's invoke, which stores a pending entry and dispatches the call
 * event. The carrier script adds the key and its frame details, posts the message to the native
 * handler and dispatches the answer as a reply event, which the page script matches to the pending
 * entry by id. callback_script works apart from that round trip: it builds a script that pushes
 * data straight into a registered page callback.
 */
#include "bridge/page_script.h"

#include "bridge/bridge.h"

namespace sagewell::bridge {
namespace {

// Events on the document carry calls from the page world to the carrier
// and replies back; only texts cross between the worlds.
constexpr std::string_view kCallEvent = "sagewell-bridge-call";
// Both event details have the form id, one space, JSON text, such as 1 {"cmd":"ping","args":{}}.
// Each side splits at the first space, so the id must never contain one, while the JSON may. The
// page script deletes the pending entry before settling it, so a second reply with the same id is
// ignored. A reply whose JSON cannot be parsed settles the call as a rejection instead of leaving
// it open.
constexpr std::string_view kReplyEvent = "sagewell-bridge-reply";

// Page world. Everything it uses later is captured and frozen here, before
// any page script runs, so that a page replacing a built-in afterwards does
// not change how calls travel. Registries are null-prototype records: no
// Map or Object.prototype method is looked up at call time.
constexpr std::string_view kPageTemplate = R"JS((() => {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "@GLOBAL@")) return;
  const freeze = Object.freeze;
  const create = Object.create;
  const apply = Reflect.apply;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const PromiseOf = Promise;
  const toText = String;
  const Event = CustomEvent;
  const listen = EventTarget.prototype.addEventListener;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const indexOf = String.prototype.indexOf;
  const slice = String.prototype.slice;
  const documentTarget = document;
  const pending = create(null);
  const callbacks = create(null);
  let nextCall = 1;
  let nextCallbackId = 1;

  apply(listen, documentTarget, ["@REPLY_EVENT@", (event) => {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    const space = apply(indexOf, detail, [" "]);
    const id = apply(slice, detail, [0, space]);
    const settle = pending[id];
    if (space < 0 || !settle) return;
    delete pending[id];
    let body;
    try {
      body = parse(apply(slice, detail, [space + 1]));
    } catch (error) {
      body = null;
    }
    settle(body);
  }]);

  function invoke(cmd, args = {}, _options = {}) {
    return new PromiseOf((resolve, reject) => {
      if (typeof cmd !== "string") return reject("the command name must be a text");
      let call;
      try {
        call = stringify({ cmd, args });
      } catch (error) {
        return reject(toText(error));
      }
      const id = toText(nextCall++);
      pending[id] = (body) => {
        if (body && body.ok === true) resolve(body.value);
        else reject(body && typeof body.error === "string" ? body.error : "malformed reply from the shell");
      };
      apply(dispatch, documentTarget, [new Event("@CALL_EVENT@", { detail: id + " " + call })]);
    });
  }

  function transformCallback(callback, once = false) {
    const id = nextCallbackId++;
    callbacks[id] = (data) => {
      if (once) delete callbacks[id];
      callback(data);
    };
    return id;
  }

  function unregisterCallback(id) {
    delete callbacks[id];
  }

  function runCallback(id, data) {
    const callback = callbacks[id];
    if (typeof callback === "function") callback(data);
  }

  Object.defineProperty(window, "@GLOBAL@", {
    value: freeze({
      invoke: freeze(invoke),
      transformCallback: freeze(transformCallback),
      unregisterCallback: freeze(unregisterCallback),
      runCallback: freeze(runCallback),
    }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)JS";

// Carrier world. Page code has no way into this world: the built-ins used
// here are this world's own, so nothing the page replaces is ever called.
constexpr std::string_view kCarrierTemplate = R"JS((() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers["@HANDLER@"];
  if (!handler) return;
  const key = "@KEY@";
  const answer = (id, reply) => {
    document.dispatchEvent(new CustomEvent("@REPLY_EVENT@", { detail: id + " " + reply }));
  };
  document.addEventListener("@CALL_EVENT@", (event) => {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    const space = detail.indexOf(" ");
    if (space < 1) return;
    const id = detail.slice(0, space);
    let call;
    try {
      call = JSON.parse(detail.slice(space + 1));
    } catch (error) {
      return answer(id, JSON.stringify({ ok: false, error: "malformed invoke message" }));
    }
    if (!call || typeof call !== "object") {
      return answer(id, JSON.stringify({ ok: false, error: "malformed invoke message" }));
    }
    const message = JSON.stringify({
      cmd: call.cmd,
      args: call.args,
      key,
      frame: { top: window === window.top, url: String(location.href) },
    });
    handler.postMessage(message).then(
      (reply) => answer(id, typeof reply === "string" ? reply : JSON.stringify(reply)),
      (error) => answer(id, JSON.stringify({ ok: false, error: String(error && error.message || error) })));
  });
})();
)JS";

// Replaces every occurrence in place. The search resumes behind the inserted value, so a value
// that itself contains the placeholder is not expanded again and the loop still ends.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  for (auto at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

// Fills in the event names for both templates from the same two constants, because the scripts
// only hear each other when the names agree. Other placeholders stay for the caller to replace.
std::string with_event_names(std::string_view script_template) {
  std::string script(script_template);
  replace_all(script, "@CALL_EVENT@", kCallEvent);
  replace_all(script, "@REPLY_EVENT@", kReplyEvent);
  return script;
}

}  // namespace

// The resulting script returns early when the global already exists, so running it twice in one
// document keeps the first set of functions and their pending calls.
std::string page_bridge_script() {
  std::string script = with_event_names(kPageTemplate);
  replace_all(script, "@GLOBAL@", kPageGlobalName);
  return script;
}

// The key is inserted as it is between double quotes in JavaScript source, so it must hold no
// quote, backslash or line break. The hex digits from make_run_key meet this.
std::string carrier_script(std::string_view run_key) {
  std::string script = with_event_names(kCarrierTemplate);
  replace_all(script, "@HANDLER@", kMessageHandlerName);
  replace_all(script, "@KEY@", run_key);
  return script;
}

std::string callback_script(std::uint32_t callback_id, const nlohmann::json& frame) {
  return "window." + std::string(kPageGlobalName) + ".runCallback(" +
         std::to_string(callback_id) + ", " +
         frame.dump(-1, ' ', /*ensure_ascii=*/true, nlohmann::json::error_handler_t::replace) +
         ");";
}

}  // namespace sagewell::bridge
