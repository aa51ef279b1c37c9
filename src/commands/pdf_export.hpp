#pragma once
// The PDF export: the calling window's page printed into the user's download folder, under a name
// no file there has yet.
#include <filesystem>

#include "commands/command.hpp"

namespace quillo {

class CommandTable;

// Where the export writes. Registered as state, it replaces the user's download folder.
struct PdfExportFolder {
  std::filesystem::path path;
};

// The download folder: XDG_DOWNLOAD_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config),
// else ~/Downloads. Empty when no home folder is known.
std::filesystem::path download_folder(const char* home, const char* config_home);

// "name.pdf" for n = 0, else "name (n).pdf"; a leading dot belongs to the name.
std::string numbered_name(std::string_view name, int n);

Result<Json> print_page_to_pdf(CallContext& ctx, const Json& args);

void register_pdf_export_commands(CommandTable& table);

}  // namespace quillo
