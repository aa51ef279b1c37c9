#include "db/repair/room.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "db/repair/words.hpp"
#include "log/log.hpp"

namespace quillo {

namespace {
// Room beyond the estimate: the new file's journals, the search indexes made again.
constexpr std::uint64_t kRoomMargin = 8u << 20;
// Less free than this after a failed step: the disk filled.
constexpr std::uint64_t kNearlyFull = 1u << 20;

std::mutex g_room_mu;
FreeRoomReader g_room_reader;

std::uint64_t size_with_log(const std::filesystem::path& file) {
  std::error_code ec;
  std::uint64_t size = std::filesystem::file_size(file, ec);
  if (ec) size = 0;
  if (auto wal = std::filesystem::file_size(file.string() + "-wal", ec); !ec) size += wal;
  return size;
}
}  // namespace

std::uint64_t room_for_rebuild(const std::filesystem::path& file) { return repair::room_needed(file, repair::how_to_read(file)); }

void set_free_room_reader(FreeRoomReader reader) {
  std::lock_guard lock(g_room_mu);
  g_room_reader = std::move(reader);
}

namespace repair {

std::optional<std::uint64_t> free_room_in(const std::filesystem::path& folder) {
  {
    std::lock_guard lock(g_room_mu);
    if (g_room_reader) return g_room_reader(folder);
  }
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

std::uint64_t room_needed(const std::filesystem::path& file, Reading reading) {
  const std::uint64_t size = size_with_log(file);
  // The text read from it and the new file, or (off the pages) the new file alone; a copy for a
  // header written again.
  std::uint64_t need = (reading == Reading::Pages ? 1 : 2) * size + kRoomMargin;
  if (reading == Reading::NewHeader) need += size;
  return need;
}

Status check_room(Attempt& attempt, std::uint64_t need) {
  const std::filesystem::path folder = attempt.folder();
  auto free = free_room_in(folder);
  if (!free || *free >= need) return {};
  attempt.room = {folder, need, *free};
  log::error(repair::kRepairTarget, "not enough free room for the rebuild; the damaged file stays in place",
             {{"folder", folder.string()}, {"needed", static_cast<std::int64_t>(need)}, {"free", static_cast<std::int64_t>(*free)}});
  return attempt.fail(RepairFailure::ShortOfRoom, fmt::format("the rebuild needs about {} free in {}, and {} are free",
                                                              megabytes(need), folder.string(), megabytes(*free)));
}

bool disk_nearly_full(const std::filesystem::path& folder) {
  // The disk itself, not the room the rebuild was told of: this asks what a failed step met.
  struct statvfs st {};
  return ::statvfs(folder.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize < kNearlyFull;
}

void weigh_room_after_full_disk(Attempt& attempt, std::uint64_t estimate, std::uint64_t written) {
  const std::filesystem::path folder = attempt.folder();
  const std::uint64_t needed = std::max(estimate, written + written / 2);
  attempt.room = {folder, needed, free_room_in(folder).value_or(written)};
  log::error(repair::kRepairTarget, "the disk filled while the rebuild wrote; the damaged file stays in place",
             {{"folder", folder.string()}, {"written", static_cast<std::int64_t>(written)},
              {"needed", static_cast<std::int64_t>(needed)}, {"free", static_cast<std::int64_t>(attempt.room.free)}});
}

}  // namespace repair
}  // namespace quillo
