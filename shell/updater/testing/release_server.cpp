/*
 * Runs an HTTPS server on the loopback address that answers GET requests from an in-memory map and
 * records what it was asked. The constructor creates certificates, installs the handler, binds a
 * port and starts the listening thread, in that order. Tests then change the map through put and
 * read the log through requests while the handler runs on server threads, so one mutex guards
 * both. The destructor stops the server and joins the thread.
 */
#include "updater/testing/release_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace sagewell::testing {
namespace {

void make_certificates(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const auto at = [&](const char* name) { return "'" + (dir / name).string() + "'"; };
  // The temporary stream closes at the end of this statement, so the file is complete before
  // openssl reads it.
  std::ofstream(dir / "san.ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                                 << "basicConstraints=CA:FALSE\n";
  const std::string quiet = " >/dev/null 2>&1";
  run_or_throw("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
               "-keyout " + at("ca.key") + " -out " + at("ca.pem") +
               " -days 2 -subj '/CN=Sagewell Test Release CA'" + quiet);
  run_or_throw("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " +
               at("server.key") + " -out " + at("server.csr") + " -subj '/CN=localhost'" + quiet);
  run_or_throw("openssl x509 -req -in " + at("server.csr") + " -CA " + at("ca.pem") +
               " -CAkey " + at("ca.key") + " -CAcreateserial -out " + at("server.pem") +
               " -days 2 -extfile " + at("san.ext") + quiet);
}

}  // namespace

void run_or_throw(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("command failed: " + command);
}

ReleaseServer::ReleaseServer(const std::filesystem::path& tls_folder) {
  make_certificates(tls_folder);
  ca_file_ = (tls_folder / "ca.pem").string();
  server_ = std::make_unique<httplib::SSLServer>((tls_folder / "server.pem").c_str(),
                                                 (tls_folder / "server.key").c_str());
  if (!server_->is_valid()) throw std::runtime_error("test HTTPS server could not load its keys");
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    ServedFile file;
    {
      // Held only while logging and looking up; the file is copied out so the response is built
      // without the lock.
      std::lock_guard lock(mutex_);
      SeenRequest seen{request.path, {}};
      for (const auto& [name, value] : request.headers) {
        // Header names are case-insensitive, so they are lowered to give tests one spelling to
        // look up. A repeated header keeps its last value.
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        seen.headers[lower] = value;
      }
      requests_.push_back(std::move(seen));
      const auto it = files_.find(request.path);
      if (it == files_.end()) {
        response.status = 404;
        return;
      }
      file = it->second;
    }
    response.status = file.status;
    // A 204 answer carries no body.
    if (file.status == 204) return;
    if (!file.chunked) {
      response.set_content(file.body, file.content_type);
      return;
    }
    // The provider runs after this handler has returned, so it shares ownership of the body
    // instead of referring to a local.
    auto body = std::make_shared<std::string>(std::move(file.body));
    response.set_chunked_content_provider(
        file.content_type, [body](std::size_t offset, httplib::DataSink& sink) {
          if (offset >= body->size()) {
            sink.done();
            return true;
          }
          // A body of 100000 bytes goes out as 24 pieces of 4096 and a last one of 1696.
          const std::size_t piece = std::min<std::size_t>(4096, body->size() - offset);
          return sink.write(body->data() + offset, piece);
        });
  });
  // The system picks a free port, so parallel runs do not collide. Binding before listening makes
  // the port known here.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test HTTPS server could not bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

ReleaseServer::~ReleaseServer() {
  // listen_after_bind blocks its thread until the server stops, so joining first would hang.
  server_->stop();
  thread_.join();
}

std::string ReleaseServer::base_url() const {
  return "https://localhost:" + std::to_string(port_);
}

void ReleaseServer::put(const std::string& path, ServedFile file) {
  std::lock_guard lock(mutex_);
  files_[path] = std::move(file);
}

std::vector<SeenRequest> ReleaseServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace sagewell::testing
