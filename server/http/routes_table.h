#pragma once
// The route table: method and path pattern to handler. A known path asked with the wrong
// method answers 405 instead of 404. Independent of the HTTP library that carries requests.
#include <string>
#include <unordered_map>
#include <vector>

#include "http/message.h"
#include "http/route_pattern.h"

namespace sagewell {

class Routes {
 public:
  // Patterns are RoutePattern forms matched against the whole path; their captures become
  // Request::matches.
  void get(const std::string& pattern, Handler handler);
  void post(const std::string& pattern, Handler handler);
  void del(const std::string& pattern, Handler handler);
  // A POST whose multipart body the handler reads itself through Request::read_upload, with the
  // upload size limit instead of the JSON body limit.
  void upload(const std::string& pattern, Handler handler);
  // Whether a request with this method and path goes to an upload route.
  bool is_upload(const std::string& method, const std::string& path) const;
  // A GET of one exact path whose handler only reads memory and never blocks: the transport runs
  // it on its I/O thread, so it answers at once however busy the workers are.
  void instant_get(const std::string& path, Handler handler);
  // The handler of an instant route for this method and path, or null.
  const Handler* instant(const std::string& method, const std::string& path) const;

  // Runs the handler of the request's method and path, or answers 404/405 as JSON. Fills
  // req.matches. Exceptions of the handler reach the caller.
  void dispatch(Request& req, Response& res) const;
  // True when some registered pattern matches the path, whatever the method.
  bool knows_path(const std::string& path) const;

 private:
  struct Route {
    std::string method;
    RoutePattern pattern;
    Handler handler;
    bool upload = false;
  };
  void add(std::string method, RoutePattern pattern, Handler handler);
  std::vector<Route> routes_;
  std::unordered_map<std::string, Handler> instant_;  // "GET /path" -> handler
};

}  // namespace sagewell
