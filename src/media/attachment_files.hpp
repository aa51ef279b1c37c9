#pragma once
// The files of note attachments in the data folder: where they lie, their thumbnails, and their
// removal once their rows are gone. Below the commands, as the co-pilot's deletes and the
// database care remove them too.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "db/note_attachments.hpp"

namespace quillo {

std::filesystem::path attachments_dir(const App& app);
// Where the thumbnail of an image attachment goes.
std::filesystem::path attachment_thumbnail_path(const App& app, std::string_view attachment_id);
// Removes one file; a failure is only logged.
void discard_attachment_file(const std::filesystem::path& path);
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
// thumbnail) older than `min_age` that no row names is removed, unless it was there before the
// last repair (its row may have been lost to the damage). Rows are matched by file name, as each
// begins with its row's fresh id; when the rows cannot be read nothing is removed. Answers how
// many files went.
// Beside the data folder's attachments: the files no row named after a repair.
inline constexpr const char* kRecoveredAttachmentsFolder = "recovered attachments";
// After a repair: each file of the attachments folder that no row names is moved into
// kRecoveredAttachmentsFolder, kept for the user rather than swept. Answers their names there.
std::vector<std::string> keep_unnamed_attachment_files(const App& app);

std::size_t sweep_unnamed_attachment_files(const App& app, Instant now,
                                           std::chrono::seconds min_age = std::chrono::hours(24));

}  // namespace quillo
