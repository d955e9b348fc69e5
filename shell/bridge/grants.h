// Which window may call which command. Built from permission sets at compile
// time; at run time a fixed lookup, no parsing.
#pragma once

#include <span>
#include <string_view>

namespace sagewell::bridge {

struct PermissionSet {
  std::string_view id;
  std::span<const std::string_view> commands;
};

struct WindowGrant {
  std::string_view window;
  std::span<const PermissionSet> permissions;
};

class GrantTable {
 public:
  constexpr explicit GrantTable(std::span<const WindowGrant> grants) : grants_(grants) {}

  // The permission set that lets `window` call `command`, or "" when none does.
  constexpr std::string_view permission_for(std::string_view window,
                                            std::string_view command) const {
    for (const auto& grant : grants_) {
      if (grant.window != window) continue;
      for (const auto& set : grant.permissions) {
        for (const auto& allowed : set.commands) {
          if (allowed == command) return set.id;
        }
      }
    }
    return {};
  }

  constexpr bool allows(std::string_view window, std::string_view command) const {
    return !permission_for(window, command).empty();
  }

 private:
  std::span<const WindowGrant> grants_;
};

}  // namespace sagewell::bridge
