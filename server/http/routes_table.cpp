/*
 * Keeps handlers in a list searched in registration order, where the first route that fits both
 * path and method wins. Instant routes are also held in a map keyed by method and path, so they
 * can be found without walking the list. Register the more specific of two overlapping patterns
 * first.
 */
#include "http/routes_table.h"

#include "http/json_response.h"

namespace sagewell {

void Routes::get(const std::string& pattern, Handler handler) {
  add("GET", RoutePattern(pattern), std::move(handler));
}
void Routes::post(const std::string& pattern, Handler handler) {
  add("POST", RoutePattern(pattern), std::move(handler));
}
void Routes::del(const std::string& pattern, Handler handler) {
  add("DELETE", RoutePattern(pattern), std::move(handler));
}

void Routes::upload(const std::string& pattern, Handler handler) {
  add("POST", RoutePattern(pattern), std::move(handler));
  // add() appends, so back() is the route just registered.
  routes_.back().upload = true;
}

bool Routes::is_upload(const std::string& method, const std::string& path) const {
  if (method != "POST") return false;
  for (const auto& route : routes_) {
    // The first matching POST route decides, in the same order dispatch() uses, so the answer
    // belongs to the handler that would run.
    if (route.method == "POST" && route.pattern.matches(path)) return route.upload;
  }
  return false;
}

void Routes::instant_get(const std::string& path, Handler handler) {
  // emplace keeps the first handler if a path is registered twice, which agrees with the first
  // match winning in the table.
  instant_.emplace("GET " + path, handler);
  // Also in the table, so the path is known (405 for other methods) and dispatch() still answers it.
  add("GET", RoutePattern::literal(path), std::move(handler));
}

const Handler* Routes::instant(const std::string& method, const std::string& path) const {
  const auto it = instant_.find(method + " " + path);
  return it == instant_.end() ? nullptr : &it->second;
}

void Routes::add(std::string method, RoutePattern pattern, Handler handler) {
  routes_.push_back({std::move(method), std::move(pattern), std::move(handler)});
}

void Routes::dispatch(Request& req, Response& res) const {
  bool path_known = false;
  for (const auto& route : routes_) {
    auto captures = route.pattern.match(req.path);
    if (!captures) continue;
    path_known = true;
    // The search goes on after a wrong method, since a later route may serve the same path with
    // the right one; only when none does is the answer 405.
    if (route.method != req.method) continue;
    req.matches = std::move(*captures);
    route.handler(req, res);
    return;
  }
  if (path_known) {
    send_error(res, 405, "method not allowed");
  } else {
    send_error(res, 404, "not found");
  }
}

bool Routes::knows_path(const std::string& path) const {
  for (const auto& route : routes_) {
    if (route.pattern.matches(path)) return true;
  }
  return false;
}

}  // namespace sagewell
