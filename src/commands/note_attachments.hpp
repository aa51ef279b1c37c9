#pragma once
// Files attached to notes. Each is stored once in the attachments folder of the data folder, as
// "<fresh id>_<cleaned name>", and recorded in note_attachments; the page shows it through the
// file scheme, which serves files below that folder only. Image attachments get a thumbnail.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/command.hpp"
#include "ipc/ipc_message.hpp"
#include "db/note_attachments.hpp"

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

std::filesystem::path attachments_dir(const App& app);
// The path the page shows for an image attachment: its thumbnail when there is one, else the file.
std::string shown_image_path(const App& app, std::string_view attachment_id, const std::string& file_path);
// Removes the files (and thumbnails) of rows already deleted; a path that does not lie below the
// attachments folder is left alone, and failures are only logged.
void remove_attachment_files(const App& app, const std::vector<AttachmentFile>& files);

// Deletes rows in one transaction, then the files of the attachments that went with them: `files`
// reads those attachments inside the transaction, before `remove` deletes the rows. A failure
// anywhere keeps every file.
Status delete_with_attachment_files(const App& app, const std::function<Result<std::vector<AttachmentFile>>(Tx&)>& files,
                                    const std::function<Status(Tx&)>& remove);

// Files an upload cut short by a kill leaves behind: every file in the attachments folder (and
// thumbnail) older than `min_age` that no row names is removed. Rows are matched by file name, as
// each begins with its row's fresh id; when the rows cannot be read nothing is removed. Answers
// how many files went.
std::size_t sweep_unnamed_attachment_files(const App& app, Instant now,
                                           std::chrono::seconds min_age = std::chrono::hours(24));

void register_note_attachment_commands(CommandTable& table);

}  // namespace quillo
