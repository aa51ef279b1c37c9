/*
 * Builds data files for the repair's tests, spoils them in repeatable ways and counts what is
 * left. generate fills a database and closes it; the damage functions then write over the file's
 * bytes directly, on the assumption of 4096-byte pages. counts_of and figures turn a database into
 * numbers that can be compared before and after a repair. SmallDisk and leave_free set up a file
 * system with little room.
 */
#include "db/repair_support.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>

#include <fmt/format.h>

namespace quillo::testing {

namespace fs = std::filesystem;

void generate(const Db& db, int tasks, int notes) {
  auto run = [&](const std::string& sql) { ASSERT_TRUE(db_execute(db, Stmt(sql)).ok()) << sql; };
  // Ids are computed from i alone, so the later statements can write the same expression to point
  // at a row without looking it up.
  run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30) "
      "INSERT INTO projects (id, name, color, position, created_at) "
      "SELECT printf('0198aaaa-%04x-7000-8000-%012x', i, i), 'Project ' || i, '#445566', i + 1, '2026-01-05T09:00:00+00:00' FROM n");
  // i is split over the first two groups of the id: task 70000 gives 1 and 4464, so
  // '01980001-1170-...'. i % 30 + 1 stays within the 30 projects, and a 6000-character note is
  // longer than a 4096-byte page, so it needs overflow pages.
  run(fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
                  "INSERT INTO tasks (id, project_id, title, notes, position, created_at, scheduled_for_date, priority) "
                  "SELECT printf('0198%04x-%04x-7000-8000-%012x', i / 65536, i % 65536, i), "
                  "printf('0198aaaa-%04x-7000-8000-%012x', i % 30 + 1, i % 30 + 1), 'Task ' || i, "
                  "CASE WHEN i % 50 = 0 THEN printf('%.*c', 6000, 'n') ELSE 'notes of task ' || i END, i, "
                  "'2026-01-05T09:00:00+00:00', CASE WHEN i % 3 = 0 THEN '2026-01-06' END, i % 5 FROM n",
                  tasks));
  run(fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
                  "INSERT INTO notes (id, project_id, title, content, created_at, updated_at, pinned) "
                  "SELECT printf('0199%04x-%04x-7000-8000-%012x', i / 65536, i % 65536, i), "
                  "printf('0198aaaa-%04x-7000-8000-%012x', i % 30 + 1, i % 30 + 1), 'Note ' || i, "
                  "'words of note ' || i || ' ' || hex(randomblob(60)), '2026-01-05T09:00:00+00:00', '2026-01-05T10:00:00+00:00', i % 7 = 0 FROM n",
                  notes));
  // Session i belongs to task i, so 2000 tasks give sessions for tasks 1 to 500.
  run(fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
                  "INSERT INTO sessions (id, task_id, type, started_at, ended_at, duration_seconds) "
                  "SELECT printf('019a%04x-%04x-7000-8000-%012x', i / 65536, i % 65536, i), "
                  "printf('0198%04x-%04x-7000-8000-%012x', i / 65536, i % 65536, i), 'focus', '2026-01-05T09:00:00+00:00', "
                  "'2026-01-05T09:25:00+00:00', 1500 FROM n",
                  tasks / 4));
  run("INSERT INTO habits (id, name, color, position, created_at) VALUES "
      "('019b0000-0000-7000-8000-000000000001', 'Walk', '#00aa00', 1, '2026-01-01T08:00:00+00:00')");
  run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
      "INSERT INTO habit_checkins (id, habit_id, date, created_at) SELECT printf('019c0000-0000-7000-8000-%012x', i), "
      "'019b0000-0000-7000-8000-000000000001', date('2025-01-01', '+' || i || ' days'), '2026-01-05T09:00:00+00:00' FROM n");
  // Tags go to notes 1 to 40, so at least 40 notes are needed for the ids to match.
  run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
      "INSERT INTO note_tags (note_id, tag) SELECT printf('0199%04x-%04x-7000-8000-%012x', 0, i, i), 'tag' || (i % 4) FROM n");
  ASSERT_TRUE(db.close().ok());
}

namespace {
constexpr const char* kCounted[] = {"projects", "tasks", "notes", "sessions", "habits", "habit_checkins", "note_tags", "skills"};
}  // namespace

std::map<std::string, std::int64_t> counts_of(const Db& db) {
  std::map<std::string, std::int64_t> out;
  for (const char* table : kCounted) out[table] = count_in(db, std::string("SELECT COUNT(*) FROM ") + table);
  // Asked through the full-text tables, so an index that lost entries shows even when the row
  // counts agree.
  out["tasks found by search"] = count_in(db, "SELECT COUNT(*) FROM tasks_fts WHERE tasks_fts MATCH 'task'");
  out["notes found by search"] = count_in(db, "SELECT COUNT(*) FROM notes_fts WHERE notes_fts MATCH 'words'");
  return out;
}

std::string figures(const std::map<std::string, std::int64_t>& counts) {
  std::string out;
  for (const auto& [k, v] : counts) out += fmt::format("{}{} {}", out.empty() ? "" : ", ", k, v);
  return out;
}

std::int64_t count_in(const Db& db, const std::string& sql) {
  auto n = db_fetch_scalar(db, Stmt(sql));
  // No real count is negative, so a table that cannot be read is not taken for an empty one.
  return n ? *n : -1;
}

void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

void damage_first_page(const fs::path& file) {
  std::string junk(3996, '\0');
  for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 7919 + 13) % 251);
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp(100);
  out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

void damage_middle(const fs::path& file) {
  auto size = fs::file_size(file);
  // Keeps the three pages clear of page 1 and inside the file.
  ASSERT_GT(size, 100'000u);
  std::mt19937 noise(33);
  std::string junk(3 * 4096, '\0');
  for (auto& c : junk) c = static_cast<char>(noise());
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  // Rounded down to a page boundary: a size of 1000000 gives 500000 / 4096 = 122, so byte 499712.
  out.seekp(static_cast<std::streamoff>(size / 2 / 4096 * 4096));
  out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

std::vector<std::uint32_t> schema_pages(const std::string& bytes) {
  std::vector<std::uint32_t> out{1};
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto* p = data + 100;
  EXPECT_EQ(p[0], 0x05) << "the schema spans more than its first page";
  // The offsets below hold for an interior page's 12-byte header, so another kind yields page 1
  // alone.
  if (p[0] != 0x05) return out;
  auto be32 = [](const std::uint8_t* q) { return (std::uint32_t(q[0]) << 24) | (q[1] << 16) | (q[2] << 8) | q[3]; };
  const int cells = (p[3] << 8) | p[4];
  // Cell pointers count from the start of the page, which for page 1 is the start of the file, not
  // from the b-tree header at 100.
  for (int i = 0; i < cells; ++i) out.push_back(be32(data + ((p[12 + 2 * i] << 8) | p[13 + 2 * i])));
  // The rightmost child is held in the header, not in a cell; 3 cells make 5 pages in all.
  out.push_back(be32(p + 8));
  return out;
}

void overwrite_pages(const fs::path& file, const std::vector<std::uint32_t>& pages) {
  std::string junk(4096, '\0');
  for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 7919 + 13) % 251);
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  for (auto page : pages) {
    out.seekp(static_cast<std::streamoff>(page - 1) * 4096);
    out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
}

SmallDisk::SmallDisk(const fs::path& at, const std::string& size) : at(at) {
  fs::create_directories(at);
  mounted = ::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  if (!mounted) why_not = std::strerror(errno);
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH takes the mount away even while files on it are still open, where a plain unmount
  // fails as busy.
  if (mounted) ::umount2(at.c_str(), MNT_DETACH);
}

void leave_free(const fs::path& folder, const fs::path& filler, std::uint64_t left) {
  fs::remove(filler);
  const std::uint64_t free = fs::space(folder).available;
  ASSERT_GT(free, left);
  std::ofstream out(filler, std::ios::binary);
  const std::string block(1 << 16, 'x');
  // Whole 64 KiB blocks are written, so up to 65535 bytes more than left stay free: with 1000000
  // free and 100000 wanted, 13 blocks leave 148032.
  for (std::uint64_t put = 0; put + block.size() <= free - left; put += block.size())
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

}  // namespace quillo::testing
