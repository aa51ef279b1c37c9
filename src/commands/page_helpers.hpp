#pragma once
// Helpers of the page: the title of a web page (for pasted links), an image from another host that
// the user clicked to see, and saving a text file into the user's download folder (exports).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/command.hpp"
#include "net/http.hpp"

namespace quillo {

class CommandTable;

// How a page is fetched: five seconds in all, redirects followed, the first 512 KiB read.
// Registered as state, it replaces these defaults.
struct PageFetchOptions {
  net::Options http{.connect_timeout = std::chrono::seconds(5),
                    .low_speed_time = std::chrono::seconds(5),
                    .total_timeout = std::chrono::seconds(5),
                    .follow_redirects = true};
  std::size_t keep_bytes = 512 * 1024;
};

// How an image from another host is fetched: ten seconds in all, redirects followed, 10 MiB at
// most. Registered as state, it replaces these defaults.
struct RemoteImageOptions {
  net::Options http{.connect_timeout = std::chrono::seconds(5),
                    .low_speed_time = std::chrono::seconds(5),
                    .total_timeout = std::chrono::seconds(10),
                    .follow_redirects = true};
  std::size_t max_bytes = 10 * 1024 * 1024;
};

// Where save_to_downloads writes. Registered as state, it replaces the user's download folder.
struct DownloadsFolder {
  std::filesystem::path path;
};

Result<Json> fetch_page_title(CallContext& ctx, const Json& args);
Result<Json> save_to_downloads(CallContext& ctx, const Json& args);
// {url} -> the image as a data: URL. The pages load nothing from other hosts (their content
// security policy says so); an image the user clicked to load comes through here, once.
Result<Json> fetch_remote_image(CallContext& ctx, const Json& args);

// The text of the first <title> element of an HTML document: entities decoded, runs of white
// space made one space, trimmed, "[" and "]" escaped for a Markdown link. None when it is missing
// or empty. Bytes that are not UTF-8 are read as Latin-1.
std::optional<std::string> html_title(std::string_view html);

// The user's download folder: XDG_DOWNLOAD_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (default
// ~/.config), else ~/Downloads. Empty when no home folder is known.
std::filesystem::path user_download_dir(const char* home, const char* config_home);

// A name for a file in a folder of the user's: not empty, not "." or "..", no slash, backslash or NUL.
bool plain_file_name(std::string_view name);

// "name.ext" for n = 0, else "name (n).ext"; a leading dot belongs to the name.
std::string numbered_name(std::string_view name, int n);

// $HOME, else the password database's home folder; empty when neither is known.
std::string home_folder();

void register_page_helper_commands(CommandTable& table);

}  // namespace quillo
