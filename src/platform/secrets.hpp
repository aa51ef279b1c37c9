#pragma once
// The credential store: secrets of the signed-in user, addressed by a service (always the
// application identifier) and an entry name. The Secret Service (libsecret) in the app; tests
// register their own store, or run a real gnome-keyring.
#include <memory>
#include <optional>
#include <string>

#include "model/error.hpp"

namespace quillo {
struct App;
}

namespace quillo::platform {

inline constexpr const char* kCredentialService = "co.vem.corvel";

class CredentialStore {
public:
  virtual ~CredentialStore() = default;
  // The entry's secret; none when no such entry exists; Keychain for any other failure.
  virtual Result<std::optional<std::string>> read(const std::string& entry) = 0;
  // Creates or replaces the entry.
  virtual Status write(const std::string& entry, const std::string& secret) = 0;
  // Removes the entry; a missing entry is no failure.
  virtual Status erase(const std::string& entry) = 0;
};

// The Secret Service of the session bus, items of the default collection with the attributes
// service and account. Every call is a short blocking D-Bus exchange (a locked keyring may
// prompt): call it off the main thread.
std::shared_ptr<CredentialStore> make_secret_service_store();

// The store registered on the app, else the Secret Service.
std::shared_ptr<CredentialStore> credential_store(const App& app);

}  // namespace quillo::platform
