#pragma once
// Bearer-token checks for routes: who is calling, and whether the role allows the route.
#include "http/message.h"

#include <optional>
#include <string>
#include <string_view>

#include "app.h"

namespace sagewell {

struct Identity {
  std::string username;
  std::string role;
  std::string client_id;
};

// The token of an Authorization header of the Bearer scheme (the scheme name in any case), or
// nothing when the header holds none.
std::optional<std::string> bearer_token(std::string_view header);

// The caller's identity, or nothing after answering 401 ("missing authorization token",
// "invalid token" or "token has expired"). A token of a deleted account is invalid.
std::optional<Identity> authenticate(const Request& req, Response& res,
                                     const App& app);

// Operators hold every client power as well. Answers 403 and returns false otherwise.
bool require_role(const Identity& who, const std::string& role, Response& res);

}  // namespace sagewell
