#include "app/navigation_policy.h"

#include <string>

#include "app/config.h"
#include "bridge/origin.h"

namespace sagewell::app {

NavigationDecision decide_navigation(std::string_view uri, NavigationKind kind) {
  const std::string scheme = bridge::scheme_of(uri);
  if (kind == NavigationKind::kInView) {
    if (bridge::origin_of(uri) == kInternalOrigin) return NavigationDecision::kAllow;
    // Blank documents carry no bridge; blob addresses of the interface's own
    // origin and data addresses are how it saves in-memory files (the engine
    // turns links with a download attribute into downloads).
    if (uri == "about:blank" || uri == "about:srcdoc" || scheme == "data") {
      return NavigationDecision::kAllow;
    }
    if (scheme == "blob" && bridge::origin_of(uri.substr(5)) == kInternalOrigin) {
      return NavigationDecision::kAllow;
    }
  }
  // Only web and mail addresses are handed on: other schemes (file:, custom
  // handlers) could start arbitrary local programs.
  if (scheme == "http" || scheme == "https" || scheme == "mailto") {
    return NavigationDecision::kOpenExternally;
  }
  return NavigationDecision::kBlock;
}

}  // namespace sagewell::app
