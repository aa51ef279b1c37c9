#pragma once
// Everything the shell must know before any window exists, fixed at build time: identity, the
// three page windows, web-content security, updater settings, the permission table and the asset
// table.
#include <string>
#include <vector>

#include "config/assets.hpp"
#include "ipc/permissions.hpp"
#include "model/error.hpp"

namespace quillo {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;  // names the data folder and the credential-store service
  std::string package_name;
  std::string authors;
  std::string description;
  std::string short_name;
};

struct SemVer {
  int major = 0, minor = 0, patch = 0;
  std::string pre;  // "beta"; empty for a release
  static Result<SemVer> parse(std::string_view text);
};
// Pre-releases sort before their release ("1.0.7-beta" < "1.0.7").
int compare_versions(const SemVer& a, const SemVer& b);

struct WindowConfig {
  std::string label;
  std::string url;  // relative to the app origin
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool visible = true;
  bool resizable = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool file_drop = false;  // the shell intercepts dropped files
  bool focus = true;
  // Its size is its page's layout (the capture pill, the result window): it grows and shrinks with
  // the page zoom, so larger text never cuts the layout off.
  bool follows_zoom = false;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of a minisign public-key file
};

struct SecurityConfig {
  std::string content_security_policy;
  std::string asset_folder;  // below the data folder; the only files the asset scheme serves
};

struct AppConfig {
  Identity identity;
  std::vector<WindowConfig> windows;  // creation order
  SecurityConfig security;
  UpdaterConfig updater;
};

struct AppContext {
  AppConfig config;
  AssetTable assets;
  PermissionTable permissions;
  SemVer version;
};

// The page origin and the scheme for files below the attachments folder.
inline constexpr const char* kAppScheme = "quillo";
inline constexpr const char* kAppOrigin = "quillo://localhost";
inline constexpr const char* kFileScheme = "quillo-asset";

const AppConfig& built_in_config();

// Builds the context from the fixed values; fails when a built-in value does not parse.
Result<AppContext> generated_context(AssetTable assets);

}  // namespace quillo
