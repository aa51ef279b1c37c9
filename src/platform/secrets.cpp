#include "platform/secrets.hpp"

#include <libsecret/secret.h>

#include "app/app.hpp"

namespace quillo::platform {

namespace {

SecretSchema credential_schema(SecretSchemaFlags flags) {
  return {"co.vem.corvel.Credential",
          flags,
          {
              {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
              {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
              {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
          },
          0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}

// Entries are written under the app's schema name (which keyring viewers show) ...
const SecretSchema* schema() {
  static const SecretSchema s = credential_schema(SECRET_SCHEMA_NONE);
  return &s;
}

// ... and found, or removed, by the two attributes alone: a key put in by hand (`secret-tool
// store ... service co.vem.corvel account gemini_api_key`) carries no schema name.
const SecretSchema* match_schema() {
  static const SecretSchema s = credential_schema(SECRET_SCHEMA_DONT_MATCH_NAME);
  return &s;
}

AppError keychain_error(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return AppError::keychain(std::move(text));
}

class SecretServiceStore final : public CredentialStore {
public:
  Result<std::optional<std::string>> read(const std::string& entry) override {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(match_schema(), nullptr, &error, "service", kCredentialService,
                                                "account", entry.c_str(), nullptr);
    if (error) return keychain_error(error, "the credential store could not be read");
    if (!secret) return std::optional<std::string>();
    std::string out(secret);
    secret_password_free(secret);
    return std::optional<std::string>(std::move(out));
  }

  Status write(const std::string& entry, const std::string& secret) override {
    // An entry of the same attributes but another schema (or none) would stay beside the new one,
    // and a read could find either: it goes first.
    QTRY(erase(entry));
    GError* error = nullptr;
    std::string label = std::string(kCredentialService) + " " + entry;
    gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                                             &error, "service", kCredentialService, "account", entry.c_str(), nullptr);
    if (!ok || error) return keychain_error(error, "the credential store refused the secret");
    return {};
  }

  Status erase(const std::string& entry) override {
    GError* error = nullptr;
    secret_password_clear_sync(match_schema(), nullptr, &error, "service", kCredentialService, "account",
                               entry.c_str(), nullptr);
    if (error) return keychain_error(error, "the credential store could not remove the secret");
    return {};
  }
};

}  // namespace

std::shared_ptr<CredentialStore> make_secret_service_store() { return std::make_shared<SecretServiceStore>(); }

std::shared_ptr<CredentialStore> credential_store(const App& app) {
  if (auto registered = app.state<CredentialStore>()) return registered;
  static const std::shared_ptr<CredentialStore> fallback = make_secret_service_store();
  return fallback;
}

}  // namespace quillo::platform
