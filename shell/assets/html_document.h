// Per-request rewriting of the application document: the policy as a meta
// element at the top of <head> and the nonce on every inline <style> element.
#pragma once

#include <string>
#include <string_view>

namespace sagewell::assets {

// Every <style> start tag gets nonce="<nonce>" (an existing nonce attribute,
// such as a build-time placeholder, has its value replaced). The policy meta
// element goes right after the <head> start tag, or at the very start of the
// document when there is none. Tag and attribute names match case-insensitively.
std::string apply_policy_to_document(std::string_view html, std::string_view policy,
                                     std::string_view nonce);

}  // namespace sagewell::assets
