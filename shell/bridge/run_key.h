// The per-run key: generated at start-up, handed only to the bridge script the
// shell injects into its own documents, and required on every call.
#pragma once

#include <string>
#include <string_view>

namespace sagewell::bridge {

// 32 random bytes as 64 lower-case hex digits.
std::string make_run_key();

// Constant-time comparison, so response timing says nothing about the key.
bool run_key_matches(std::string_view expected, std::string_view given);

}  // namespace sagewell::bridge
