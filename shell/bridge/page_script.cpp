#include "bridge/page_script.h"

#include "bridge/bridge.h"

namespace sagewell::bridge {
namespace {

// Page code runs after this script, so everything the bridge relies on is
// captured here before the page could replace it.
constexpr std::string_view kTemplate = R"JS((() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers["@HANDLER@"];
  if (!handler || Object.prototype.hasOwnProperty.call(window, "@GLOBAL@")) return;
  const key = "@KEY@";
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const callbacks = new Map();
  let nextCallbackId = 1;

  function invoke(cmd, args = {}, _options = {}) {
    let message;
    try {
      message = stringify({ cmd, args, key });
    } catch (error) {
      return Promise.reject(String(error));
    }
    return post(message).then((reply) => {
      const body = typeof reply === "string" ? parse(reply) : reply;
      if (body && body.ok === true) return body.value;
      throw body && typeof body.error === "string" ? body.error : "malformed reply from the shell";
    });
  }

  function transformCallback(callback, once = false) {
    const id = nextCallbackId++;
    callbacks.set(id, (data) => {
      if (once) callbacks.delete(id);
      callback(data);
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id);
    if (callback) callback(data);
  }

  Object.defineProperty(window, "@GLOBAL@", {
    value: Object.freeze({ invoke, transformCallback, unregisterCallback, runCallback }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)JS";

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  for (auto at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

std::string page_bridge_script(std::string_view run_key) {
  std::string script(kTemplate);
  replace_all(script, "@HANDLER@", kMessageHandlerName);
  replace_all(script, "@GLOBAL@", kPageGlobalName);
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
