#pragma once
// The PDF export: the calling window's page printed into the user's download folder, under a name
// no file there has yet.
#include <filesystem>

#include "ipc/command.hpp"

namespace quillo {

class CommandTable;

// Where the export writes. Registered as state, it replaces the user's download folder.
struct PdfExportFolder {
  std::filesystem::path path;
};

Result<Json> print_page_to_pdf(CallContext& ctx, const Json& args);

void register_pdf_export_commands(CommandTable& table);

}  // namespace quillo
