// Process services of the Linux host.
#include <gio/gio.h>
#include <unistd.h>

#include <array>
#include <stdexcept>
#include <string>

#include "platform/host.h"

namespace sagewell::platform {

namespace {

std::optional<std::filesystem::path> read_executable_link() {
  std::array<char, 4096> buffer{};
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

}  // namespace

// The path the program was started from, read once (the shell asks at
// start-up). Once an update has replaced the file, /proc/self/exe names the
// deleted old file; the installed path names the new one.
std::optional<std::filesystem::path> executable_path() {
  static const std::optional<std::filesystem::path> path = read_executable_link();
  return path;
}

// The new copy is started from the installed path, so after an update it is
// the new version. It gets no arguments: the program has none of its own, and
// a test switch of this run must not carry over.
void start_new_copy() {
  const auto path = executable_path();
  if (!path) throw std::runtime_error("the path of the running program is unknown");
  const std::string program = path->string();
  gchar* argv[] = {const_cast<gchar*>(program.c_str()), nullptr};
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                     &error)) {
    const std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error(message);
  }
}

bool open_in_system_browser(std::string_view uri) {
  GError* error = nullptr;
  const bool ok =
      g_app_info_launch_default_for_uri(std::string(uri).c_str(), nullptr, &error) == TRUE;
  if (error) g_error_free(error);
  return ok;
}

}  // namespace sagewell::platform
