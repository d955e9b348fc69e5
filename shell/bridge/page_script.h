#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sagewell::bridge {

// The bridge is two scripts injected at document start into the shell's own
// documents (top frame, internal origin only).
//
// The page script runs in the page's world and defines
// window.__SAGEWELL_SHELL__ (invoke, transformCallback, unregisterCallback,
// runCallback). It holds no secret: page code can do anything it can do.
//
// The carrier script runs in a separate script world whose globals and
// prototypes page code cannot reach. Only there is the message handler
// registered and only there lives the run key: it takes each call from the
// page script as text, adds the key and what it sees of its own frame, and
// posts it to the shell.
std::string page_bridge_script();
std::string carrier_script(std::string_view run_key);

// Name of the script world of the carrier script.
inline constexpr std::string_view kCarrierWorldName = "sagewell-bridge";

// Script that hands `frame` to the page callback `callback_id`.
std::string callback_script(std::uint32_t callback_id, const nlohmann::json& frame);

}  // namespace sagewell::bridge
