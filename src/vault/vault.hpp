#pragma once
// The PIN-protected vault: the in-memory master key and what guards it, the field cipher, the
// PIN rules, the lifecycle (set-up, unlock, lock, reset, PIN change) and the entries. The PIN only
// gates the copy of the master key from the credential store into memory; every secret member
// of an entry is sealed with AES-256-GCM under that key.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "model/args.hpp"
#include "model/error.hpp"
#include "model/ids.hpp"
#include "model/json.hpp"
#include "model/side_records.hpp"
#include "runtime/runtime.hpp"

namespace quillo::vault {

inline constexpr const char* kMasterKeyEntry = "vault_master_key";
inline constexpr std::size_t kKeyLen = 32;
// Minutes of disuse after which an unlocked vault locks itself; 0 or missing: never.
inline constexpr std::string_view kAutoLockSetting = "vault.auto_lock_minutes";

using Bytes = std::vector<std::uint8_t>;
using KeySpan = std::span<const std::uint8_t, kKeyLen>;

// The master key while the vault is unlocked, behind a reader/writer lock held only for the
// bytes themselves. A key that is replaced or removed is zeroed first.
class KeyCell {
public:
  ~KeyCell();
  void set(KeySpan key);
  void lock();
  bool is_unlocked() const;
  // Runs `use` with the key under the read lock; "vault is locked" when there is none.
  Status with_key(const std::function<Status(KeySpan)>& use) const;

private:
  mutable std::shared_mutex mu_;
  bool present_ = false;
  std::array<std::uint8_t, kKeyLen> key_{};
};

// A growing wait before a PIN check once checks have failed in a row: the first few are free,
// then 1 s, 2 s, 4 s ... up to 30 s. The count and the time of the last failure are kept with the
// PIN record too, and read back before each check, so a restart does not forgive them; a right
// PIN starts over.
class PinThrottle {
public:
  static constexpr int kFreeFailures = 3;
  static constexpr std::chrono::seconds kMaxDelay{30};
  // The delay owed after `failures` wrong PINs in a row.
  static std::chrono::milliseconds delay_after(int failures);

  // How long an attempt made at `now` must still wait.
  std::chrono::milliseconds wait_at(Instant now) const;
  void failed(Instant now);
  void succeeded();
  // Takes the stored count and time where they are behind none of what is held here.
  void restore(int failures, std::optional<Instant> last_failure);
  Instant last_failure() const;
  int failures() const;

private:
  mutable std::mutex mu_;
  int failures_ = 0;
  Instant last_failure_{};
};

// Fingerprints of recently revealed secrets, so the clipboard watcher can tell a copied password
// from text worth capturing. Only keyed hashes are kept, with a key made anew by each process.
class RecentSecrets {
public:
  static constexpr std::chrono::minutes kWindow{10};
  static constexpr std::size_t kMaxKept = 64;
  RecentSecrets();
  void remember(std::string_view secret, Instant now);
  // Compared without leading and trailing white space; the empty text is never a secret.
  bool contains(std::string_view text, Instant now) const;

private:
  std::array<std::uint8_t, 32> fingerprint(std::string_view text) const;
  mutable std::mutex mu_;
  std::array<std::uint8_t, 32> salt_{};
  std::deque<std::pair<std::array<std::uint8_t, 32>, Instant>> kept_;
};

struct VaultState {
  KeyCell cell;
  PinThrottle throttle;
  RecentSecrets recent;
  // Set-up, unlock, reset and PIN change run one at a time, so the key in memory always is the
  // key in the credential store.
  std::mutex lifecycle;
  // Waits out the throttle's delay; tests put a recorder here.
  std::function<void(std::chrono::milliseconds)> sleep;
  // Idle auto-lock: the last use of the unlocked vault and the timer that checks it.
  std::mutex activity_mu;
  Instant last_used{};
  runtime::Timer idle_timer;

  VaultState();
};

// The app's vault state, made on first use.
std::shared_ptr<VaultState> vault_state(App& app);

// ---- for the clipboard watcher

// True when `text` (trimmed) is a password or notes text revealed in the last few minutes.
bool is_recently_revealed_secret(App& app, std::string_view text);

// ---- PIN rules

// "PIN must be 4 or 6 digits" / "PIN must be digits only" (Keychain).
Status validate_pin(std::string_view pin);
Result<std::string> hash_pin(std::string_view pin);
bool verify_pin_hash(std::string_view pin, std::string_view stored);

// ---- field cipher

struct Sealed {
  Bytes value;  // ciphertext followed by the 16-byte tag
  Bytes nonce;  // 12 bytes
};

Status require_vault_unlocked(App& app);
Result<Sealed> vault_encrypt_field(const VaultState& state, std::span<const std::uint8_t> plaintext);
Result<std::optional<std::string>> vault_decrypt_field(const VaultState& state, const std::optional<Bytes>& sealed,
                                                       const std::optional<Bytes>& nonce);

// ---- lifecycle (each answers the VaultStatus object)

struct VaultStatus {
  bool pin_set = false;
  bool unlocked = false;
  std::int64_t pin_length = 4;
};
// A revealed entry's secrets, either absent.
struct VaultSecret {
  std::optional<std::string> password;
  std::optional<std::string> notes;
};

Result<Json> status(App& app);
Result<Json> setup_pin(App& app, const std::string& pin);
Result<Json> unlock(App& app, const std::string& pin);
void lock(App& app);
Status reset(App& app);
Result<Json> change_pin(App& app, const std::string& current_pin, const std::string& new_pin);

// ---- entries

Result<std::vector<VaultEntry>> list_entries(App& app);
Result<VaultEntry> create_entry(App& app, VaultEntryInput input);
// {password, notes}, either null.
Result<Json> reveal_entry(App& app, const std::string& id);
Status update_entry(App& app, const std::string& id, VaultEntryPatch patch);
Status delete_entry(App& app, const std::string& id);

}  // namespace quillo::vault

namespace quillo {
QUILLO_DESCRIBE_AS(vault::VaultStatus, VaultStatus, QUILLO_MEMBER(vault::VaultStatus, pin_set),
                   QUILLO_MEMBER(vault::VaultStatus, unlocked), QUILLO_MEMBER(vault::VaultStatus, pin_length));
QUILLO_DESCRIBE_AS(vault::VaultSecret, VaultSecret, QUILLO_MEMBER(vault::VaultSecret, password),
                   QUILLO_MEMBER(vault::VaultSecret, notes));
}  // namespace quillo
