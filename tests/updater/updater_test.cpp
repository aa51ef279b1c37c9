// Signed updates through the dispatcher, against an HTTPS server on 127.0.0.1 whose certificate
// comes from a test authority trusted through the updater's setting. Releases are signed here in
// minisign's format with libsodium.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "app/process_control.hpp"
#include "command_harness.hpp"
#include "db/settings.hpp"
#include "fakes/http_fake.hpp"
#include "model/base64.hpp"
#include "platform/crypto.hpp"
#include "test_support.hpp"
#include "updater/updater.hpp"

namespace quillo {
namespace {

using testing::read_file;

namespace fs = std::filesystem;
using testing::FakeHttpServer;

// A certificate authority and a server certificate for 127.0.0.1, made once per test program.
struct Pki {
  // Holds the keys and certificates, so it has to live as long as any server or setting that uses
  // their paths.
  testing::TempDir dir;
  testing::TlsFiles server;
  std::string ca;
  // Set only when every openssl step succeeded. The paths below are filled in either way, so tests
  // that use the server assert this first.
  bool ok = false;

  Pki() {
    const std::string d = dir.path().string();
    // The directory arrives as `$0`, the first argument after the script, which avoids pasting the
    // path into the shell text. `set -e` stops at the first failing command, so the exit status
    // speaks for the whole script. The server is addressed by number, so its certificate needs the
    // address as an IP entry in subjectAltName; a name in the subject alone is not enough for the
    // host check.
    const std::string script =
        "set -e; cd \"$0\"; "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem "
        "  -days 2 -subj '/CN=Quillo Test Authority' -addext 'basicConstraints=critical,CA:TRUE' "
        "  -addext 'keyUsage=critical,keyCertSign,cRLSign'; "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr "
        "  -subj '/CN=127.0.0.1'; "
        "printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\nextendedKeyUsage=serverAuth\\n' > ext; "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "  -extfile ext";
    int status = 0;
    std::string out = testing::run_child({"sh", "-c", script, d}, {}, &status);
    // The exit code means something only if the child exited normally, hence the order of the two
    // checks.
    ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) ADD_FAILURE() << "making the test certificates failed: " << out;
    server = {d + "/server.pem", d + "/server.key"};
    ca = d + "/ca.pem";
  }
};

// Built at the first call and never deleted, so the files' paths stay valid to the end of the
// process, also for objects torn down late.
const Pki& pki() {
  static const Pki* p = new Pki();
  return *p;
}

// A minisign key pair and signatures in its two forms.
struct Signer {
  // Written into the public key and the signatures so that a verifier can match one to the other.
  // It is random and not derived from the key, so tests can pair any id with any key.
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> sk{};

  Signer() {
    // `sodium_init` returns 0 the first time, 1 when it was already done and -1 on failure, so
    // later signers in the same program pass too.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk.data(), sk.data());
    randombytes_buf(key_id.data(), key_id.size());
  }

  // The built-in form: base64 of the two-line public-key file.
  std::string public_key() const {
    // The key line holds 42 bytes: two for the algorithm, 8 for the id and 32 for the Ed25519 key.
    // It is encoded once for its line in the file, and then the whole file is encoded again.
    std::vector<std::uint8_t> raw = {'E', 'd'};
    raw.insert(raw.end(), key_id.begin(), key_id.end());
    raw.insert(raw.end(), pk.begin(), pk.end());
    std::string file = "untrusted comment: minisign public key\n" + base64_encode(raw) + "\n";
    return base64_encode(platform::as_bytes(file));
  }

  // The manifest form: base64 of the four-line signature file.
  std::string sign(std::string_view data, bool prehashed = true, const std::array<std::uint8_t, 8>* other_id = nullptr) const {
    // The signature covers either the data itself or, when prehashed, its 64-byte BLAKE2b digest.
    // The second letter of the algorithm mark tells the verifier which, D for the digest and d for
    // the data. `other_id` changes only the id written down and not the key that signs, which
    // gives a signature whose id and key do not belong together.
    std::vector<std::uint8_t> message(data.begin(), data.end());
    if (prehashed) {
      std::vector<std::uint8_t> digest(crypto_generichash_BYTES_MAX);
      crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr, 0);
      message = digest;
    }
    std::array<std::uint8_t, crypto_sign_BYTES> sig{};
    crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), sk.data());
    // Two mark bytes, 8 of id and 64 of signature make the 74 bytes of the signature line.
    std::vector<std::uint8_t> line = {'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
    const auto& id = other_id ? *other_id : key_id;
    line.insert(line.end(), id.begin(), id.end());
    line.insert(line.end(), sig.begin(), sig.end());
    const std::string trusted = "timestamp:1700000000\tfile:quillo";
    // The second signature covers the first one's raw bytes followed by the comment text, without
    // its "trusted comment: " label. This ties the comment to this signature, so neither can be
    // exchanged alone.
    std::vector<std::uint8_t> global_message(sig.begin(), sig.end());
    global_message.insert(global_message.end(), trusted.begin(), trusted.end());
    std::array<std::uint8_t, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(), sk.data());
    std::string file = "untrusted comment: signature from minisign secret key\n" + base64_encode(line) +
                       "\ntrusted comment: " + trusted + "\n" + base64_encode(global) + "\n";
    return base64_encode(platform::as_bytes(file));
  }
};

// Stands in for the running program: updates replace a file in the test's directory and not the
// test binary, and a restart is only counted.
class FakeProcess final : public ProcessControl {
public:
  explicit FakeProcess(fs::path exe) : exe_(std::move(exe)) {}
  fs::path executable() const override { return exe_; }
  Status restart() override {
    ++restarts;
    return {};
  }
  int restarts = 0;

private:
  fs::path exe_;
};


// Sets up an installed program of known content, a server that offers a release, and settings that
// point the updater at both the server and the signer's key. Tests choose the manifest, then check
// and install through the dispatcher.
class Updates : public ::testing::Test {
protected:
  // The server needs its certificate when it is built, so the first fixture to be constructed also
  // makes the certificates.
  Updates() : https(&pki().server) {
    program = h.dir() / "bin" / "quillo";
    fs::create_directories(program.parent_path());
    std::ofstream(program, std::ios::binary) << "old program";
    // Mode 0755. The install test later checks that the replacement can still be executed by its
    // owner and by others.
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    process = std::make_shared<FakeProcess>(program);
    h.app().manage<ProcessControl>(process);
    set(updater::setting::endpoint, https.url("/latest.json"));
    set(updater::setting::pubkey, signer.public_key());
    set(updater::setting::ca_file, pki().ca);
    // Reads `release` when the request arrives, so the served bytes are those the member holds at
    // that time.
    https.on("/download/quillo", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(release, "application/octet-stream");
    });
  }

  // Writes straight to the database, because `update_settings` refuses these keys.
  void set(std::string_view key, const std::string& value) { ASSERT_TRUE(settings_set(h.app().db, key, value).ok()); }

  // Serves a manifest for this platform; `entry` replaces the url and signature members.
  void serve_manifest(const std::string& version, Json entry = Json()) {
    // The default entry is a valid offer: the real address and a signature over the bytes that
    // address serves.
    if (entry.is_null()) entry = {{"url", https.url("/download/quillo")}, {"signature", signer.sign(release)}};
    Json manifest = {{"version", version},
                     {"notes", "Faster and\nfriendlier."},
                     {"pub_date", "2026-01-02T03:04:05Z"},
                     {"platforms", {{updater::platform_key(), entry}}}};
    // The text is moved into the handler, so it outlives this call. Calling this again replaces
    // the answer, which lets one test go through several versions.
    https.on("/latest.json", [text = manifest.dump()](const httplib::Request&, httplib::Response& res) {
      FakeHttpServer::json(res, 200, text);
    });
  }

  // The file is as it was and nothing was left beside it.
  void expect_untouched() {
    EXPECT_EQ(read_file(program), "old program");
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(program.parent_path())) ++files;
    // Exactly one file, the program itself: a partial download left in the same directory would
    // make it two.
    EXPECT_EQ(files, 1);
  }

  int downloads() const {
    int n = 0;
    // Each comparison adds 0 or 1. Requests add up over the whole test, so callers compare the
    // counts before and after a step.
    for (const auto& r : https.requests()) n += r.target.starts_with("/download/");
    return n;
  }

  testing::CommandHarness h;
  FakeHttpServer https;
  Signer signer;
  fs::path program;
  std::shared_ptr<FakeProcess> process;
  // 600 * 1024 + 11 = 614,411 bytes. The distinct ending makes a lost tail visible when the file
  // is compared.
  std::string release = std::string(600 * 1024, 'n') + "new program";
};

TEST_F(Updates, AGoodUpdateReplacesTheProgramAndReportsProgress) {
  // Without certificates every request would fail for a reason that has nothing to do with the
  // update.
  ASSERT_TRUE(pki().ok);
  serve_manifest("1.0.8");
  Json offer = h.ok("check_for_update");
  EXPECT_EQ(offer["version"], "1.0.8");
  EXPECT_EQ(offer["currentVersion"], "1.0.7-beta");
  EXPECT_EQ(offer["body"], "Faster and\nfriendlier.");
  EXPECT_EQ(offer["date"], "2026-01-02T03:04:05Z");
  EXPECT_EQ(offer["rawJson"]["version"], "1.0.8");

  // Installs what the check before it offered; without an offer the command answers `bad_input`,
  // so the check has to come first.
  EXPECT_EQ(h.ok("install_update"), Json());
  EXPECT_EQ(read_file(program), release);
  auto mode = fs::status(program).permissions();
  // The downloaded bytes carry no file mode, so the execute bits have to be put on the new file
  // for it to start.
  EXPECT_EQ(mode & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(mode & fs::perms::others_exec, fs::perms::others_exec);

  std::uint64_t total = 0;
  std::vector<std::string> kinds;
  for (const auto& e : h.events().events()) {
    if (e.name != "updater:progress") continue;
    Json p = e.json();
    kinds.push_back(p["event"]);
    // The announced length is the full 614,411 bytes, which the chunk lengths must add up to. How
    // many chunks there are is left open.
    if (p["event"] == "Started") EXPECT_EQ(p["data"]["contentLength"], release.size());
    if (p["event"] == "Progress") total += p["data"]["chunkLength"].get<std::uint64_t>();
  }
  // At least a start, one piece of progress and an end. Stopping here also keeps `front` and
  // `back` from being called on an empty list.
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(kinds.front(), "Started");
  EXPECT_EQ(kinds.back(), "Finished");
  EXPECT_EQ(total, release.size());

  EXPECT_EQ(h.ok("restart_app"), Json());
  EXPECT_EQ(process->restarts, 1);
}

TEST_F(Updates, ASignatureOverTheFileItselfIsAcceptedToo) {
  ASSERT_TRUE(pki().ok);
  // Passing false signs the release bytes directly and marks the signature with a small d, the
  // form without a digest.
  serve_manifest("2.0.0", {{"url", https.url("/download/quillo")}, {"signature", signer.sign(release, false)}});
  h.ok("check_for_update");
  EXPECT_EQ(h.ok("install_update"), Json());
  EXPECT_EQ(read_file(program), release);
}

TEST_F(Updates, OnlyANewerVersionIsOffered) {
  ASSERT_TRUE(pki().ok);
  // The running version is 1.0.7-beta. The same version, lower numbers and alpha, which sorts
  // before beta, all answer null.
  for (const char* version : {"1.0.7-beta", "1.0.6", "1.0.7-alpha", "0.9.0"}) {
    serve_manifest(version);
    EXPECT_EQ(h.ok("check_for_update"), Json()) << version;
  }
  EXPECT_EQ(h.err("install_update")["kind"], "bad_input");  // nothing was offered
  // A release ranks above its own pre-releases, so 1.0.7 is newer than 1.0.7-beta. With beta.2 the
  // extra part makes it the higher one, and 1.1.0-alpha wins by its minor number.
  for (const char* version : {"1.0.7", "1.0.7-beta.2", "1.1.0-alpha"}) {
    serve_manifest(version);
    EXPECT_EQ(h.ok("check_for_update")["version"], version);
  }
  // A version that cannot be read is an error, whereas 204 No Content counts as having no update
  // and answers null.
  serve_manifest("not-a-version");
  EXPECT_EQ(h.err("check_for_update")["kind"], "bad_input");
  https.on("/latest.json", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  EXPECT_EQ(h.ok("check_for_update"), Json());
  expect_untouched();
}

TEST_F(Updates, BadUpdatesLeaveTheProgramAlone) {
  ASSERT_TRUE(pki().ok);
  std::array<std::uint8_t, 8> other_id{1, 2, 3, 4, 5, 6, 7, 8};
  Signer stranger;
  https.on("/download/cut", [this](const httplib::Request&, httplib::Response& res) {
    // Only 1000 bytes are sent against a stated size of 614,411, so the download ends early.
    FakeHttpServer::cut(res, release.substr(0, 1000), release.size());
  });
  // Built without certificate files, so it speaks plain HTTP. It would serve the correct release,
  // which means that a refusal is due to the address and not to the bytes.
  FakeHttpServer plain;
  plain.on("/download/quillo", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(release, "application/octet-stream");
  });
  https.on("/download/to-http", [&plain](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(plain.url("/download/quillo"));
  });
  // Each case spoils one thing and keeps the rest valid. A wrong key id, an unreadable signature
  // or an http address is refused before any download. A signature that fails only against the
  // content, or a problem that appears during the transfer, needs the request first.
  struct Case {
    const char* name;
    Json entry;
    bool fetches;  // whether the download address is asked at all
  } cases[] = {
      {"signature over other bytes", {{"url", https.url("/download/quillo")}, {"signature", signer.sign("other")}}, true},
      {"another key under this key's id",
       {{"url", https.url("/download/quillo")}, {"signature", stranger.sign(release, true, &signer.key_id)}},
       true},
      {"another key's id", {{"url", https.url("/download/quillo")}, {"signature", stranger.sign(release)}}, false},
      {"wrong key id", {{"url", https.url("/download/quillo")}, {"signature", signer.sign(release, true, &other_id)}},
       false},
      {"not a signature", {{"url", https.url("/download/quillo")}, {"signature", "c2lnbmF0dXJl"}}, false},
      {"truncated download", {{"url", https.url("/download/cut")}, {"signature", signer.sign(release)}}, true},
      {"http address", {{"url", plain.url("/download/quillo")}, {"signature", signer.sign(release)}}, false},
      {"redirect to http", {{"url", https.url("/download/to-http")}, {"signature", signer.sign(release)}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken for each case, since earlier cases have already added downloads. For the redirect only
    // the first HTTPS request counts here; the plain server keeps its own list.
    int before = downloads();
    serve_manifest("1.2.0", c.entry);
    // The check still offers the version: faults in the entry come to light at the install.
    ASSERT_EQ(h.ok("check_for_update")["version"], "1.2.0");
    Json e = h.err("install_update");
    EXPECT_TRUE(e.is_object() && !e.value("message", "").empty()) << e.dump();
    EXPECT_EQ(downloads() - before, c.fetches ? 1 : 0);
    expect_untouched();
  }
  EXPECT_TRUE(plain.requests().empty());  // not even after the redirect
}

TEST_F(Updates, TheManifestTooMustComeOverVerifiedHttps) {
  ASSERT_TRUE(pki().ok);
  serve_manifest("1.0.8");
  FakeHttpServer plain;
  // The answer would arrive if it were asked for, so the empty request list shows that the http
  // address is refused before a connection is used.
  plain.on("/latest.json", [](const httplib::Request&, httplib::Response& res) { FakeHttpServer::json(res, 200, "{}"); });
  set(updater::setting::endpoint, plain.url("/latest.json"));
  EXPECT_EQ(h.err("check_for_update")["kind"], "net");
  EXPECT_TRUE(plain.requests().empty());

  // Without the test authority the server's certificate is not trusted.
  set(updater::setting::endpoint, https.url("/latest.json"));
  set(updater::setting::ca_file, "");
  // The address is the one that works in the other tests; only the authority setting differs, so
  // the error comes from checking the certificate.
  EXPECT_EQ(h.err("check_for_update")["kind"], "net");
  set(updater::setting::ca_file, pki().ca);

  // The authority is set again, so from here on the errors come from the answer itself. This
  // manifest has a newer version, but its only entry is for another platform.
  https.on("/latest.json", [](const httplib::Request&, httplib::Response& res) {
    FakeHttpServer::json(res, 200, R"({"version":"9.0.0","platforms":{"plan9-mips":{"url":"https://x","signature":"y"}}})");
  });
  EXPECT_EQ(h.err("check_for_update")["kind"], "bad_input");
  https.on("/latest.json", [](const httplib::Request&, httplib::Response& res) { FakeHttpServer::json(res, 404, "{}"); });
  EXPECT_EQ(h.err("check_for_update")["message"], "network: the update server answered 404 Not Found");
  expect_untouched();
}

TEST_F(Updates, ThePageCannotChooseWhereUpdatesComeFrom) {
  for (auto key : {updater::setting::endpoint, updater::setting::pubkey, updater::setting::ca_file}) {
    // One key at a time, so that each has to be refused by itself and not because of a neighbour
    // in the patch.
    Json e = h.err("update_settings", {{"patch", {{std::string(key), "x"}}}});
    EXPECT_EQ(e.value("kind", ""), "bad_input") << key;
  }
  // The value the fixture stored is still the one in use after the refused patches.
  EXPECT_EQ(updater::read_source(h.app()).pubkey, signer.public_key());
}

TEST(UpdaterParts, BuiltInKeyAndSignatureForms) {
  // The built-in key is a minisign key in the documented form.
  auto key = updater::parse_public_key(updater::read_source(App()).pubkey);
  // A default-constructed App has no stored setting to override the key, so this parses the one
  // the program carries.
  ASSERT_TRUE(key.ok()) << key.error().to_string();
  Signer s;
  auto own = updater::parse_public_key(s.public_key());
  ASSERT_TRUE(own.ok());
  EXPECT_EQ(own->key_id, s.key_id);
  // The file text itself and its bare key line read the same.
  auto file = platform::base64_decode_canonical(s.public_key());
  ASSERT_TRUE(file.ok());
  std::string text(file->begin(), file->end());
  EXPECT_EQ(updater::parse_public_key(text)->public_key, own->public_key);
  // Cutting after the first line break removes the comment line and leaves just the key line,
  // which must give the same key as the whole file.
  EXPECT_EQ(updater::parse_public_key(text.substr(text.find('\n') + 1))->public_key, own->public_key);
  EXPECT_FALSE(updater::parse_public_key("not a key").ok());

  auto sig = updater::parse_signature(s.sign("data"));
  ASSERT_TRUE(sig.ok());
  EXPECT_TRUE(updater::verify(*own, *sig, platform::as_bytes("data")).ok());
  // The data differs in a single letter, which is enough for the check to fail.
  EXPECT_FALSE(updater::verify(*own, *sig, platform::as_bytes("date")).ok());
  // The data and its own signature are unchanged, so the failure can only come from the second
  // signature, which covers the comment.
  sig->trusted_comment += "x";  // the trusted comment is signed too
  EXPECT_FALSE(updater::verify(*own, *sig, platform::as_bytes("data")).ok());
}

TEST(UpdaterParts, KeyIdHoldingLineBreaksStillReads) {
  // Raw key ids are random bytes: a newline (or a whole comment line) inside one must not make
  // the bare key line look like a file of its own.
  const std::array<std::array<std::uint8_t, 8>, 3> ids = {{
      {'\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n'},
      {0x01, '\n', 0x02, '\r', '\n', 0xff, 0x00, '\n'},
      {'u', 'n', 't', 'r', '\n', 's', 't', '\n'},
  }};
  // Once decoded, the key line is 42 raw bytes with the id right after the mark. For the first id
  // that means eight line breaks in a row, which a parser that splits decoded bytes into lines
  // could take for a file.
  for (const auto& id : ids) {
    Signer s;
    // Replacing the id leaves the key pair as it is, so signatures still verify and carry the new
    // id.
    s.key_id = id;
    auto file = platform::base64_decode_canonical(s.public_key());
    ASSERT_TRUE(file.ok());
    std::string text(file->begin(), file->end());
    std::string key_line = text.substr(text.find('\n') + 1);
    // The encoded file, its text and the bare line must all yield the same id and key.
    for (const std::string& form : {s.public_key(), text, key_line}) {
      auto key = updater::parse_public_key(form);
      ASSERT_TRUE(key.ok()) << key.error().to_string();
      EXPECT_EQ(key->key_id, id);
      EXPECT_EQ(key->public_key, s.pk);
    }
    auto sig = updater::parse_signature(s.sign("data"));
    ASSERT_TRUE(sig.ok()) << sig.error().to_string();
    EXPECT_EQ(sig->key_id, id);
    auto key = updater::parse_public_key(key_line);
    ASSERT_TRUE(key.ok());
    // A key read from the bare line is complete enough to verify with, and its id matches the one
    // in the signature.
    EXPECT_TRUE(updater::verify(*key, *sig, platform::as_bytes("data")).ok());
  }
}

}  // namespace
}  // namespace quillo
