/*
 * Finds a newer release and puts its program file in place of the installed one. check() streams
 * the manifest up to a size limit, compares versions and leaves a newer one in the UpdaterState
 * kept by the app. install() works on a copy of that offer, so it fails until a check has found
 * something newer. The download is held in memory, verify() judges it against the update key, and
 * replace_file() touches the disk after that. Both steps call read_source() afresh, so changed
 * settings count from the next call on.
 */
#include "updater/updater.hpp"
#include "model/text.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "model/json_forms.hpp"

#include "app/process_control.hpp"
#include "config/app_config.hpp"
#include "db/settings.hpp"
#include "log/log.hpp"
#include "net/http.hpp"
#include "platform/crypto.hpp"

namespace quillo::updater {

namespace {

constexpr const char* kUpdaterTarget = "quillo_lib::updater";

// The offer passed from check() to install(). `mu` is held just long enough to read or write
// `offered`, while `installing` stays held for a whole installation; with two locks a check can
// still finish while a download runs.
struct UpdaterState {
  std::mutex mu;
  std::optional<Manifest> offered;
  std::mutex installing;
};


// Splits at newlines and drops one carriage return at the end of a line: "a\r\nb\n" gives "a", "b"
// and a last empty line, because the loop also runs with `start` equal to the size. Callers skip
// blank lines themselves.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
    start = end + 1;
  }
  return out;
}

// The texts minisign files come in: as they are, or base64 of them (the built-in and manifest form).
// A bare key or signature line is base64 too, and its raw bytes may hold anything (a newline in a
// random key id), so only a decoded text that opens like a minisign file is taken as one.
std::string file_text(std::string_view text) {
  std::string t(trim_space(text));
  if (t.find('\n') == std::string::npos) {
    if (auto decoded = platform::base64_decode_canonical(t); decoded && !decoded->empty()) {
      std::string s(decoded->begin(), decoded->end());
      if (s.starts_with("untrusted comment:")) return s;
    }
  }
  return t;
}

std::optional<platform::Bytes> decode_line(std::string_view line) {
  auto d = platform::base64_decode_canonical(trim_space(line));
  if (!d) return std::nullopt;
  return std::move(d).value();
}

void init_sodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) log::error(kUpdaterTarget, "libsodium could not be initialised");
  });
}

std::optional<std::string> text_member(const Json& obj, const char* name) {
  auto it = obj.find(name);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// `total` limits the whole transfer; install() passes none, since a large file on a slow line may
// take long, which leaves the connect and low-speed limits. https_only is set here as well because
// the callers' address check sees only the first address, before any redirect.
net::Client client_for(const Source& source, std::optional<std::chrono::milliseconds> total) {
  net::Options o;
  o.https_only = true;
  o.follow_redirects = true;
  o.ca_file = source.ca_file;
  o.connect_timeout = std::chrono::milliseconds(15000);
  o.low_speed_time = std::chrono::seconds(60);
  o.total_timeout = total;
  return net::Client(o);
}

net::Request get(const std::string& url) {
  net::Request r;
  r.url = url;
  return r;
}

AppError io_error(std::string_view what, int err) {
  return AppError::io(fmt::format("{}: {}", what, std::strerror(err)));
}

}  // namespace

Source read_source(const App& app) {
  const auto& built_in = built_in_config().updater;
  Source s{built_in.endpoints.empty() ? std::string() : built_in.endpoints.front(), built_in.pubkey, {}};
  auto read = [&](std::string_view key, std::string& into) {
    auto v = settings_get(app.db, key);
    if (v.ok() && v.value() && !trim_space(*v.value()).empty()) into = trim_space(*v.value());
  };
  if (app.db) {
    read(setting::endpoint, s.endpoint);
    read(setting::pubkey, s.pubkey);
    read(setting::ca_file, s.ca_file);
  }
  return s;
}

std::string platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

Result<Manifest> parse_manifest(std::string_view body, std::string_view platform) {
  Json j = Json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return AppError::bad_input("the update manifest is not a JSON object");
  Manifest m;
  m.raw = j;
  auto version = text_member(j, "version");
  if (!version || version->empty()) return AppError::bad_input("the update manifest names no version");
  m.version = *version;
  m.notes = text_member(j, "notes");
  m.pub_date = text_member(j, "pub_date");
  // Points into `j`, so the strings are copied out before it goes away. Once "platforms" exists,
  // its entry must supply url and signature; values at the top level are then no fallback.
  const Json* target = &j;
  if (auto p = j.find("platforms"); p != j.end()) {
    if (!p->is_object()) return AppError::bad_input("the update manifest's platforms are not an object");
    auto entry = p->find(std::string(platform));
    if (entry == p->end() || !entry->is_object())
      return AppError::bad_input(fmt::format("the update manifest has no build for {}", platform));
    target = &*entry;
  }
  auto url = text_member(*target, "url");
  auto signature = text_member(*target, "signature");
  if (!url || !signature) return AppError::bad_input("the update manifest lacks the download's url or signature");
  m.url = *url;
  m.signature = *signature;
  return m;
}

Result<MinisignKey> parse_public_key(std::string_view text) {
  std::string file = file_text(text);
  // The key line is the last line that is not a comment.
  std::optional<platform::Bytes> raw;
  for (const auto& line : lines_of(file)) {
    if (trim_space(line).empty() || line.starts_with("untrusted comment:")) continue;
    // A later line replaces an earlier result even when it cannot be decoded, so stray text after
    // the key makes the whole key unusable.
    raw = decode_line(line);
  }
  // 42 bytes are the two algorithm letters, 8 of key id and 32 of public key; the exact size keeps
  // the copies below inside their arrays.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
    return AppError::bad_input("the update key is not a minisign public key");
  MinisignKey key;
  std::copy(raw->begin() + 2, raw->begin() + 10, key.key_id.begin());
  std::copy(raw->begin() + 10, raw->end(), key.public_key.begin());
  return key;
}

Result<MinisignSignature> parse_signature(std::string_view text) {
  std::vector<std::string> lines;
  for (auto& line : lines_of(file_text(text)))
    if (!trim_space(line).empty()) lines.push_back(std::move(line));
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (lines.size() != 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(kTrusted))
    return AppError::bad_input("the update signature is not a minisign signature");
  auto sig = decode_line(lines[1]);
  auto global = decode_line(lines[3]);
  // 74 bytes are 2 letters, 8 of key id and 64 of signature; the global signature is 64 bare
  // bytes.
  if (!sig || sig->size() != 74 || !global || global->size() != 64)
    return AppError::bad_input("the update signature is not a minisign signature");
  MinisignSignature out;
  if ((*sig)[0] == 'E' && (*sig)[1] == 'd') out.prehashed = false;
  else if ((*sig)[0] == 'E' && (*sig)[1] == 'D') out.prehashed = true;
  else return AppError::bad_input("the update signature uses an unknown algorithm");
  std::copy(sig->begin() + 2, sig->begin() + 10, out.key_id.begin());
  std::copy(sig->begin() + 10, sig->end(), out.signature.begin());
  // Kept without its prefix, since the global signature covers just the text after it.
  out.trusted_comment = lines[2].substr(kTrusted.size());
  std::copy(global->begin(), global->end(), out.global_signature.begin());
  return out;
}

Status verify(const MinisignKey& key, const MinisignSignature& sig, std::span<const std::uint8_t> data) {
  init_sodium();
  if (sig.key_id != key.key_id) return AppError::bad_input("the update is signed with another key");
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  std::span<const std::uint8_t> message = data;
  if (sig.prehashed) {
    // 64 bytes of output make this BLAKE2b-512, and `message` then views `digest` instead of the
    // file.
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    message = digest;
  }
  if (crypto_sign_verify_detached(sig.signature.data(), message.data(), message.size(), key.public_key.data()) != 0)
    return AppError::bad_input("the update's signature does not match the download");
  // The global signature is made over the 64 signature bytes followed by the trusted comment,
  // which binds that comment to this very signature.
  std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
  global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), global.data(), global.size(), key.public_key.data()) != 0)
    return AppError::bad_input("the update signature's comment does not match");
  return {};
}

Result<Json> check(App& app) {
  Source source = read_source(app);
  if (!net::allowed_https_url(source.endpoint)) return AppError::net("the update address must use https");
  auto client = client_for(source, std::chrono::seconds(60));
  std::string body;
  bool too_big = false;
  auto r = QTRY(client.stream(get(source.endpoint), [&](std::string_view piece) {
    // The assignment yields true, so the negation returns false to end the stream, while the flag
    // remembers why. A body of exactly the limit still passes.
    if (body.size() + piece.size() > kMaxManifestBytes) return !(too_big = true);
    body.append(piece);
    return true;
  }));
  if (too_big) return AppError::bad_input("the update manifest is too large");
  if (r.status == 204) return Json();
  if (!net::is_success(r.status))
    return AppError::net("the update server answered " + net::status_text(r.status));
  Manifest m = QTRY(parse_manifest(body, platform_key()));
  auto offered = SemVer::parse(m.version);
  if (!offered) return AppError::bad_input("the update manifest's version is not a version: " + m.version);
  const std::string& current_text = built_in_config().identity.version;
  auto current = QTRY(SemVer::parse(current_text));
  // An equal or older version is no offer: 1.2.0 against a running 1.2.0 answers null.
  if (compare_versions(offered.value(), current) <= 0) return Json();

  Json out = answer_json(UpdateOffer{current_text, m.version, m.pub_date, m.notes, m.raw});
  auto state = app.state_or_make<UpdaterState>();
  std::lock_guard lock(state->mu);
  state->offered = std::move(m);
  return out;
}

Status install(App& app, const ProgressFn& progress) {
  auto state = app.state_or_make<UpdaterState>();
  // A second call fails at once rather than queueing behind the first and installing the same
  // update again.
  std::unique_lock turn(state->installing, std::try_to_lock);
  if (!turn.owns_lock()) return AppError::bad_input("an update is already being installed");
  std::optional<Manifest> m;
  {
    std::lock_guard lock(state->mu);
    // Copied so that a check finishing meanwhile cannot swap the manifest under this installation.
    m = state->offered;
  }
  if (!m) return AppError::bad_input("no update to install: check for updates first");
  auto process = app.state<ProcessControl>();
  if (!process) return AppError::io("the installed program is not known");
  const std::filesystem::path target = process->executable();

  // Key and key id first: a download signed by another key is not even fetched.
  Source source = read_source(app);
  auto key = parse_public_key(source.pubkey);
  if (!key) return AppError::bad_input("the update key is not usable: " + key.error().detail());
  MinisignSignature sig = QTRY(parse_signature(m->signature));
  if (sig.key_id != key->key_id) return AppError::bad_input("the update is signed with another key");
  if (!net::allowed_https_url(m->url)) return AppError::net("the update download must use https");

  auto client = client_for(source, std::nullopt);
  std::vector<std::uint8_t> data;
  bool too_big = false;
  std::optional<std::uint64_t> announced;
  std::size_t unreported = 0;
  constexpr std::size_t kReportEvery = 256 * 1024;
  auto r = client.stream(
      get(m->url),
      [&](std::string_view piece) {
        if (data.size() + piece.size() > kMaxDownloadBytes) return !(too_big = true);
        data.insert(data.end(), piece.begin(), piece.end());
        unreported += piece.size();
        // Small pieces are gathered into one event: with pieces of 100 KiB the third brings the
        // count to 300 KiB, which is reported, and counting restarts at zero. Values are amounts
        // since the last event, not totals.
        if (unreported >= kReportEvery) {
          progress("Progress", unreported);
          unreported = 0;
        }
        return true;
      },
      [&](std::optional<std::uint64_t> length) {
        announced = length;
        progress("Started", length);
      });
  if (!r) return std::move(r).error();
  if (too_big) return AppError::bad_input("the update download is larger than allowed");
  if (!net::is_success(r->status)) return AppError::net("the update download answered " + net::status_text(r->status));
  if (data.empty()) progress("Started", announced);
  if (unreported > 0) progress("Progress", unreported);
  // Without this a broken transfer would surface as a signature mismatch, which points at the
  // wrong cause.
  if (announced && *announced != data.size()) return AppError::net("the update download was cut short");
  if (data.empty()) return AppError::bad_input("the update download is empty");
  // Marks the end of the download alone; the signature check and the replacement can still fail
  // after it.
  progress("Finished", std::nullopt);

  QTRY(verify(*key, sig, data));
  QTRY(replace_file(target, data));
  log::info(kUpdaterTarget, "update installed", {{"version", m->version}});
  return {};
}

Status replace_file(const std::filesystem::path& target, std::span<const std::uint8_t> data) {
  struct stat st{};
  if (::stat(target.c_str(), &st) != 0) return io_error("the installed program cannot be read", errno);
  // In the target's own folder because rename() cannot cross file systems; mkstemp() needs the six
  // X at the end and overwrites them in place with the chosen name.
  std::string temp = (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return io_error("the installed program cannot be replaced", errno);
  auto fail = [&](std::string_view what) {
    // Saved first, as close() and unlink() may overwrite errno.
    int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return io_error(what, err);
  };
  std::size_t written = 0;
  while (written < data.size()) {
    ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("the update could not be written");
    }
    written += static_cast<std::size_t>(n);
  }
  // mkstemp() creates the file readable and writable by its owner alone, so the old program's bits
  // are copied over; the mask drops the file type from st_mode.
  if (::fchmod(fd, st.st_mode & 07777) != 0) return fail("the update could not be made executable");
  // The contents must be on disk before the rename, or a crash could leave the program's name on
  // an incomplete file.
  if (::fsync(fd) != 0) return fail("the update could not be written");
  // `fail` is not used from here on because it would close the descriptor a second time.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return io_error("the update could not be written", err);
  }
  // The name switches from the old file to the new one in a single step; a process running the old
  // program keeps that file and goes on undisturbed.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return io_error("the installed program cannot be replaced", err);
  }
  // The rename itself reaches the disk with its folder.
  int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: the new program is already in place, so a folder that cannot be opened or synced
  // is no failure.
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace quillo::updater
