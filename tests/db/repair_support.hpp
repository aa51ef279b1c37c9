#pragma once
// Damaged data files for the repair's tests: a heavy user's rows written straight into a file,
// the damage a failing disk or a stray write leaves, and a small disk to fill.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "db/repair/room.hpp"

namespace quillo::testing {

// A heavy user's rows written straight into the file: 30 projects, tasks (every 50th with long
// notes), notes, a focus session for every fourth task, a habit with its check-ins, tags. The
// pool is closed afterwards, so the file alone holds them.
void generate(const Db& db, int tasks, int notes);
// What the repair's tests compare before and after: rows by table, and what search finds.
std::map<std::string, std::int64_t> counts_of(const Db& db);
std::string figures(const std::map<std::string, std::int64_t>& counts);
// -1 when it cannot be asked.
std::int64_t count_in(const Db& db, const std::string& sql);

void write_file(const std::filesystem::path& path, const std::string& bytes);
// Noise over the first page after its header (its schema lost, the header kept), or over three
// pages in the middle of the file.
void damage_first_page(const std::filesystem::path& file);
void damage_middle(const std::filesystem::path& file);
// The pages of a file's schema (its bytes, of 4096-byte pages): the first, an interior page, and
// the leaves it names.
std::vector<std::uint32_t> schema_pages(const std::string& bytes);
// Noise over these pages of the file.
void overwrite_pages(const std::filesystem::path& file, const std::vector<std::uint32_t>& pages);

// A small file system at `at`, unmounted at the end; not mounted where that is not permitted.
struct SmallDisk {
  SmallDisk(const std::filesystem::path& at, const std::string& size);
  ~SmallDisk();
  std::filesystem::path at;
  bool mounted = false;
  std::string why_not;
};
// Fills the disk of `folder` until `left` bytes are free there (with the file `filler`).
void leave_free(const std::filesystem::path& folder, const std::filesystem::path& filler, std::uint64_t left);

// A small disk stood in for by what the free room is said to be.
struct FreeRoom {
  explicit FreeRoom(FreeRoomReader reader) { set_free_room_reader(std::move(reader)); }
  ~FreeRoom() { set_free_room_reader({}); }
};

}  // namespace quillo::testing
