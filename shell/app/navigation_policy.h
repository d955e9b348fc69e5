// Where a navigation of the web view may go. The view holding the bridge only
// ever shows documents of the internal origin; web pages open in the system
// browser instead.
#pragma once

#include <string_view>

namespace sagewell::app {

enum class NavigationDecision {
  kAllow,           // load it in the view
  kOpenExternally,  // hand it to the system browser, keep the view as it is
  kBlock,           // drop it
};

enum class NavigationKind {
  kInView,     // the view or one of its frames
  kNewWindow,  // window.open, links with a target
};

NavigationDecision decide_navigation(std::string_view uri, NavigationKind kind);

}  // namespace sagewell::app
