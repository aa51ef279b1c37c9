/*
 * Reads, stores and deletes the API key of one service, with the credential store ahead of the
 * settings table. Every call maps the service to its two names through key_slot and works on the
 * Db and store it is given; no key is cached, so a change shows at the next read.
 */
#include "ai/keys.hpp"

#include "db/settings.hpp"
#include "net/http.hpp"

namespace quillo::ai {

const KeySlot& key_slot(KeyService service) {
  static const KeySlot gemini{"gemini_api_key", "secret.gemini_api_key"};
  static const KeySlot openai{"openai_api_key", "secret.openai_api_key"};
  static const KeySlot anthropic{"anthropic_api_key", "secret.anthropic_api_key"};
  switch (service) {
    case KeyService::Gemini: return gemini;
    case KeyService::OpenAi: return openai;
    case KeyService::Anthropic: return anthropic;
  }
  // Reached only by a value outside the three enumerators; the function still has a reference to
  // give.
  return gemini;
}

Result<std::optional<std::string>> get_api_key(const Db& db, platform::CredentialStore& store, KeyService service) {
  const KeySlot& slot = key_slot(service);
  if (auto stored = store.read(slot.entry); stored.ok() && stored.value()) return std::move(stored).value();
  auto row = QTRY(settings_get(db, slot.setting));
  if (!row || row->empty()) return std::optional<std::string>();
  return row;
}

Status store_api_key(const Db& db, platform::CredentialStore& store, KeyService service, const std::string& key) {
  // Keys travel in request headers, where a control character would end the header.
  if (!net::header_value_ok(key)) return AppError::bad_input("the key holds a control character");
  const KeySlot& slot = key_slot(service);
  // The settings row is emptied only after the store has given back the same bytes, so a failed
  // write or read leaves an older copy where get_api_key can still find it.
  QTRY(store.write(slot.entry, key));
  auto back = QTRY(store.read(slot.entry));
  if (!back || *back != key) return AppError::keychain("the key could not be read back from the keyring");
  // A copy left by an older version is cleared; a failure here leaves the store's key in charge.
  (void)settings_set(db, slot.setting, "");
  return {};
}

Status delete_api_key(const Db& db, platform::CredentialStore& store, KeyService service) {
  const KeySlot& slot = key_slot(service);
  (void)store.erase(slot.entry);
  return settings_set(db, slot.setting, "");
}

}  // namespace quillo::ai
