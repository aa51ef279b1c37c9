/*
 * Holds the SQL for the vault's PIN row and its entries, handling sealed values as opaque bytes.
 * The PIN functions all work on the keychain_meta row with id 1. Listing entries yields only flags
 * for the sealed members; their bytes come out through select_vault_secrets. The setters run in
 * the caller's transaction and change one member each, so an edit of several members is built from
 * several calls, and the caller commits.
 */
#include "db/vault.hpp"

namespace quillo {

namespace {

std::optional<std::vector<std::uint8_t>> bytes_of(const Row& row, std::string_view column) {
  const DbValue& v = row.get(column);
  // The first alternative of DbValue is taken as NULL, so this test depends on the order of that
  // variant.
  if (v.index() == 0) return std::nullopt;
  if (auto* b = std::get_if<Blob>(&v)) return b->bytes;
  if (auto* s = std::get_if<std::string>(&v)) return std::vector<std::uint8_t>(s->begin(), s->end());
  // Thrown rather than returned, because a row decoder gives back a plain value and has no Result
  // to fail through. A number in the column ends up here.
  throw DecodeError("column " + std::string(column) + " holds neither bytes nor text");
}

Stmt& bind_sealed(Stmt& s, const VaultSealedColumns& c) {
  // A value without its nonce, or the reverse, is stored as two NULLs. Both branches bind exactly
  // two parameters, which keeps the later ones in their places.
  if (c.value && c.nonce) s.blob(*c.value).blob(*c.nonce);
  else s.null().null();
  return s;
}

}  // namespace

Result<std::optional<VaultPinRow>> select_vault_pin(const Db& db) {
  return db_fetch_optional(
      db, Stmt("SELECT pin_hash, pin_length, failed_attempts, last_failed_at FROM keychain_meta WHERE id = 1"),
      [](const Row& r) {
        return VaultPinRow{r.text("pin_hash"), r.i64("pin_length"), r.i64("failed_attempts"), r.opt_text("last_failed_at")};
      });
}

Status update_vault_pin_attempts(const Db& db, std::int64_t failed_attempts, const std::optional<std::string>& last_failed_at) {
  // Writes the count as given and adds nothing itself: the caller works out the new number. Does
  // not change updated_at.
  QTRY(db_execute(db, Stmt("UPDATE keychain_meta SET failed_attempts = ?1, last_failed_at = ?2 WHERE id = 1")
                          .integer(failed_attempts)
                          .opt_text(last_failed_at)));
  return {};
}

Status insert_vault_pin(const Db& db, const std::string& pin_hash, std::int64_t pin_length, const std::string& now) {
  // The fixed id 1 is the one the other PIN statements look for. ?3 is used twice, so one bound
  // time fills both created_at and updated_at.
  QTRY(db_execute(db, Stmt("INSERT INTO keychain_meta (id, pin_hash, pin_length, created_at, updated_at) "
                           "VALUES (1, ?1, ?2, ?3, ?3)")
                          .text(pin_hash)
                          .integer(pin_length)
                          .text(now)));
  return {};
}

Status update_vault_pin(const Db& db, const std::string& pin_hash, std::int64_t pin_length, const std::string& now) {
  // Leaves failed_attempts, last_failed_at and created_at as they were; the first two are written
  // by update_vault_pin_attempts.
  QTRY(db_execute(db, Stmt("UPDATE keychain_meta SET pin_hash = ?1, pin_length = ?2, updated_at = ?3 WHERE id = 1")
                          .text(pin_hash)
                          .integer(pin_length)
                          .text(now)));
  return {};
}

Status delete_vault_everything(const Db& db) {
  // With the entries first, a failure of the second statement leaves a PIN row with an empty
  // vault. The other order could leave sealed entries without their PIN row.
  QTRY(db_execute(db, Stmt("DELETE FROM keychain_entries")));
  QTRY(db_execute(db, Stmt("DELETE FROM keychain_meta")));
  return {};
}

Result<std::vector<VaultEntry>> select_vault_entries(const Db& db) {
  // SQLite answers IS NOT NULL with 1 or 0, so the list shows whether a password or notes exist
  // without reading the ciphertext.
  return db_fetch_all(db,
                      Stmt("SELECT id, platform, label, url, username, email,\n"
                           "                password_enc IS NOT NULL AS has_password,\n"
                           "                notes_enc IS NOT NULL AS has_notes,\n"
                           "                created_at, updated_at\n"
                           "         FROM keychain_entries\n"
                           "         ORDER BY platform COLLATE NOCASE ASC, created_at DESC"),
                      [](const Row& r) {
                        return VaultEntry{r.text("id"),
                                          r.text("platform"),
                                          r.opt_text("label"),
                                          r.opt_text("url"),
                                          r.opt_text("username"),
                                          r.opt_text("email"),
                                          r.i64("has_password") != 0,
                                          r.i64("has_notes") != 0,
                                          r.text("created_at"),
                                          r.text("updated_at")};
                      });
}

Status insert_vault_entry(const Db& db, const VaultEntryRow& row) {
  Stmt s("INSERT INTO keychain_entries\n"
         "            (id, platform, label, url, username, email,\n"
         "             password_enc, password_nonce, notes_enc, notes_nonce,\n"
         "             created_at, updated_at)\n"
         "         VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?11)");
  // Binding follows the parameter numbers: six texts for ?1 to ?6, the password pair for ?7 and
  // ?8, the notes pair for ?9 and ?10, then the time for ?11, which fills both time columns.
  s.text(row.id).text(row.platform).opt_text(row.label).opt_text(row.url).opt_text(row.username).opt_text(row.email);
  bind_sealed(s, row.password);
  bind_sealed(s, row.notes);
  s.text(row.now);
  QTRY(db_execute(db, s));
  return {};
}

Result<std::optional<VaultSecretColumns>> select_vault_secrets(const Db& db, const std::string& id) {
  return db_fetch_optional(
      db, Stmt("SELECT password_enc, password_nonce, notes_enc, notes_nonce FROM keychain_entries WHERE id = ?1").text(id),
      [](const Row& r) {
        // Two levels of absence: no result at all means no such entry, while an empty pair inside
        // a result means the entry has no such member.
        return VaultSecretColumns{{bytes_of(r, "password_enc"), bytes_of(r, "password_nonce")},
                                  {bytes_of(r, "notes_enc"), bytes_of(r, "notes_nonce")}};
      });
}

Status delete_vault_entry_row(const Db& db, const std::string& id) {
  QTRY(db_execute(db, Stmt("DELETE FROM keychain_entries WHERE id = ?1").text(id)));
  return {};
}

Status set_vault_text(Tx& tx, const std::string& id, VaultTextColumn column, const std::optional<std::string>& value) {
  // A column name cannot be a bound parameter, so each column has its whole statement here. A new
  // enumerator needs its own case; without one, sql would stay null when it reaches Stmt.
  const char* sql = nullptr;
  switch (column) {
    case VaultTextColumn::Platform: sql = "UPDATE keychain_entries SET platform = ?1 WHERE id = ?2"; break;
    case VaultTextColumn::Label: sql = "UPDATE keychain_entries SET label = ?1 WHERE id = ?2"; break;
    case VaultTextColumn::Url: sql = "UPDATE keychain_entries SET url = ?1 WHERE id = ?2"; break;
    case VaultTextColumn::Username: sql = "UPDATE keychain_entries SET username = ?1 WHERE id = ?2"; break;
    case VaultTextColumn::Email: sql = "UPDATE keychain_entries SET email = ?1 WHERE id = ?2"; break;
  }
  QTRY(db_execute(tx, Stmt(sql).opt_text(value).text(id)));
  return {};
}

Status set_vault_sealed(Tx& tx, const std::string& id, VaultSealedMember member, const VaultSealedColumns& sealed) {
  const bool password = member == VaultSealedMember::Password;
  // Half a pair counts as none and clears both columns, the same rule as bind_sealed. The id is ?3
  // in the first form but ?1 in the second, so the bindings differ too.
  if (sealed.value && sealed.nonce) {
    Stmt s(password ? "UPDATE keychain_entries SET password_enc = ?1, password_nonce = ?2 WHERE id = ?3"
                    : "UPDATE keychain_entries SET notes_enc = ?1, notes_nonce = ?2 WHERE id = ?3");
    QTRY(db_execute(tx, s.blob(*sealed.value).blob(*sealed.nonce).text(id)));
  } else {
    Stmt s(password ? "UPDATE keychain_entries SET password_enc = NULL, password_nonce = NULL WHERE id = ?1"
                    : "UPDATE keychain_entries SET notes_enc = NULL, notes_nonce = NULL WHERE id = ?1");
    QTRY(db_execute(tx, s.text(id)));
  }
  return {};
}

Status touch_vault_entry(Tx& tx, const std::string& id, const std::string& now) {
  // The setters above leave updated_at alone, so an edit calls this as well, in the same
  // transaction, to keep the time in step with the change.
  QTRY(db_execute(tx, Stmt("UPDATE keychain_entries SET updated_at = ?1 WHERE id = ?2").text(now).text(id)));
  return {};
}

}  // namespace quillo
