#pragma once
// The API keys of the cloud model services: kept in the credential store; settings rows left by
// older versions ("secret.*") are read as a fallback only, and emptied whenever a key is stored
// or deleted. No function here logs or returns a key's text in an error.
#include <optional>
#include <string>

#include "db/db.hpp"
#include "model/error.hpp"
#include "platform/secrets.hpp"

namespace quillo::ai {

enum class KeyService { Gemini, OpenAi, Anthropic };

struct KeySlot {
  const char* entry;    // credential entry name, e.g. "gemini_api_key"
  const char* setting;  // the old settings row, e.g. "secret.gemini_api_key"
};
const KeySlot& key_slot(KeyService service);

// The store's entry (even an empty one) first; then a non-empty settings row. Store failures
// fall through to the row; only a failed settings read is reported (Db).
Result<std::optional<std::string>> get_api_key(const Db& db, platform::CredentialStore& store, KeyService service);

// Writes the key to the store, reads it back, and empties the settings row. A key holding a
// control character is refused (BadInput); store failures are Keychain; nothing is written to
// the settings table but the empty text.
Status store_api_key(const Db& db, platform::CredentialStore& store, KeyService service, const std::string& key);

// Removes the entry (store failures are passed over) and empties the settings row (Db on failure).
Status delete_api_key(const Db& db, platform::CredentialStore& store, KeyService service);

}  // namespace quillo::ai
