#pragma once
// Signed updates: the release manifest ("/latest.json") over HTTPS, the new program file
// downloaded with progress events, its minisign (Ed25519) signature checked against the update
// key, then the installed program file replaced in one rename. Nothing is written before the
// signature has been checked, and any failure leaves the installed file as it was.
//
// Where updates come from is built in (AppConfig::updater); the internal settings below replace
// the address, the key and the trusted authorities, for tests and private builds (the page cannot
// write them: they are internal settings).
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "model/error.hpp"
#include "model/json.hpp"
#include "model/record_description.hpp"

namespace quillo::updater {

namespace setting {
inline constexpr std::string_view endpoint = "updater.endpoint";
inline constexpr std::string_view pubkey = "updater.pubkey";
inline constexpr std::string_view ca_file = "updater.ca_file";
}  // namespace setting

inline constexpr std::size_t kMaxManifestBytes = 1u << 20;
inline constexpr std::size_t kMaxDownloadBytes = 200u << 20;

struct Source {
  std::string endpoint;
  std::string pubkey;
  std::string ca_file;  // empty: the system's authorities
};
// The built-in source with each non-empty setting in place of its value.
Source read_source(const App& app);

// "linux-x86_64", "linux-aarch64": the manifest's key for this build.
std::string platform_key();

struct Manifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;  // base64 of a minisign signature file
  Json raw;
};
// The static manifest: {version, notes, pub_date, platforms: {<key>: {url, signature}}}, or the
// same with url and signature at the top level.
Result<Manifest> parse_manifest(std::string_view body, std::string_view platform);

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};
// Base64 of a minisign public-key file (the built-in form), the file's text, or its key line.
Result<MinisignKey> parse_public_key(std::string_view text);

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 hash of the file
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};
// Base64 of a minisign signature file (the manifest's form) or the file's text.
Result<MinisignSignature> parse_signature(std::string_view text);
// Checks the key id, the file signature and the signature over the trusted comment.
Status verify(const MinisignKey& key, const MinisignSignature& sig, std::span<const std::uint8_t> data);

// The offered update as the page reads it.
struct UpdateOffer {
  std::string current_version;
  std::string version;
  std::optional<std::string> date;
  std::optional<std::string> body;
  Json raw_json;  // the manifest as it came
};

// The offer, or null when the manifest offers nothing newer than this build. The offer is kept
// for install().
Result<Json> check(App& app);

// Progress of a download, as the page's updater reads it: "Started" (length or none),
// "Progress" (bytes of this piece), "Finished".
using ProgressFn = std::function<void(std::string_view event, std::optional<std::uint64_t> value)>;
// Downloads, checks and installs the update the last check offered. One at a time.
Status install(App& app, const ProgressFn& progress);

// Writes `data` beside `target` and renames it over `target`, keeping its permission bits.
Status replace_file(const std::filesystem::path& target, std::span<const std::uint8_t> data);

}  // namespace quillo::updater

namespace quillo {
QUILLO_DESCRIBE_AS(updater::UpdateOffer, UpdateOffer,
                   (RecordMember<updater::UpdateOffer, std::string>{&updater::UpdateOffer::current_version,
                                                                     "current_version", "currentVersion"}),
                   QUILLO_MEMBER(updater::UpdateOffer, version), QUILLO_MEMBER(updater::UpdateOffer, date),
                   QUILLO_MEMBER(updater::UpdateOffer, body),
                   (RecordMember<updater::UpdateOffer, Json>{&updater::UpdateOffer::raw_json, "raw_json", "rawJson"}));
}  // namespace quillo
