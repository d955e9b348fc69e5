// The session keyring on Linux: the Secret Service (GNOME Keyring, KWallet,
// KeePassXC) through libsecret. One item per server address under the schema
// "<application identifier>.SessionToken", in the user's default collection.
// Every call is asynchronous on the main loop, so a keyring that asks the user
// to unlock it never blocks the window.
#include <libsecret/secret.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/host.h"

namespace sagewell::platform {
namespace {

constexpr const char* kServerAttribute = "server";

struct Call {
  commands::KeyringDone done;
};

// Takes back the call handed to libsecret as user data.
std::unique_ptr<Call> take(gpointer data) { return std::unique_ptr<Call>(static_cast<Call*>(data)); }

// Any failure (no session bus, no Secret Service, a locked collection the user
// would not unlock, a refusal) means the keyring cannot be used now.
bool succeeded(GError* error) {
  if (!error) return true;
  g_error_free(error);
  return false;
}

void on_lookup(GObject*, GAsyncResult* result, gpointer data) {
  const auto call = take(data);
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_finish(result, &error);
  commands::KeyringAnswer answer{.available = succeeded(error)};
  if (secret) {
    answer.secret = std::string(secret);
    secret_password_free(secret);  // wipes libsecret's copy
  }
  call->done(std::move(answer));
}

void on_store(GObject*, GAsyncResult* result, gpointer data) {
  const auto call = take(data);
  GError* error = nullptr;
  const gboolean stored = secret_password_store_finish(result, &error);
  call->done({.available = succeeded(error) && stored});
}

void on_clear(GObject*, GAsyncResult* result, gpointer data) {
  const auto call = take(data);
  GError* error = nullptr;
  secret_password_clear_finish(result, &error);  // false without error: there was nothing
  call->done({.available = succeeded(error)});
}

gpointer hand_over(commands::KeyringDone done) { return new Call{std::move(done)}; }

}  // namespace

commands::SessionKeyring system_keyring(std::string_view identifier,
                                       std::string_view product_name) {
  // Lives as long as the program: libsecret keeps pointers into it while calls run.
  std::shared_ptr<SecretSchema> schema(
      secret_schema_new((std::string(identifier) + ".SessionToken").c_str(), SECRET_SCHEMA_NONE,
                        kServerAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr),
      secret_schema_unref);
  const std::string label_prefix = std::string(product_name) + " session for ";
  return {
      .lookup =
          [schema](std::string server, commands::KeyringDone done) {
            secret_password_lookup(schema.get(), nullptr, on_lookup, hand_over(std::move(done)),
                                   kServerAttribute, server.c_str(), nullptr);
          },
      .store =
          [schema, label_prefix](std::string server, std::string token,
                                 commands::KeyringDone done) {
            const std::string label = label_prefix + server;
            secret_password_store(schema.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                  token.c_str(), nullptr, on_store, hand_over(std::move(done)),
                                  kServerAttribute, server.c_str(), nullptr);
          },
      .remove =
          [schema](std::string server, commands::KeyringDone done) {
            secret_password_clear(schema.get(), nullptr, on_clear, hand_over(std::move(done)),
                                  kServerAttribute, server.c_str(), nullptr);
          },
  };
}

}  // namespace sagewell::platform
