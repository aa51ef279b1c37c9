#include "db/repair/counts.hpp"

#include <algorithm>
#include <optional>

#include "db/repair/pages.hpp"

namespace quillo::repair {

namespace fs = std::filesystem;

namespace {

// What the damaged file still says of a table's rows: its count, read along the table or, where
// the table's own pages are hurt, along one of its indexes; none when neither can be read.
std::optional<std::int64_t> count_what_is_left(RawFile& f, const std::string& table) {
  if (auto n = f.scalar("SELECT COUNT(*) FROM " + quote_identifier(table))) return *n;
  auto indexes = f.texts("SELECT name FROM pragma_index_list(" + quote_literal(table) + ")");
  if (!indexes) return std::nullopt;
  for (const auto& index : *indexes)
    if (auto n = f.scalar("SELECT COUNT(*) FROM " + quote_identifier(table) + " INDEXED BY " + quote_identifier(index)))
      return *n;
  return std::nullopt;
}

// What our own reader counts along a table's b-tree, where every cell of it reads.
std::optional<std::int64_t> count_by_pages(const pages::PageFile& pages, RawFile& f, const std::string& table) {
  auto root = f.scalar("SELECT rootpage FROM sqlite_schema WHERE type = 'table' AND name = " + quote_literal(table));
  if (!root || *root < 1) return std::nullopt;
  std::int64_t rows = 0;
  std::size_t skipped = 0;
  pages.for_each_row(static_cast<std::uint32_t>(*root), [&](pages::Row&&) {
    ++rows;
    return true;
  }, &skipped);
  if (skipped || pages.stopping()) return std::nullopt;
  return rows;
}

}  // namespace

bool is_search_index(const std::string& table) {
  for (const std::string base : kSearchIndexes)
    if (table == base || table.starts_with(base + "_")) return true;
  return false;
}

Result<std::vector<std::string>> counted_tables(RawFile& f) {
  auto names = QTRY(f.texts(
      "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
      "AND name <> 'schema_migrations' AND sql NOT LIKE 'CREATE VIRTUAL%' ORDER BY name"));
  std::erase_if(names, is_search_index);
  return names;
}

std::vector<TableRows> count_before(const fs::path& damaged, Attempt& attempt) {
  std::vector<TableRows> out;
  // Read only: closing it must not fold a log into the damaged file.
  RawFile f(damaged, true, &attempt);
  if (!f.handle()) return out;
  // A file shorter than its header says (cut off) is refused whole unless the schema may be
  // read as it is; then the tables on the pages that are left still count.
  (void)f.exec("PRAGMA writable_schema = ON");
  auto tables = counted_tables(f);
  if (!tables) return out;
  std::optional<pages::PageFile> pages;
  for (const auto& table : *tables) {
    if (attempt.stopped()) return out;
    auto before = count_what_is_left(f, table);
    // Where the library cannot count along the table, our reader may: its pages may all read.
    if (!before) {
      if (!pages)
        if (auto opened = pages::PageFile::open(damaged)) {
          pages.emplace(std::move(opened).value());
          pages->stop_when(attempt.stop_check());
        }
      if (pages) before = count_by_pages(*pages, f, table);
    }
    out.push_back({table, before, 0});
  }
  return out;
}

Status count_after(RawFile& f, std::vector<TableRows>& tables) {
  for (const auto& table : QTRY(counted_tables(f))) {
    auto rows = QTRY(f.scalar("SELECT COUNT(*) FROM " + quote_identifier(table)));
    auto it = std::find_if(tables.begin(), tables.end(), [&](const TableRows& t) { return t.table == table; });
    if (it == tables.end()) tables.push_back({table, std::nullopt, rows});
    else it->after = rows;
  }
  std::sort(tables.begin(), tables.end(), [](const TableRows& a, const TableRows& b) { return a.table < b.table; });
  return {};
}

bool any_row_readable(const fs::path& file, const std::string& table) {
  RawFile f(file, true);
  if (!f.handle()) return false;
  (void)f.exec("PRAGMA writable_schema = ON");
  for (const char* order : {"", " ORDER BY rowid DESC"}) {
    auto rows = f.texts("SELECT 1 FROM " + quote_identifier(table) + " NOT INDEXED" + order + " LIMIT 1");
    if (rows && !rows->empty()) return true;
  }
  return false;
}

}  // namespace quillo::repair
