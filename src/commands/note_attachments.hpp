#pragma once
// Files attached to notes. Each is stored once in the attachments folder of the data folder, as
// "<fresh id>_<cleaned name>", and recorded in note_attachments; the page shows it through the
// file scheme, which serves files below that folder only. Image attachments get a thumbnail.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "db/note_attachments.hpp"
#include "ipc/command.hpp"
#include "ipc/ipc_message.hpp"
#include "media/attachment_files.hpp"

namespace quillo {

class CommandTable;

// The largest file one upload takes. Registered as state, it replaces the default.
struct AttachmentLimits {
  std::int64_t max_bytes = static_cast<std::int64_t>(kMaxAttachmentBytes);
};

Result<Json> upload_attachment(CallContext& ctx, const Json& args);
Result<Json> list_attachments(CallContext& ctx, const Json& args);
Result<Json> get_attachment(CallContext& ctx, const Json& args);
Result<Json> delete_attachment(CallContext& ctx, const Json& args);

// Every character but ASCII letters, digits, "-", "." and "_" becomes one "_".
std::string sanitize_attachment_name(std::string_view name);
// The type by the name's ending (any letter case): png, jpg/jpeg, gif, webp, svg, pdf, txt and md
// are known; anything else is "application/octet-stream".
std::string attachment_mime_type(std::string_view name);

void register_note_attachment_commands(CommandTable& table);

}  // namespace quillo
