#pragma once
// The vault store: the SQL on `keychain_meta` (the one PIN row) and `keychain_entries`. It never
// sees a secret in clear: password and notes arrive and leave sealed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "model/error.hpp"
#include "model/side_records.hpp"

namespace quillo {

struct VaultPinRow {
  std::string pin_hash;
  std::int64_t pin_length = 4;
  std::int64_t failed_attempts = 0;        // wrong PINs in a row
  std::optional<std::string> last_failed_at;  // RFC 3339, the last of them
};

// A sealed member as stored: value (ciphertext and tag) and nonce, both set or both NULL.
struct VaultSealedColumns {
  std::optional<std::vector<std::uint8_t>> value;
  std::optional<std::vector<std::uint8_t>> nonce;
};

struct VaultSecretColumns {
  VaultSealedColumns password;
  VaultSealedColumns notes;
};

struct VaultEntryRow {
  std::string id;
  std::string platform;
  std::optional<std::string> label, url, username, email;
  VaultSealedColumns password, notes;
  std::string now;  // created_at and updated_at
};

Result<std::optional<VaultPinRow>> select_vault_pin(const Db& db);
// Records the count of wrong PINs in a row and the time of the last (none clears both).
Status update_vault_pin_attempts(const Db& db, std::int64_t failed_attempts, const std::optional<std::string>& last_failed_at);
Status insert_vault_pin(const Db& db, const std::string& pin_hash, std::int64_t pin_length, const std::string& now);
Status update_vault_pin(const Db& db, const std::string& pin_hash, std::int64_t pin_length, const std::string& now);
// Two statements, entries first; the first failure ends it.
Status delete_vault_everything(const Db& db);

// Every entry by platform (case of ASCII letters ignored), newest first among equals.
Result<std::vector<VaultEntry>> select_vault_entries(const Db& db);
Status insert_vault_entry(const Db& db, const VaultEntryRow& row);
// None when no entry has the id. A TEXT cell is taken as its bytes.
Result<std::optional<VaultSecretColumns>> select_vault_secrets(const Db& db, const std::string& id);
Status delete_vault_entry_row(const Db& db, const std::string& id);

// The plain members an update may set (NULL clears) and the sealed ones.
enum class VaultTextColumn { Platform, Label, Url, Username, Email };
enum class VaultSealedMember { Password, Notes };
Status set_vault_text(Tx& tx, const std::string& id, VaultTextColumn column, const std::optional<std::string>& value);
Status set_vault_sealed(Tx& tx, const std::string& id, VaultSealedMember member, const VaultSealedColumns& sealed);
Status touch_vault_entry(Tx& tx, const std::string& id, const std::string& now);

}  // namespace quillo
