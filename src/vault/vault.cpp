/*
 * Keeps passwords and notes sealed under one random master key and brings that key into memory
 * once the PIN is set up or matched. The key lives in the credential store and, while the vault is
 * unlocked, in the KeyCell; the PIN is stored as a hash and merely gates the key, which is not
 * derived from it. setup_pin(), unlock(), change_pin() and reset() take turns on the lifecycle
 * lock. The entry calls begin with require_vault_unlocked(), which first locks an idle vault and
 * otherwise counts as a use. PinThrottle slows wrong guesses, and RecentSecrets remembers
 * fingerprints of what was revealed.
 */
#include "vault/vault.hpp"
#include "model/text.hpp"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "db/settings.hpp"
#include "db/vault.hpp"
#include "log/log.hpp"
#include "model/base64.hpp"
#include "model/calendar.hpp"
#include "model/ids.hpp"
#include "model/json_forms.hpp"
#include "model/utf8.hpp"
#include "platform/crypto.hpp"
#include "platform/pin_hash.hpp"
#include "platform/secrets.hpp"

namespace quillo::vault {

namespace {

constexpr const char* kVaultTarget = "quillo_lib::vault";
constexpr const char* kLocked = "vault is locked";
constexpr const char* kCipherText = "cipher failure";


// "invalid utf-8 sequence of 1 bytes from index 3" / "incomplete utf-8 byte sequence from index 3",
// or none for well-formed text.
std::optional<std::string> utf8_fault(const Bytes& b) {
  const auto fault = utf8::first_fault(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
  if (!fault) return std::nullopt;
  // A length of zero marks a sequence cut off by the end of the text. The message carries only
  // positions, so no decrypted bytes end up in an error.
  if (fault->length == 0) return fmt::format("incomplete utf-8 byte sequence from index {}", fault->index);
  return fmt::format("invalid utf-8 sequence of {} bytes from index {}", fault->length, fault->index);
}

Json status_json(bool pin_set, bool unlocked, std::int64_t pin_length) {
  return answer_json(VaultStatus{pin_set, unlocked, pin_length});
}

std::string now_text(const App& app) { return format_rfc3339(app.now()); }

std::uint32_t auto_lock_minutes(const App& app) { return read_u32_setting(app.db, kAutoLockSetting, 0); }

// Records a use of the unlocked vault and re-arms the idle check.
void note_use(App& app, VaultState& s) {
  const std::uint32_t minutes = auto_lock_minutes(app);
  std::lock_guard lock(s.activity_mu);
  s.last_used = app.now();
  s.idle_timer.cancel();
  if (minutes == 0) return;
  const auto idle = std::chrono::minutes(minutes);
  // Weak because the state owns the timer: a shared pointer in the callback would keep the state
  // alive from inside itself.
  std::weak_ptr<VaultState> weak = vault_state(app);
  std::shared_ptr<Clock> clock = app.clock;
  // With a setting of 5 minutes the timer fires after 301 seconds, just past the 300 that the
  // callback tests for. The callback tests again because a timer already firing may meet a newer
  // use, and it works with the setting as it was when the timer was armed.
  s.idle_timer = runtime::after(std::chrono::duration_cast<std::chrono::milliseconds>(idle) + std::chrono::seconds(1),
                                [weak, clock, idle] {
                                  auto st = weak.lock();
                                  if (!st) return;
                                  std::lock_guard l(st->activity_mu);
                                  if (clock->now() - st->last_used >= idle) st->cell.lock();
                                });
}

// Locks a vault left alone for longer than the auto-lock setting allows.
void expire_if_idle(App& app, VaultState& s) {
  if (!s.cell.is_unlocked()) return;
  const std::uint32_t minutes = auto_lock_minutes(app);
  if (minutes == 0) return;
  std::lock_guard lock(s.activity_mu);
  if (app.now() - s.last_used >= std::chrono::minutes(minutes)) s.cell.lock();
}

// Waits out the throttle before a PIN check, counting the failures stored with the PIN record.
void wait_for_turn(App& app, VaultState& s, const VaultPinRow& row) {
  std::optional<Instant> last;
  if (row.last_failed_at) last = parse_rfc3339(*row.last_failed_at);
  // restore() keeps the larger count, so failures from before a restart still count. The clamp
  // brings the stored 64-bit number into the range the throttle uses before it is narrowed to int.
  s.throttle.restore(static_cast<int>(std::clamp<std::int64_t>(row.failed_attempts, 0, 1000)), last);
  auto wait = s.throttle.wait_at(app.now());
  // The caller holds the lifecycle lock through the sleep, so parallel guesses wait one after
  // another rather than together. lock() does not take that lock and works meanwhile.
  if (wait.count() > 0) s.sleep(wait);
}

void note_wrong_pin(App& app, VaultState& s) {
  // Counted in memory first, so the wait grows even if the database refuses the write; that
  // failure is logged and the caller still reports the wrong PIN.
  s.throttle.failed(app.now());
  auto stored = update_vault_pin_attempts(app.db, s.throttle.failures(), format_rfc3339(s.throttle.last_failure()));
  if (!stored) log::warn(kVaultTarget, "failed PIN attempt not stored", {{"error", stored.error().to_string()}});
}

void note_right_pin(App& app, VaultState& s, const VaultPinRow& row) {
  s.throttle.succeeded();
  if (row.failed_attempts == 0 && !row.last_failed_at) return;
  auto stored = update_vault_pin_attempts(app.db, 0, std::nullopt);
  if (!stored) log::warn(kVaultTarget, "PIN attempts not cleared", {{"error", stored.error().to_string()}});
}

Result<VaultPinRow> require_pin_row(const App& app) {
  auto row = QTRY(select_vault_pin(app.db));
  if (!row) return AppError::keychain("vault not set up");
  return std::move(*row);
}

// With the lifecycle held: the stored PIN record once `pin` matches it, after the throttle's
// wait. A wrong PIN counts towards the throttle and fails with `wrong_text`.
Result<VaultPinRow> check_pin(App& app, VaultState& s, const std::string& pin, const char* wrong_text) {
  VaultPinRow row = QTRY(require_pin_row(app));
  wait_for_turn(app, s, row);
  if (!verify_pin_hash(pin, row.pin_hash)) {
    note_wrong_pin(app, s);
    return AppError::keychain(wrong_text);
  }
  note_right_pin(app, s, row);
  return row;
}

// The sealed columns of one secret member: none for an absent or empty text. The plaintext copy
// is zeroed whatever happens.
Result<VaultSealedColumns> seal_member(const VaultState& s, std::optional<std::string>& text) {
  // Empty text is stored as absent, so setting a password to "" has the same effect as clearing
  // it.
  if (!text || text->empty()) return VaultSealedColumns{};
  auto sealed = vault_encrypt_field(s, platform::as_bytes(*text));
  platform::wipe(*text);
  text.reset();
  if (!sealed) return std::move(sealed).error();
  return VaultSealedColumns{std::move(sealed->value), std::move(sealed->nonce)};
}

}  // namespace

// ---- key cell

KeyCell::~KeyCell() { platform::wipe(key_.data(), key_.size()); }

void KeyCell::set(KeySpan key) {
  std::unique_lock lock(mu_);
  platform::wipe(key_.data(), key_.size());
  std::copy(key.begin(), key.end(), key_.begin());
  present_ = true;
}

// Waits for running with_key() calls to end, so the key is never wiped in the middle of an
// encryption.
void KeyCell::lock() {
  std::unique_lock lock(mu_);
  platform::wipe(key_.data(), key_.size());
  present_ = false;
}

bool KeyCell::is_unlocked() const {
  std::shared_lock lock(mu_);
  return present_;
}

// The shared lock is held while `use` runs: several calls may use the key at once, but `use` must
// not call set() or lock() on this cell, which would wait for it forever, nor keep the span
// afterwards.
Status KeyCell::with_key(const std::function<Status(KeySpan)>& use) const {
  std::shared_lock lock(mu_);
  if (!present_) return AppError::keychain(kLocked);
  return use(KeySpan(key_));
}

// ---- throttle

std::chrono::milliseconds PinThrottle::delay_after(int failures) {
  if (failures < kFreeFailures) return std::chrono::milliseconds(0);
  // The delay starts at 1 s when the count reaches kFreeFailures and doubles with each further
  // failure: three more give 1 << 3, or 8 s, unless kMaxDelay is lower. Doublings stop at 5 (32
  // s), so the shift cannot overflow.
  const int doublings = std::min(failures - kFreeFailures, 5);
  return std::min<std::chrono::milliseconds>(std::chrono::seconds(1) * (1 << doublings), kMaxDelay);
}

std::chrono::milliseconds PinThrottle::wait_at(Instant now) const {
  std::lock_guard lock(mu_);
  auto owed = delay_after(failures_);
  if (owed.count() == 0) return owed;
  auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_failure_);
  if (passed.count() < 0) passed = std::chrono::milliseconds(0);  // the clock went back
  // With 4 s owed and 1.5 s passed, 2.5 s remain. A clock set back counts as no time passed, so
  // the wait is never longer than the full delay.
  return passed >= owed ? std::chrono::milliseconds(0) : owed - passed;
}

void PinThrottle::failed(Instant now) {
  std::lock_guard lock(mu_);
  if (failures_ < 1000) ++failures_;
  last_failure_ = now;
}

void PinThrottle::succeeded() {
  std::lock_guard lock(mu_);
  failures_ = 0;
}

void PinThrottle::restore(int failures, std::optional<Instant> last_failure) {
  std::lock_guard lock(mu_);
  // Does not lower a count in memory that is ahead of the database, as after a failed write. The
  // same goes for the time below, where the later one wins.
  failures_ = std::clamp(std::max(failures_, failures), 0, 1000);
  if (last_failure && *last_failure > last_failure_) last_failure_ = *last_failure;
}

Instant PinThrottle::last_failure() const {
  std::lock_guard lock(mu_);
  return last_failure_;
}

int PinThrottle::failures() const {
  std::lock_guard lock(mu_);
  return failures_;
}

// ---- recently revealed secrets

RecentSecrets::RecentSecrets() { platform::random_bytes(salt_); }

std::array<std::uint8_t, 32> RecentSecrets::fingerprint(std::string_view text) const {
  // The salt is drawn in the constructor, so fingerprints can be compared only within the same
  // object. Trimming lets a secret copied with spaces around it match the one remembered.
  std::string keyed(reinterpret_cast<const char*>(salt_.data()), salt_.size());
  keyed.append(trim_space(text));
  auto out = platform::sha256(platform::as_bytes(keyed));
  platform::wipe(keyed);
  return out;
}

void RecentSecrets::remember(std::string_view secret, Instant now) {
  if (trim_space(secret).empty()) return;
  auto fp = fingerprint(secret);
  std::lock_guard lock(mu_);
  kept_.emplace_back(fp, now);
  while (kept_.size() > kMaxKept) kept_.pop_front();
}

bool RecentSecrets::contains(std::string_view text, Instant now) const {
  if (trim_space(text).empty()) return false;
  auto fp = fingerprint(text);
  std::lock_guard lock(mu_);
  // Entries past the window stay in the list until kMaxKept pushes them out, so the age is tested
  // here for each candidate.
  for (const auto& [kept, at] : kept_)
    if (now - at <= kWindow && platform::constant_time_equal(kept, fp)) return true;
  return false;
}

// ---- state

VaultState::VaultState() : sleep([](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }) {}

std::shared_ptr<VaultState> vault_state(App& app) { return app.state_or_make<VaultState>(); }

bool is_recently_revealed_secret(App& app, std::string_view text) {
  return vault_state(app)->recent.contains(text, app.now());
}

// ---- PIN rules

Status validate_pin(std::string_view pin) {
  if (pin.size() != 4 && pin.size() != 6) return AppError::keychain("PIN must be 4 or 6 digits");
  for (char c : pin)
    if (c < '0' || c > '9') return AppError::keychain("PIN must be digits only");
  return {};
}

Result<std::string> hash_pin(std::string_view pin) { return platform::hash_password_phc(pin); }

bool verify_pin_hash(std::string_view pin, std::string_view stored) { return platform::verify_password_phc(pin, stored); }

// ---- field cipher

Status require_vault_unlocked(App& app) {
  auto s = vault_state(app);
  // The order matters: the idle test must see the previous use, as note_use() sets last_used to
  // now and would hide the idle time.
  expire_if_idle(app, *s);
  if (!s->cell.is_unlocked()) return AppError::keychain(kLocked);
  note_use(app, *s);
  return {};
}

Result<Sealed> vault_encrypt_field(const VaultState& state, std::span<const std::uint8_t> plaintext) {
  Sealed out;
  Status st = state.cell.with_key([&](KeySpan key) -> Status {
    // GCM must not see the same nonce twice under one key, so each value gets a fresh random one,
    // returned beside the value because decryption needs it. A failed random source therefore ends
    // the call.
    out.nonce.resize(platform::kGcmNonceLen);
    if (!platform::random_bytes(out.nonce)) return AppError::keychain("aes encrypt: the random source failed");
    auto sealed = platform::aes_gcm_seal(key, out.nonce, plaintext);
    if (!sealed) return AppError::keychain(std::string("aes encrypt: ") + kCipherText);
    out.value = std::move(sealed).value();
    return {};
  });
  if (!st) return std::move(st).error();
  return out;
}

Result<std::optional<std::string>> vault_decrypt_field(const VaultState& state, const std::optional<Bytes>& sealed,
                                                       const std::optional<Bytes>& nonce) {
  // seal_member() gives value and nonce together or neither, so a missing half is read as no
  // secret, not as an error.
  if (!sealed || !nonce) return std::optional<std::string>();
  if (nonce->size() != platform::kGcmNonceLen) return AppError::keychain("bad nonce length");
  Bytes plain;
  Status st = state.cell.with_key([&](KeySpan key) -> Status {
    auto opened = platform::aes_gcm_open(key, *nonce, *sealed);
    if (!opened || !opened->has_value())
      return AppError::keychain(std::string("aes decrypt (wrong key or tampered): ") + kCipherText);
    plain = std::move(**opened);
    return {};
  });
  if (!st) return std::move(st).error();
  // Checked outside the lock.
  if (auto fault = utf8_fault(plain)) {
    platform::wipe(plain);
    return AppError::keychain("utf8: " + *fault);
  }
  std::string text(plain.begin(), plain.end());
  platform::wipe(plain);
  return std::optional<std::string>(std::move(text));
}

// ---- lifecycle

Result<Json> status(App& app) {
  auto row = QTRY(select_vault_pin(app.db));
  auto s = vault_state(app);
  // Applies the idle rule without counting as a use, so a page that polls the status does not keep
  // the vault open.
  expire_if_idle(app, *s);
  return status_json(row.has_value(), s->cell.is_unlocked(), row ? row->pin_length : 4);
}

Result<Json> setup_pin(App& app, const std::string& pin) {
  QTRY(validate_pin(pin));
  auto s = vault_state(app);
  std::lock_guard turn(s->lifecycle);
  // Tested under the lifecycle lock, so two set-ups at once cannot both pass and replace each
  // other's master key.
  if (QTRY(select_vault_pin(app.db))) return AppError::keychain("PIN is already set - use change_pin");
  std::string phc = QTRY(hash_pin(pin));

  std::array<std::uint8_t, kKeyLen> key{};
  // A guard object, since several of the returns below would otherwise leave the key on the stack.
  struct Wiper {
    std::array<std::uint8_t, kKeyLen>& k;
    ~Wiper() { platform::wipe(k.data(), k.size()); }
  } wiper{key};
  if (!platform::random_bytes(key)) return AppError::keychain("the random source failed");
  std::string encoded = base64_encode(key);
  // The key goes to the store before the PIN record is written: a key without a record is simply
  // written anew by the next set-up, while a record without a key would leave a vault that
  // unlock() cannot open.
  Status stored = platform::credential_store(app)->write(kMasterKeyEntry, encoded);
  platform::wipe(encoded);
  if (!stored) return AppError::keychain("store master key: " + stored.error().detail());

  QTRY(insert_vault_pin(app.db, phc, static_cast<std::int64_t>(pin.size()), now_text(app)));
  s->cell.set(KeySpan(key));
  s->throttle.succeeded();
  note_use(app, *s);
  return status_json(true, true, static_cast<std::int64_t>(pin.size()));
}

Result<Json> unlock(App& app, const std::string& pin) {
  QTRY(validate_pin(pin));
  auto s = vault_state(app);
  std::lock_guard turn(s->lifecycle);
  VaultPinRow row = QTRY(check_pin(app, *s, pin, "Incorrect PIN"));

  auto secret = platform::credential_store(app)->read(kMasterKeyEntry);
  if (!secret) return AppError::keychain(secret.error().detail());
  if (!secret->has_value()) return AppError::keychain("master key missing from OS keychain - vault may need reset");
  auto decoded = platform::base64_decode_canonical(**secret);
  platform::wipe(**secret);
  if (!decoded) return AppError::keychain("decode master key: " + decoded.error().detail());
  Bytes key = std::move(decoded).value();
  // Checked before the span is made, which takes kKeyLen bytes whatever the vector holds.
  if (key.size() != kKeyLen) {
    platform::wipe(key);
    return AppError::keychain("master key has wrong length");
  }
  s->cell.set(KeySpan(key.data(), kKeyLen));
  platform::wipe(key);
  note_use(app, *s);
  return status_json(true, true, row.pin_length);
}

void lock(App& app) {
  auto s = vault_state(app);
  // The key goes first, without waiting for activity_mu; cancelling the timer is only tidying up,
  // as locking twice does no harm.
  s->cell.lock();
  std::lock_guard lock(s->activity_mu);
  s->idle_timer.cancel();
}

Status reset(App& app) {
  auto s = vault_state(app);
  std::lock_guard turn(s->lifecycle);
  // A store that refuses the deletion must not keep the user from starting over.
  (void)platform::credential_store(app)->erase(kMasterKeyEntry);
  lock(app);
  s->throttle.succeeded();
  return delete_vault_everything(app.db);
}

Result<Json> change_pin(App& app, const std::string& current_pin, const std::string& new_pin) {
  QTRY(validate_pin(current_pin));
  QTRY(validate_pin(new_pin));
  auto s = vault_state(app);
  std::lock_guard turn(s->lifecycle);
  QTRY(check_pin(app, *s, current_pin, "Incorrect current PIN"));
  std::string phc = QTRY(hash_pin(new_pin));
  // Only the PIN record changes: the entries stay sealed under the same master key, so nothing is
  // encrypted again, and a locked vault stays locked.
  QTRY(update_vault_pin(app.db, phc, static_cast<std::int64_t>(new_pin.size()), now_text(app)));
  return status_json(true, s->cell.is_unlocked(), static_cast<std::int64_t>(new_pin.size()));
}

// ---- entries

Result<std::vector<VaultEntry>> list_entries(App& app) {
  QTRY(require_vault_unlocked(app));
  return select_vault_entries(app.db);
}

Result<VaultEntry> create_entry(App& app, VaultEntryInput input) {
  QTRY(require_vault_unlocked(app));
  auto s = vault_state(app);
  VaultEntryRow row;
  row.id = new_id();
  row.now = now_text(app);
  // Not wrapped in QTRY, because the notes still hold plaintext and must be wiped before an error
  // returns.
  auto password = seal_member(*s, input.password);
  if (!password) {
    if (input.notes) platform::wipe(*input.notes);
    return std::move(password).error();
  }
  row.password = std::move(password).value();
  row.notes = QTRY(seal_member(*s, input.notes));
  row.platform = input.platform;
  row.label = input.label;
  row.url = input.url;
  row.username = input.username;
  row.email = input.email;
  QTRY(insert_vault_entry(app.db, row));
  return VaultEntry{row.id,  row.platform, row.label, row.url, row.username, row.email, row.password.value.has_value(),
                    row.notes.value.has_value(), row.now, row.now};
}

Result<Json> reveal_entry(App& app, const std::string& id) {
  QTRY(require_vault_unlocked(app));
  auto s = vault_state(app);
  auto cols = QTRY(select_vault_secrets(app.db, id));
  if (!cols) return AppError::not_found();
  auto password = QTRY(vault_decrypt_field(*s, cols->password.value, cols->password.nonce));
  auto notes = vault_decrypt_field(*s, cols->notes.value, cols->notes.nonce);
  if (!notes) {
    if (password) platform::wipe(*password);
    return std::move(notes).error();
  }
  // Must come before the texts move into `secret`; is_recently_revealed_secret() can then
  // recognise them.
  if (password) s->recent.remember(*password, app.now());
  if (*notes) s->recent.remember(**notes, app.now());
  VaultSecret secret{std::move(password), std::move(*notes)};
  Json out = answer_json(secret);
  if (secret.password) platform::wipe(*secret.password);
  if (secret.notes) platform::wipe(*secret.notes);
  return out;
}

Status update_entry(App& app, const std::string& id, VaultEntryPatch patch) {
  QTRY(require_vault_unlocked(app));
  auto s = vault_state(app);
  // The patch's own plaintexts are zeroed however the update ends (the patch is ours to change;
  // Clearable only hands out const access).
  struct Wiper {
    VaultEntryPatch& p;
    ~Wiper() {
      if (p.password.is_set()) platform::wipe(const_cast<std::string&>(p.password.value()));
      if (p.notes.is_set()) platform::wipe(const_cast<std::string&>(p.notes.value()));
    }
  } wiper{patch};

  // The changes share one transaction with commit() as the last step, so an error on the way
  // returns before anything is committed.
  Tx tx = QTRY(db_begin_transaction(app.db));
  if (patch.platform) QTRY(set_vault_text(tx, id, VaultTextColumn::Platform, *patch.platform));
  const std::pair<Clearable<std::string>*, VaultTextColumn> texts[] = {{&patch.label, VaultTextColumn::Label},
                                                                       {&patch.url, VaultTextColumn::Url},
                                                                       {&patch.username, VaultTextColumn::Username},
                                                                       {&patch.email, VaultTextColumn::Email}};
  for (const auto& [member, column] : texts) {
    // A member that is neither set nor clear is left alone; clearing writes none, which differs
    // from not mentioning the member.
    if (member->is_set()) QTRY(set_vault_text(tx, id, column, member->value()));
    else if (member->is_clear()) QTRY(set_vault_text(tx, id, column, std::nullopt));
  }
  const std::pair<Clearable<std::string>*, VaultSealedMember> secrets[] = {
      {&patch.password, VaultSealedMember::Password}, {&patch.notes, VaultSealedMember::Notes}};
  for (const auto& [member, which] : secrets) {
    if (member->is_keep()) continue;
    std::optional<std::string> text;
    if (member->is_set()) text = member->value();
    // For a cleared member `text` holds nothing and seal_member() returns empty columns, which
    // then overwrite both the value and its nonce.
    auto sealed = seal_member(*s, text);
    if (text) platform::wipe(*text);
    if (!sealed) return std::move(sealed).error();
    QTRY(set_vault_sealed(tx, id, which, *sealed));
  }
  QTRY(touch_vault_entry(tx, id, now_text(app)));
  QTRY(tx.commit());
  return {};
}

Status delete_entry(App& app, const std::string& id) {
  QTRY(require_vault_unlocked(app));
  return delete_vault_entry_row(app.db, id);
}

}  // namespace quillo::vault
