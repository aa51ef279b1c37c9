// The vault through the dispatcher, with the master key in a real gnome-keyring (each test runs
// in a child with its own session bus, see fakes/keyring_child.hpp).
#include <gtest/gtest.h>

#include <argon2.h>

#include <chrono>
#include <vector>

#include <fmt/format.h>

#include "command_harness.hpp"
#include "db/db.hpp"
#include "db/open.hpp"
#include "db/settings.hpp"
#include "fakes/keyring_child.hpp"
#include "ipc/command.hpp"
#include "ipc/table.hpp"
#include "log/log.hpp"
#include "model/base64.hpp"
#include "platform/crypto.hpp"
#include "platform/secrets.hpp"
#include "vault/vault.hpp"

namespace quillo {
namespace {

using namespace std::chrono_literals;

// The state each vault test starts from: a fresh harness whose app uses the real secret service.
// It is a plain struct and not a gtest fixture, so a test can build it after KEYRING_TEST_BODY(),
// inside the child that has its own session bus.
struct Vault {
  testing::CommandHarness h;
  // The test keeps its own handle on the store, so it can read, replace or erase the master key
  // without going through the commands.
  std::shared_ptr<platform::CredentialStore> store = platform::make_secret_service_store();

  // Registers the store with the app before a command runs, so the commands and the test work on
  // the same keyring.
  Vault() { h.app().manage(store); }

  // The default PIN suits tests that don't care about it. The vault is unlocked afterwards, so a
  // test that needs it locked has to call vault_lock.
  Json setup(const std::string& pin = "1234") { return h.ok("vault_setup_pin", {{"pin", pin}}); }
  // The message of a keychain error; a failure of another kind fails the test.
  std::string keychain(const std::string& cmd, Json args = Json::object()) {
    // Argument errors are plain strings, so they must be read through h.err and not through this
    // helper, which expects an object with kind and message.
    Json e = h.err(cmd, std::move(args));
    EXPECT_EQ(e.value("kind", ""), "keychain") << e.dump();
    return e.value("message", "");
  }
  Json create(Json input) { return h.ok("vault_create_entry", {{"input", std::move(input)}}); }
  // Fetches one row, with the id bound to ?1 only when one is given. If the query fails or finds
  // nothing, the test is marked failed and an empty Row is returned, so there is no missing value
  // to dereference.
  Row row(const std::string& sql, const std::string& id = "") {
    Stmt s(sql);
    if (!id.empty()) s.text(id);
    auto r = db_fetch_optional_row(h.app().db, s);
    EXPECT_TRUE(r.ok() && r.value().has_value()) << sql;
    return r.ok() && r.value() ? *r.value() : Row(std::make_shared<std::vector<std::string>>(), {});
  }
  void exec(const Stmt& s) { ASSERT_TRUE(db_execute(h.app().db, s).ok()) << s.sql; }
  Json status() { return h.ok("vault_status"); }
};

// Builds the expected answer of the status, set-up, unlock and change commands. The member of the
// same name in Vault fetches the actual one. Doubled braces stand for single ones in the format
// string.
Json status(bool pin_set, bool unlocked, int pin_length) {
  return Json::parse(fmt::format(R"({{"pin_set":{},"unlocked":{},"pin_length":{}}})", pin_set, unlocked, pin_length));
}

TEST(VaultKeyring, PinForms) {
  KEYRING_TEST_BODY();
  Vault v;
  // The length is tested before the digits, and it is counted in bytes. So "abc" fails on its
  // length, while "12a4" has four bytes and fails on its letter. A leading space is not trimmed: "
  // 123456" counts as seven.
  struct Case {
    std::string pin;
    const char* message;
  } cases[] = {
      {"12345", "keychain: PIN must be 4 or 6 digits"},   {"", "keychain: PIN must be 4 or 6 digits"},
      {"123", "keychain: PIN must be 4 or 6 digits"},     {"1234567", "keychain: PIN must be 4 or 6 digits"},
      {"abc", "keychain: PIN must be 4 or 6 digits"},     {" 123456", "keychain: PIN must be 4 or 6 digits"},
      {"12a4", "keychain: PIN must be digits only"},
      {"\xd9\xa1\xd9\xa2", "keychain: PIN must be digits only"},  // two Arabic-Indic digits, four bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pin);
    EXPECT_EQ(v.keychain("vault_setup_pin", {{"pin", c.pin}}), c.message);
    // The vault is not set up here, and still the form error comes back, so unlocking tests the
    // PIN's form before it looks for a stored hash.
    EXPECT_EQ(v.keychain("vault_unlock", {{"pin", c.pin}}), c.message);
  }
  // The current PIN's form is tested before the new one's.
  EXPECT_EQ(v.keychain("vault_change_pin", {{"currentPin", "12"}, {"newPin", "x"}}),
            "keychain: PIN must be 4 or 6 digits");
  // Without a PIN the reported length is 4. The refused set-ups must also have left no master key
  // in the keyring.
  EXPECT_EQ(v.status(), status(false, false, 4));
  EXPECT_EQ(v.store->read(vault::kMasterKeyEntry).value(), std::nullopt);
}

TEST(VaultKeyring, SetUpStoresTheHashAndTheKeyAndUnlocks) {
  KEYRING_TEST_BODY();
  Vault v;
  EXPECT_EQ(v.status(), status(false, false, 4));
  // The PIN is well formed, so the test of its form passes and the missing set-up is what gets
  // reported.
  EXPECT_EQ(v.keychain("vault_unlock", {{"pin", "1234"}}), "keychain: vault not set up");
  EXPECT_EQ(v.keychain("vault_change_pin", {{"currentPin", "1234"}, {"newPin", "4321"}}),
            "keychain: vault not set up");

  EXPECT_EQ(v.setup("135790"), status(true, true, 6));
  Row meta = v.row("SELECT pin_hash, pin_length, created_at, updated_at FROM keychain_meta WHERE id = 1");
  std::string hash = meta.text("pin_hash");
  // The settings prefix takes 31 characters. A 16-byte salt is 22 characters of unpadded Base64
  // and a 32-byte hash is 43, so with the separator the total is 31 + 22 + 1 + 43 = 97.
  EXPECT_EQ(hash.size(), 97u);
  EXPECT_TRUE(hash.starts_with("$argon2id$v=19$m=19456,t=2,p=1$")) << hash;
  EXPECT_EQ(meta.i64("pin_length"), 6);
  EXPECT_EQ(meta.text("created_at"), meta.text("updated_at"));
  auto key = v.store->read(vault::kMasterKeyEntry).value();
  ASSERT_TRUE(key.has_value());
  // A key of 32 bytes becomes 44 characters of Base64, the last of them one padding sign.
  EXPECT_EQ(key->size(), 44u);
  EXPECT_EQ(key->back(), '=');
  // Checks the stored hash directly, without the commands, so a PIN that differs in its last digit
  // is shown to fail on the hash itself.
  EXPECT_TRUE(vault::verify_pin_hash("135790", hash));
  EXPECT_FALSE(vault::verify_pin_hash("135791", hash));

  // Entries work at once, without an unlock.
  EXPECT_EQ(v.h.ok("vault_list_entries"), Json::array());
  // A second set-up changes nothing; a malformed one answers the form error first.
  EXPECT_EQ(v.keychain("vault_setup_pin", {{"pin", "2468"}}), "keychain: PIN is already set - use change_pin");
  EXPECT_EQ(v.keychain("vault_setup_pin", {{"pin", "24680"}}), "keychain: PIN must be 4 or 6 digits");
  // The refused set-up must not have written a new key, since entries sealed under the old one
  // could then no longer be opened.
  EXPECT_EQ(v.store->read(vault::kMasterKeyEntry).value(), key);
}

TEST(VaultKeyring, LockAndUnlock) {
  KEYRING_TEST_BODY();
  Vault v;
  v.setup("2580");
  // Made while the vault is still unlocked, so the refusals below concern an entry that really
  // exists and can come only from the lock.
  Json entry = v.create({{"platform", "GitHub"}, {"password", "hunter2"}, {"notes", "recovery codes"}});
  const std::string id = entry["id"];

  // A default Json is null, which is what commands without a result answer.
  EXPECT_EQ(v.h.ok("vault_lock"), Json());
  EXPECT_EQ(v.h.ok("vault_lock", {{"ignored", 1}}), Json());  // twice, with arguments: still null
  EXPECT_EQ(v.status(), status(true, false, 4));
  // Every command that works on entries is refused while locked, including list and delete, which
  // return no secret.
  for (auto& [cmd, args] : std::vector<std::pair<std::string, Json>>{
           {"vault_list_entries", Json::object()},
           {"vault_create_entry", {{"input", {{"platform", "x"}}}}},
           {"vault_reveal_entry", {{"id", id}}},
           {"vault_update_entry", {{"id", id}, {"patch", {{"label", "work"}}}}},
           {"vault_delete_entry", {{"id", id}}}}) {
    SCOPED_TRACE(cmd);
    EXPECT_EQ(v.keychain(cmd, args), "keychain: vault is locked");
  }
  // Decoding comes before the lock test.
  EXPECT_EQ(v.h.err("vault_create_entry", {{"input", Json::object()}}),
            "invalid args `input` for command `vault_create_entry`: missing field `platform`");
  // One row and an empty label show that the refused create, delete and update did not touch the
  // table.
  EXPECT_EQ(v.row("SELECT COUNT(*) AS n FROM keychain_entries").i64("n"), 1);
  EXPECT_TRUE(v.row("SELECT label FROM keychain_entries WHERE id = ?1", id).is_null("label"));

  EXPECT_EQ(v.keychain("vault_unlock", {{"pin", "0000"}}), "keychain: Incorrect PIN");
  EXPECT_EQ(v.h.ok("vault_unlock", {{"pin", "2580"}}), status(true, true, 4));
  // A wrong PIN leaves an unlocked vault unlocked.
  EXPECT_EQ(v.keychain("vault_unlock", {{"pin", "2581"}}), "keychain: Incorrect PIN");
  EXPECT_EQ(v.status(), status(true, true, 4));
  // The secrets open again after a lock and an unlock, so the key was loaded back from the
  // keyring.
  EXPECT_EQ(v.h.ok("vault_reveal_entry", {{"id", id}}), Json::parse(R"({"password":"hunter2","notes":"recovery codes"})"));
  EXPECT_EQ(v.h.ok("vault_lock"), Json());
}

// The master key is not derived from the PIN. Changing the PIN replaces only the hash and the
// length, so the entries need no new sealing.
TEST(VaultKeyring, ChangePinKeepsTheKeyAndTheEntries) {
  KEYRING_TEST_BODY();
  Vault v;
  v.setup("123456");
  const std::string id = v.create({{"platform", "Mail"}, {"password", "p4ss"}})["id"];
  auto key = v.store->read(vault::kMasterKeyEntry).value();
  std::string created = v.row("SELECT created_at FROM keychain_meta").text("created_at");

  EXPECT_EQ(v.keychain("vault_change_pin", {{"currentPin", "654321"}, {"newPin", "9999"}}),
            "keychain: Incorrect current PIN");
  // The clock has to move before the change, or the new updated_at would equal created_at and the
  // comparison below would fail.
  v.h.clock().advance(1h);
  // The new PIN may have another length than the old one; the reported length goes from 6 to 4.
  EXPECT_EQ(v.h.ok("vault_change_pin", {{"currentPin", "123456"}, {"newPin", "9999"}}), status(true, true, 4));
  Row meta = v.row("SELECT created_at, updated_at FROM keychain_meta");
  EXPECT_EQ(meta.text("created_at"), created);
  EXPECT_NE(meta.text("updated_at"), created);
  EXPECT_EQ(v.store->read(vault::kMasterKeyEntry).value(), key);

  v.h.ok("vault_lock");
  // On a locked vault the change works and leaves it locked.
  EXPECT_EQ(v.h.ok("vault_change_pin", {{"currentPin", "9999"}, {"newPin", "1111"}}), status(true, false, 4));
  EXPECT_EQ(v.keychain("vault_unlock", {{"pin", "9999"}}), "keychain: Incorrect PIN");
  EXPECT_EQ(v.h.ok("vault_unlock", {{"pin", "1111"}}), status(true, true, 4));
  // The password was sealed before two PIN changes and a lock, and it still opens under the
  // unchanged key.
  EXPECT_EQ(v.h.ok("vault_reveal_entry", {{"id", id}})["password"], "p4ss");
}

TEST(VaultKeyring, MasterKeyFaults) {
  KEYRING_TEST_BODY();
  Vault v;
  // The PIN stays right throughout this test, so each failure to unlock comes from the stored
  // master key.
  v.setup("1357");
  v.create({{"platform", "Bank"}, {"password", "old"}});
  v.h.ok("vault_lock");

  auto unlock_message = [&] { return v.keychain("vault_unlock", {{"pin", "1357"}}); };
  // One byte less and one byte more than the 32 the key must have; the values of the bytes don't
  // matter.
  std::vector<std::uint8_t> k31(31, 7), k33(33, 7);
  // The first two decode well and fail on their length; the others fail in the Base64 itself. 43
  // characters lack the padding sign. In "B=" the last symbol sets bits that must be zero, and 66
  // is the code of B. 32 is the code of the space at offset 20. Five characters are no possible
  // length.
  struct Case {
    std::string stored;
    std::string message;
  } cases[] = {
      {base64_encode(k31), "keychain: master key has wrong length"},
      {base64_encode(k33), "keychain: master key has wrong length"},
      {std::string(43, 'A'), "keychain: decode master key: Invalid padding"},
      {std::string(42, 'A') + "B=", "keychain: decode master key: Invalid last symbol 66, offset 42."},
      {std::string(20, 'A') + " " + std::string(22, 'A') + "=", "keychain: decode master key: Invalid symbol 32, offset 20."},
      {"AAAAA", "keychain: decode master key: Invalid input length: 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // Written straight to the store, behind the vault's back; the vault sees the value at the next
    // unlock.
    ASSERT_TRUE(v.store->write(vault::kMasterKeyEntry, c.stored).ok());
    EXPECT_EQ(unlock_message(), c.message);
    // A right PIN with an unusable key must leave the vault locked.
    EXPECT_EQ(v.status(), status(true, false, 4));
  }
  ASSERT_TRUE(v.store->erase(vault::kMasterKeyEntry).ok());
  // A key that is absent gets its own message, apart from those for a key that is present but
  // can't be decoded.
  EXPECT_EQ(unlock_message(), "keychain: master key missing from OS keychain - vault may need reset");

  // The remedy: reset, then a fresh set-up with no entries.
  EXPECT_EQ(v.h.ok("vault_reset"), Json());
  EXPECT_EQ(v.status(), status(false, false, 4));
  EXPECT_EQ(v.row("SELECT COUNT(*) AS n FROM keychain_entries").i64("n"), 0);
  EXPECT_EQ(v.h.ok("vault_reset"), Json());  // nothing left to reset: still fine
  // This set-up would answer that a PIN is already set if the reset had left the old hash behind.
  EXPECT_EQ(v.setup("2468"), status(true, true, 4));
  EXPECT_EQ(v.h.ok("vault_list_entries"), Json::array());
}

TEST(VaultKeyring, ResetWithAStoreThatRefusesStillEmptiesTheVault) {
  KEYRING_TEST_BODY();
  Vault v;
  v.setup("1357");
  v.create({{"platform", "Bank"}});
  // Stands in for a keyring that fails every operation with the same keychain error.
  struct Refusing final : platform::CredentialStore {
    Result<std::optional<std::string>> read(const std::string&) override { return AppError::keychain("no"); }
    Status write(const std::string&, const std::string&) override { return AppError::keychain("no"); }
    Status erase(const std::string&) override { return AppError::keychain("no"); }
  };
  // The type is spelled out so that the object is registered as a CredentialStore and takes the
  // place of the real one; deduced from the pointer, it would be a Refusing. v.store still points
  // to the real keyring.
  v.h.app().manage<platform::CredentialStore>(std::make_shared<Refusing>());
  // A failed erase in the store does not fail the reset: the PIN and the entries in the database
  // are removed all the same.
  EXPECT_EQ(v.h.ok("vault_reset"), Json());
  EXPECT_EQ(v.status(), status(false, false, 4));
  EXPECT_EQ(v.row("SELECT COUNT(*) AS n FROM keychain_entries").i64("n"), 0);
  // A store that refuses the write leaves nothing set up.
  EXPECT_EQ(v.keychain("vault_setup_pin", {{"pin", "1357"}}), "keychain: store master key: no");
  // If the key can't be stored, no PIN may be recorded either, or the vault would look set up with
  // no key to open it.
  EXPECT_EQ(v.status(), status(false, false, 4));
}

TEST(VaultKeyring, TamperedMembersDoNotOpen) {
  KEYRING_TEST_BODY();
  Vault v;
  v.setup("1234");
  const std::string id = v.create({{"platform", "x"}, {"password", "abc"}, {"notes", "n"}})["id"];
  // The sealed bytes are read from the table so that they can be altered one part at a time and
  // put back.
  Row r = v.row("SELECT password_enc, password_nonce FROM keychain_entries WHERE id = ?1", id);
  auto enc = r.blob("password_enc");
  auto nonce = r.blob("password_nonce");
  EXPECT_EQ(enc.size(), 19u);  // three bytes and the tag
  // Twelve bytes is the usual nonce length of AES-GCM.
  EXPECT_EQ(nonce.size(), 12u);

  const std::string tampered = "keychain: aes decrypt (wrong key or tampered): cipher failure";
  // Replaces the password's bytes and nonce directly in the table. Without a nonce the column
  // becomes NULL.
  auto store_password = [&](std::vector<std::uint8_t> e, std::optional<std::vector<std::uint8_t>> n) {
    Stmt s("UPDATE keychain_entries SET password_enc = ?1, password_nonce = ?2 WHERE id = ?3");
    s.blob(std::move(e));
    if (n) s.blob(*n);
    else s.null();
    v.exec(s.text(id));
  };
  // Takes its argument by value, so enc and nonce keep their original bytes and every case starts
  // from good data.
  auto flip = [](std::vector<std::uint8_t> b, std::size_t at) {
    b[at] ^= 0x01;
    return b;
  };
  // One changed bit is enough, wherever it is: first in the encrypted text, then in the tag at the
  // end, then in the nonce. All give the same message, which does not tell which part was wrong.
  store_password(flip(enc, 0), nonce);
  EXPECT_EQ(v.keychain("vault_reveal_entry", {{"id", id}}), tampered);
  store_password(flip(enc, enc.size() - 1), nonce);
  EXPECT_EQ(v.keychain("vault_reveal_entry", {{"id", id}}), tampered);
  store_password(enc, flip(nonce, 5));
  EXPECT_EQ(v.keychain("vault_reveal_entry", {{"id", id}}), tampered);
  // Fifteen bytes are too few to hold even the 16-byte tag, and this too must come back as an
  // error.
  store_password(std::vector<std::uint8_t>(enc.begin(), enc.begin() + 15), nonce);
  EXPECT_EQ(v.keychain("vault_reveal_entry", {{"id", id}}), tampered);
  // The nonce's length is tested before anything is decrypted, so this case has a message of its
  // own.
  store_password(enc, std::vector<std::uint8_t>(11, 0));
  EXPECT_EQ(v.keychain("vault_reveal_entry", {{"id", id}}), "keychain: bad nonce length");
  // A value without its nonce counts as no password.
  store_password(enc, std::nullopt);
  EXPECT_EQ(v.h.ok("vault_reveal_entry", {{"id", id}}), Json::parse(R"({"password":null,"notes":"n"})"));

  // Another master key opens nothing sealed under the old one.
  store_password(enc, nonce);
  // The right length but other bytes, so the key loads without complaint and the difference shows
  // only when an entry is opened.
  std::vector<std::uint8_t> other(32, 9);
  ASSERT_TRUE(v.store->write(vault::kMasterKeyEntry, base64_encode(other)).ok());
  // The vault is already unlocked, and unlocking again loads the key from the keyring anew. The
  // PIN still matches because its hash lives in the database, apart from the key.
  v.h.ok("vault_unlock", {{"pin", "1234"}});
  EXPECT_EQ(v.keychain("vault_reveal_entry", {{"id", id}}), tampered);

  // An unknown id is a not_found error and not a keychain one, so it is read with h.err.
  EXPECT_EQ(v.h.err("vault_reveal_entry", {{"id", "no-such-id"}}), Json::parse(R"({"kind":"not_found","message":"not found"})"));
}

TEST(VaultKeyring, ListOrderAndCreateForms) {
  KEYRING_TEST_BODY();
  Vault v;
  v.setup("1234");
  std::vector<std::string> ids;
  for (const char* platform : {"github", "Bank", "GitHub", "apple", ""}) {
    // Each entry needs its own time, or the order of github and GitHub, equal but for case, would
    // not be settled by age.
    v.h.clock().advance(1s);
    ids.push_back(v.create({{"platform", platform}})["id"]);
  }
  Json list = v.h.ok("vault_list_entries");
  std::vector<std::string> order;
  for (const auto& e : list) order.push_back(e["platform"]);
  // Case of ASCII letters ignored, newest first among equals.
  EXPECT_EQ(order, (std::vector<std::string>{"", "apple", "Bank", "GitHub", "github"}));

  // An empty label is stored as an empty text, not as null, and a member the command doesn't know
  // is ignored.
  Json bare = v.create({{"platform", "Only"}, {"label", ""}, {"extra", 1}});
  EXPECT_EQ(bare["label"], "");
  EXPECT_TRUE(bare["url"].is_null());
  EXPECT_EQ(bare["has_password"], false);
  EXPECT_EQ(bare["has_notes"], false);
  EXPECT_EQ(bare["created_at"], bare["updated_at"]);
  Row r = v.row("SELECT * FROM keychain_entries WHERE id = ?1", bare["id"]);
  // The nonce must be absent together with its value; neither half is stored alone.
  for (const char* c : {"password_enc", "password_nonce", "notes_enc", "notes_nonce"}) EXPECT_TRUE(r.is_null(c)) << c;

  // Empty secrets are no secrets; the array form is the object form.
  Json arr = v.h.ok("vault_create_entry", {{"input", Json::array({"Arr", nullptr, "https://a", "u", "e", "", "note"})}});
  // The array gives the members by position: platform, label, url, username, email, password,
  // notes. The sixth is an empty password, so only the notes are stored.
  EXPECT_EQ(arr["has_password"], false);
  EXPECT_EQ(arr["has_notes"], true);
  EXPECT_EQ(arr["url"], "https://a");
  Json found;
  for (const auto& e : v.h.ok("vault_list_entries"))
    if (e["id"] == arr["id"]) found = e;
  // The list shows an entry in just the form that creating it returned.
  EXPECT_EQ(found, arr);
  // The array form has to be complete, while the object form may leave members out.
  EXPECT_TRUE(v.h.err("vault_create_entry", {{"input", Json::array({"a", nullptr})}}).is_string());

  // The same password sealed twice gives different bytes.
  Json a = v.create({{"platform", "p"}, {"password", "same"}});
  Json b = v.create({{"platform", "p"}, {"password", "same"}});
  EXPECT_NE(a["id"], b["id"]);
  Row ra = v.row("SELECT password_enc, password_nonce FROM keychain_entries WHERE id = ?1", a["id"]);
  Row rb = v.row("SELECT password_enc, password_nonce FROM keychain_entries WHERE id = ?1", b["id"]);
  // A new nonce is drawn for each sealing; equal passwords can't be told from the stored bytes.
  EXPECT_NE(ra.blob("password_nonce"), rb.blob("password_nonce"));
  EXPECT_NE(ra.blob("password_enc"), rb.blob("password_enc"));
  // Multi-byte text: its UTF-8 length plus the tag.
  Json m = v.create({{"platform", "p"}, {"password", "\xc3\xa9"}});
  // The character takes two bytes in UTF-8, and with the 16-byte tag that makes 18.
  EXPECT_EQ(v.row("SELECT password_enc FROM keychain_entries WHERE id = ?1", m["id"]).blob("password_enc").size(), 18u);
}

TEST(VaultKeyring, PatchMembers) {
  KEYRING_TEST_BODY();
  Vault v;
  v.setup("1234");
  const std::string id =
      v.create({{"platform", "Site"}, {"label", "l"}, {"url", "u"}, {"password", "pw"}, {"notes", "nt"}})["id"];
  // Reads the row anew at each call, so a check sees what the last update left.
  auto row = [&] { return v.row("SELECT * FROM keychain_entries WHERE id = ?1", id); };
  auto update = [&](Json patch) { return v.h.ok("vault_update_entry", {{"id", id}, {"patch", std::move(patch)}}); };
  // The state before the first patch, against which the empty patch is compared.
  const Row before = row();

  // The cases run in order on one entry, and each starts from what the one before left. The notes
  // are still there when the password is cleared, and go in the last case.
  struct Case {
    const char* name;
    Json patch;
    std::function<void(const Row&)> check;
  } cases[] = {
      {"empty patch moves only updated_at", Json::object(),
       [&](const Row& r) {
         EXPECT_NE(r.text("updated_at"), before.text("updated_at"));
         EXPECT_EQ(r.text("created_at"), before.text("created_at"));
         EXPECT_EQ(r.blob("password_enc"), before.blob("password_enc"));
       }},
      {"null platform keeps, null label clears", {{"platform", nullptr}, {"label", nullptr}},
       [](const Row& r) {
         EXPECT_EQ(r.text("platform"), "Site");
         EXPECT_TRUE(r.is_null("label"));
       }},
      {"texts stored as sent", {{"url", ""}, {"username", " me "}, {"email", "a@b"}, {"other", 5}},
       [](const Row& r) {
         EXPECT_EQ(r.text("url"), "");
         EXPECT_EQ(r.text("username"), " me ");
         EXPECT_EQ(r.text("email"), "a@b");
       }},
      {"empty password clears like null", {{"password", ""}},
       [](const Row& r) {
         EXPECT_TRUE(r.is_null("password_enc"));
         EXPECT_TRUE(r.is_null("password_nonce"));
         EXPECT_FALSE(r.is_null("notes_enc"));
       }},
      {"null notes clear", {{"notes", nullptr}}, [](const Row& r) { EXPECT_TRUE(r.is_null("notes_nonce")); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every update must find a later time, or the empty patch would show no change in updated_at.
    v.h.clock().advance(1s);
    EXPECT_EQ(update(c.patch), Json());
    c.check(row());
  }
  // By now both secrets have been cleared, one by an empty text and one by null, and revealing the
  // entry still succeeds.
  EXPECT_EQ(v.h.ok("vault_reveal_entry", {{"id", id}}), Json::parse(R"({"password":null,"notes":null})"));

  // The same password twice: fresh nonces, both open.
  update({{"password", "again"}});
  auto first = row().blob("password_nonce");
  update({{"password", "again"}});
  EXPECT_NE(row().blob("password_nonce"), first);
  EXPECT_EQ(v.h.ok("vault_reveal_entry", {{"id", id}})["password"], "again");

  // Refused patches change nothing.
  for (Json bad : {Json{{"label", 5}}, Json::array({nullptr, nullptr}), Json("x")}) {
    // A label of the wrong type, an array that is too short and a bare string are all turned down
    // while decoding, so the errors are plain strings.
    Json e = v.h.err("vault_update_entry", {{"id", id}, {"patch", bad}});
    EXPECT_TRUE(e.is_string()) << e.dump();
  }
  // Updating or deleting an id that doesn't exist succeeds quietly; only revealing one reports
  // not_found.
  EXPECT_EQ(v.h.ok("vault_update_entry", {{"id", "missing"}, {"patch", {{"label", "x"}}}}), Json());
  EXPECT_EQ(v.h.ok("vault_delete_entry", {{"id", "missing"}}), Json());
  EXPECT_EQ(v.h.ok("vault_delete_entry", {{"id", id}}), Json());
  EXPECT_EQ(v.h.err("vault_reveal_entry", {{"id", id}})["kind"], "not_found");
}

TEST(VaultKeyring, StoredHashesWithOtherSettingsAndTheCaps) {
  KEYRING_TEST_BODY();
  Vault v;
  v.setup("1234");
  v.h.ok("vault_lock");
  // Ten wrong PINs in a row below: their growing waits (FailedPinChecksWaitLongerAndLonger) pass
  // on the test's clock instead of two minutes of real sleep.
  vault::vault_state(v.h.app())->sleep = [&](std::chrono::milliseconds d) { v.h.clock().advance(d); };
  // The PHC string libargon2 makes for the PIN 4321 under the given settings.
  auto encoded = [](argon2_type type, std::uint32_t t, std::uint32_t m, std::uint32_t p) {
    // The size passed to the library leaves out the closing zero byte, so the salt is 12 bytes
    // long.
    const char salt[] = "saltsaltsalt";
    std::string out(256, '\0');
    EXPECT_EQ(argon2_hash(t, m, p, "4321", 4, salt, sizeof salt - 1, nullptr, 32, out.data(), out.size(), type,
                          ARGON2_VERSION_13),
              ARGON2_OK);
    // The buffer is larger than the text the library writes. Building the string from c_str()
    // stops at the first zero byte and drops the rest, which would otherwise end up in the stored
    // hash.
    return std::string(out.c_str());
  };
  // Only the hash changes. The PIN length in the row stays at 4, which also fits the PIN 4321.
  auto store_hash = [&](const std::string& phc) { v.exec(Stmt("UPDATE keychain_meta SET pin_hash = ?1").text(phc)); };

  // The helper takes passes, memory and lanes in the library's order, while the text puts memory
  // first: 3, 8192, 1 becomes m=8192,t=3,p=1.
  std::string argon2i = encoded(Argon2_i, 3, 8192, 1);
  ASSERT_TRUE(argon2i.starts_with("$argon2i$v=19$m=8192,t=3,p=1$")) << argon2i;
  std::string no_version = argon2i;
  no_version.erase(no_version.find("v=19$"), 5);  // an absent version means 19
  // Settings at the caps still verify.
  for (const std::string& phc : {argon2i, no_version, encoded(Argon2_id, 1, 16384, 2), encoded(Argon2_id, 10, 64, 8)}) {
    SCOPED_TRACE(phc);
    store_hash(phc);
    // The wrong PIN goes first, to show that the foreign settings are really used to compare and
    // don't just let any PIN in.
    EXPECT_EQ(v.keychain("vault_unlock", {{"pin", "1234"}}), "keychain: Incorrect PIN");
    EXPECT_EQ(v.h.ok("vault_unlock", {{"pin", "4321"}})["unlocked"], true);
    // Locked again, so that the next unlock has to prove itself against the next hash.
    v.h.ok("vault_lock");
  }

  // Right hashes beyond the caps, and malformed strings, count as a wrong PIN.
  std::string tail = argon2i.substr(argon2i.find('$', argon2i.find("p=1")));  // "$salt$hash"
  // The first three go over a cap: 11 passes where 10 are allowed, 9 lanes where 8 are, and too
  // much memory. The 72 is the least memory the library takes for 9 lanes, 8 for each. Then come
  // an empty string, a missing first sign, an extra field, another algorithm, version 18, a
  // repeated setting and a string without its hash.
  for (const std::string& phc :
       {encoded(Argon2_id, 11, 64, 1), encoded(Argon2_id, 1, 72, 9), encoded(Argon2_id, 1, 65544, 1), std::string(),
        argon2i.substr(1), argon2i + "$extra", "$scrypt$v=19$m=8192,t=3,p=1" + tail,
        "$argon2i$v=18$m=8192,t=3,p=1" + tail, "$argon2i$v=19$m=8192,t=3,p=1,m=8192" + tail,
        "$argon2i$v=19$m=8192,t=3,p=1" + tail.substr(0, tail.rfind('$'))}) {
    SCOPED_TRACE(phc);
    store_hash(phc);
    // The PIN is the right one for the first three hashes, so the refusal comes from their
    // settings and not from a mismatch.
    EXPECT_EQ(v.keychain("vault_unlock", {{"pin", "4321"}}), "keychain: Incorrect PIN");
  }
  // With a usable hash back in place the PIN works, so the refused ones did no lasting harm.
  store_hash(argon2i);
  EXPECT_EQ(v.h.ok("vault_unlock", {{"pin", "4321"}})["unlocked"], true);
}

TEST(VaultKeyring, FailedPinChecksWaitLongerAndLonger) {
  KEYRING_TEST_BODY();
  Vault v;
  v.setup("1234");
  v.h.ok("vault_lock");
  // The state the commands themselves use, shared through a pointer, so replacing its sleep
  // function changes what they do.
  auto state = vault::vault_state(v.h.app());
  std::vector<std::chrono::milliseconds> waits;
  // Records the wait and moves the test's clock by the same amount. Without that step the time
  // owed would never seem to pass.
  state->sleep = [&](std::chrono::milliseconds d) {
    waits.push_back(d);
    v.h.clock().advance(d);
  };
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v.keychain("vault_unlock", {{"pin", "0000"}}), "keychain: Incorrect PIN");
  // Three free tries, then 1 s, 2 s and 4 s before the fourth, fifth and sixth check.
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{1s, 2s, 4s}));
  // Time that already passed counts (8 s owed, 3 s gone); a right PIN starts over.
  v.h.clock().advance(3s);
  EXPECT_EQ(v.h.ok("vault_unlock", {{"pin", "1234"}})["unlocked"], true);
  // Six failures owe 8 s and 3 s are gone, so 5 s are left. The right PIN has to wait as well,
  // because the wait comes before the check.
  EXPECT_EQ(waits.back(), 5s);
  EXPECT_EQ(state->throttle.failures(), 0);
  // The change of PIN shares the count.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(v.keychain("vault_change_pin", {{"currentPin", "0000"}, {"newPin", "1111"}}),
              "keychain: Incorrect current PIN");
  // The count started at zero again, so the first three of these were free and the fourth waited 1
  // s.
  EXPECT_EQ(state->throttle.failures(), 4);
  EXPECT_EQ(v.keychain("vault_unlock", {{"pin", "0000"}}), "keychain: Incorrect PIN");
  // The fifth failure in a row comes through another command and still gets the second step, 2 s,
  // so both commands use one count.
  EXPECT_EQ(waits.back(), 2s);
  // The doubling stops at a ceiling of 30 s, however many failures there were.
  EXPECT_EQ(vault::PinThrottle::delay_after(100), 30s);
}

TEST(VaultKeyring, WrongPinsStillCountAfterARestart) {
  KEYRING_TEST_BODY();
  Vault v;
  v.setup("1234");
  v.h.ok("vault_lock");
  // Lives outside the restarts, so it collects the waits of every state made below.
  std::vector<std::chrono::milliseconds> waits;
  // What a restart leaves behind: nothing in memory, a new pool on the same database file.
  auto restart = [&] {
    auto db = open_database(v.h.dir(), v.h.clock());
    ASSERT_TRUE(db.ok()) << db.error().to_string();
    v.h.app().db = std::move(db).value();
    // A new state starts locked and with its own sleep function, so the recording one has to be
    // set again each time.
    auto state = std::make_shared<vault::VaultState>();
    state->sleep = [&](std::chrono::milliseconds d) {
      waits.push_back(d);
      v.h.clock().advance(d);
    };
    v.h.app().manage(state);
  };
  // Reads the record from the database and not from memory: the number of failures, and whether a
  // time is stored with it.
  auto stored = [&] {
    Row r = v.row("SELECT failed_attempts, last_failed_at IS NOT NULL AS dated FROM keychain_meta");
    return std::make_pair(r.i64("failed_attempts"), r.i64("dated") != 0);
  };

  // Called before the first try only to put the recording sleep function in place; no failures are
  // stored yet.
  restart();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v.keychain("vault_unlock", {{"pin", "0000"}}), "keychain: Incorrect PIN");
  // Three tries are free and the fourth waits 1 s, as without a restart.
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{1s}));
  EXPECT_EQ(stored(), std::make_pair(std::int64_t(4), true));

  // Four failures and a restart: the fifth still waits its 2 s.
  restart();
  EXPECT_EQ(v.keychain("vault_unlock", {{"pin", "0000"}}), "keychain: Incorrect PIN");
  EXPECT_EQ(waits.back(), 2s);
  // Time that passed while the app was down counts (4 s owed, 1 s gone); so does the PIN change.
  restart();
  v.h.clock().advance(1s);
  EXPECT_EQ(v.keychain("vault_change_pin", {{"currentPin", "0000"}, {"newPin", "1111"}}),
            "keychain: Incorrect current PIN");
  // Five failures owe 4 s, of which 1 s passed between the restart and this try.
  EXPECT_EQ(waits.back(), 3s);
  EXPECT_EQ(stored(), std::make_pair(std::int64_t(6), true));

  // A right PIN clears the record, and after the next restart the first tries are free again.
  restart();
  EXPECT_EQ(v.h.ok("vault_unlock", {{"pin", "1234"}})["unlocked"], true);
  // Six failures owe 8 s and no time has passed since the last one, so the right PIN waits for all
  // of it.
  EXPECT_EQ(waits.back(), 8s);
  // Success sets the count to zero and removes the time, so nothing is left for a later start to
  // read.
  EXPECT_EQ(stored(), std::make_pair(std::int64_t(0), false));
  v.h.ok("vault_lock");
  restart();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(v.keychain("vault_unlock", {{"pin", "0000"}}), "keychain: Incorrect PIN");
  // The whole test waited four times: 1, 2, 3 and 8 s. The last three tries added none.
  EXPECT_EQ(waits.size(), 4u);
}

TEST(VaultKeyring, IdleVaultLocksItselfWhenAsked) {
  KEYRING_TEST_BODY();
  Vault v;
  v.setup("1234");
  v.h.clock().advance(2h);
  EXPECT_EQ(v.h.ok("vault_list_entries"), Json::array());  // off by default
  // The setting is stored as text and counts in minutes. The list call just above was the last
  // use, so the idle time starts from there.
  ASSERT_TRUE(settings_set(v.h.app().db, vault::kAutoLockSetting, "5").ok());
  v.h.clock().advance(4min);
  EXPECT_EQ(v.h.ok("vault_list_entries"), Json::array());  // each use starts the idle time anew
  v.h.clock().advance(4min);
  // Eight minutes have passed since the setting was made but only four since the last list call,
  // so the vault is still open.
  EXPECT_EQ(v.status()["unlocked"], true);
  v.h.clock().advance(2min);
  // Six minutes after the last list call the limit of five is over. Had the status query two
  // minutes ago counted as a use, the vault would still be open, so asking for the status does not
  // keep it awake.
  EXPECT_EQ(v.status()["unlocked"], false);
  EXPECT_EQ(v.keychain("vault_list_entries"), "keychain: vault is locked");
}

TEST(VaultKeyring, SecretsStayOutOfLogsAndErrorTexts) {
  KEYRING_TEST_BODY();
  Vault v;
  // In place before the PIN is set, so the set-up is covered too, down to trace level.
  log::Capture capture("trace");
  v.setup("918273");
  const std::string id = v.create({{"platform", "p"}, {"password", "S3cr3t-pw"}, {"notes", "n0tes"}})["id"];
  v.h.ok("vault_update_entry", {{"id", id}, {"patch", {{"password", "S3cr3t-pw2"}}}});
  v.h.ok("vault_reveal_entry", {{"id", id}});
  // The answer doesn't matter here; the call is made so that a wrong PIN also passes through the
  // code and can be searched for below.
  v.keychain("vault_unlock", {{"pin", "918274"}});
  // An argument of the wrong type is named by its type only.
  Json e = v.h.err("vault_unlock", {{"pin", 918273}});
  EXPECT_EQ(e, "invalid args `pin` for command `vault_unlock`: invalid type: integer, expected a string");
  // A number in place of the password must not be quoted in the error, since it may well be the
  // secret itself.
  e = v.h.err("vault_update_entry", {{"id", id}, {"patch", {{"password", 12345678}}}});
  EXPECT_EQ(e.get<std::string>().find("12345678"), std::string::npos) << e;
  e = v.h.err("set_openai_api_key", {{"key", 42424242}});
  EXPECT_EQ(e.get<std::string>().find("42424242"), std::string::npos) << e;
  // The stem S3cr3t covers both the first password and the one set by the update.
  for (const char* secret : {"918273", "918274", "S3cr3t", "n0tes"})
    EXPECT_EQ(capture.text().find(secret), std::string::npos) << secret;
}

TEST(VaultKeyring, RevealedSecretsAreKnownToTheClipboardWatcher) {
  KEYRING_TEST_BODY();
  Vault v;
  v.setup("1234");
  const std::string id = v.create({{"platform", "p"}, {"password", "copy-me"}, {"notes", "and me"}})["id"];
  // Creating the entry is not enough; a text is remembered only once it has been revealed.
  EXPECT_FALSE(vault::is_recently_revealed_secret(v.h.app(), "copy-me"));
  v.h.ok("vault_reveal_entry", {{"id", id}});
  EXPECT_TRUE(vault::is_recently_revealed_secret(v.h.app(), "copy-me"));
  EXPECT_TRUE(vault::is_recently_revealed_secret(v.h.app(), " copy-me\n"));
  EXPECT_TRUE(vault::is_recently_revealed_secret(v.h.app(), "and me"));
  // The whole text has to match, apart from white space around it. A longer text that contains the
  // secret doesn't count, and neither does an empty one.
  EXPECT_FALSE(vault::is_recently_revealed_secret(v.h.app(), "copy-me too"));
  EXPECT_FALSE(vault::is_recently_revealed_secret(v.h.app(), ""));
  // One second past the window, on the test's clock, the text is forgotten.
  v.h.clock().advance(vault::RecentSecrets::kWindow + 1s);
  EXPECT_FALSE(vault::is_recently_revealed_secret(v.h.app(), "copy-me"));
}

// Outside the keyring: the dispatcher keeps a throwing secret-bearing handler's text out of the log.
TEST(SecretBearingCommands, AThrowingHandlerLogsNoText) {
  CommandTable table;
  // Both handlers throw in the same way; the only difference is that this one is registered as
  // bearing secrets.
  table.add_secret("vault_probe", RunMode::Inline, [](CallContext&, const Json&) -> Result<Json> {
    throw std::runtime_error("pin 4455 leaked");
  });
  table.add("plain_probe", RunMode::Inline, [](CallContext&, const Json&) -> Result<Json> {
    throw std::runtime_error("visible 6677");
  });
  // The harness gets this small table in place of its usual one, so the two probes can be called
  // by name.
  testing::CommandHarness h(&table);
  log::Capture capture("trace");
  // The caller sees an ordinary internal error in both cases; only the logging differs.
  EXPECT_EQ(h.err("vault_probe")["kind"], "internal");
  EXPECT_EQ(h.err("plain_probe")["kind"], "internal");
  EXPECT_EQ(capture.text().find("4455"), std::string::npos);
  // The plain handler's text does reach the log, which shows that the capture works and that the
  // silence about the first is no accident.
  EXPECT_NE(capture.text().find("6677"), std::string::npos);
  // The marking also covers settings and API keys, not only the vault. Reading the settings or
  // asking whether a key exists is not marked.
  for (const char* name : {"vault_unlock", "set_gemini_api_key", "set_openai_api_key", "update_settings"})
    EXPECT_TRUE(is_secret_bearing(name)) << name;
  for (const char* name : {"get_settings", "has_gemini_api_key", "list_tasks"}) EXPECT_FALSE(is_secret_bearing(name)) << name;
}

}  // namespace
}  // namespace quillo
