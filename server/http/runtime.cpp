#include "http/runtime.h"

#include <chrono>
#include <ctime>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "auth/secret.h"
#include "http/json_response.h"
#include "routes/routes.h"
#include "store/catalogue.h"
#include "store/migrations.h"

namespace sagewell {
namespace {

thread_local std::chrono::steady_clock::time_point request_started;

const char* level_name(LogLevel level) {
  switch (level) {
    case LogLevel::error: return "error";
    case LogLevel::warn: return "warn";
    case LogLevel::info: return "info";
    case LogLevel::debug: return "debug";
  }
  return "info";
}

class SinkWriter : public StreamWriter {
 public:
  explicit SinkWriter(httplib::DataSink& sink) : sink_(sink) {}
  bool write(std::string_view piece) override { return sink_.write(piece.data(), piece.size()); }
  void pause(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

 private:
  httplib::DataSink& sink_;
};

std::string default_error_text(int status) {
  switch (status) {
    case 400: return "bad request";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 413: return "request body too large";
    case 414: return "request URI too long";
    default: return status >= 500 ? "internal server error" : "request refused";
  }
}

}  // namespace

void log_line(LogLevel level, LogLevel threshold, const std::string& text) {
  if (level > threshold) return;
  static std::mutex mutex;
  std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  std::lock_guard lock(mutex);
  std::cerr << stamp << ' ' << level_name(level) << ' ' << text << '\n';
}

Runtime::Runtime(Settings settings, const std::filesystem::path& seed_file)
    : settings_(std::move(settings)) {
  std::filesystem::create_directories(settings_.data_dir);
  std::filesystem::permissions(settings_.data_dir, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  db_ = std::make_unique<Db>(settings_.data_dir / "sagewell.db");
  migrate(*db_);
  Catalogue(*db_).seed_if_empty(seed_file);
  tokens_ = std::make_unique<TokenService>(
      load_or_create_secret(settings_.resolved_secret_file()), settings_.token_lifetime_seconds);
  app_ = std::make_unique<App>(App{settings_, *db_, *tokens_});
  history_purger_ = std::make_unique<HistoryPurger>(*db_, settings_.history_retention_days,
                                                    std::chrono::hours(1), system_now_ms);
  configure_http();
  register_routes(routes_, *app_);
}

Runtime::~Runtime() { stop(); }

void Runtime::configure_http() {
  const int threads = settings_.threads;
  http_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  http_.set_payload_max_length(settings_.max_body_bytes);
  http_.set_default_headers({{"Access-Control-Allow-Origin", "*"}});
  http_.set_keep_alive_max_count(1000);
  http_.set_read_timeout(30, 0);
  http_.set_write_timeout(30, 0);

  http_.Options(".*", [](const httplib::Request&, httplib::Response& res) {
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS");
    res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
    res.set_header("Access-Control-Allow-Private-Network", "true");
    res.set_header("Access-Control-Max-Age", "600");
  });

  http_.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    request_started = std::chrono::steady_clock::now();
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // Every route goes through the server's own table; this adapter is the only place that
  // knows the HTTP library's types.
  auto adapter = [this](const httplib::Request& in, httplib::Response& out) {
    Request req;
    req.method = in.method;
    req.path = in.path;
    req.headers.insert(in.headers.begin(), in.headers.end());
    req.query.insert(in.params.begin(), in.params.end());
    req.body = in.body;
    req.remote_address = in.remote_addr;
    Response res;
    routes_.dispatch(req, res);
    out.status = res.status;
    for (const auto& [name, value] : res.headers) out.set_header(name, value);
    if (res.stream) {
      auto producer = std::move(res.stream);
      out.set_chunked_content_provider(res.header("Content-Type"),
                                       [producer](std::size_t, httplib::DataSink& sink) {
                                         SinkWriter writer(sink);
                                         if (!producer(writer)) return false;
                                         sink.done();
                                         return true;
                                       });
    } else {
      out.body = std::move(res.body);
    }
  };
  http_.Get(".*", adapter);
  http_.Post(".*", adapter);
  http_.Delete(".*", adapter);

  http_.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& res) {
    // Injected test refusals keep exactly the body they asked for, empty included.
    if (!res.body.empty() || res.has_header("X-Sagewell-Fault")) {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    Response answer;
    send_error(answer, res.status, default_error_text(res.status));
    res.set_content(answer.body, "application/json");
    return httplib::Server::HandlerResponse::Handled;
  }));

  http_.set_exception_handler(
      [this](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "unknown exception";
        try {
          if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          what = e.what();
        } catch (...) {
        }
        log_line(LogLevel::error, settings_.log_level, req.method + " " + req.path + ": " + what);
        Response answer;
        send_error(answer, 500, "internal server error");
        res.status = 500;
        res.set_content(answer.body, "application/json");
      });

  // One line per request at debug level; the path only (never the query, headers or body,
  // which may carry tokens or passwords).
  http_.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    if (settings_.log_level < LogLevel::debug) return;
    auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                             request_started)
                       .count();
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.1fms", elapsed);
    log_line(LogLevel::debug, settings_.log_level,
             req.method + " " + req.path + " " + std::to_string(res.status) + " " + ms);
  });
}

int Runtime::bind() {
  if (settings_.port == 0) {
    port_ = http_.bind_to_any_port(settings_.host);
  } else {
    port_ = http_.bind_to_port(settings_.host, settings_.port) ? settings_.port : -1;
  }
  if (port_ <= 0) {
    throw std::runtime_error("cannot listen on " + settings_.host + ":" +
                             std::to_string(settings_.port));
  }
  return port_;
}

void Runtime::serve() { http_.listen_after_bind(); }

void Runtime::stop() {
  if (http_.is_running()) http_.stop();
}

std::string Runtime::address() const {
  return "http://" + settings_.host + ":" + std::to_string(port_);
}

}  // namespace sagewell
