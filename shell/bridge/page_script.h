#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sagewell::bridge {

// The script the shell injects at document start into its own documents (top
// frame, internal origin only). It defines window.__SAGEWELL_SHELL__ with
// invoke, transformCallback, unregisterCallback and runCallback; the run key
// lives only in its closure.
std::string page_bridge_script(std::string_view run_key);

// Script that hands `frame` to the page callback `callback_id`.
std::string callback_script(std::uint32_t callback_id, const nlohmann::json& frame);

}  // namespace sagewell::bridge
