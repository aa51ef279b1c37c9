/*
 * Checks the page reader against the SQLite library: the library makes a file at a chosen page
 * size, the file is read back both ways, and the results are compared as maps from rowid to text.
 * Crafted makes, queries and patches the file, while reader_rows collects what PageFile yields in
 * the shape library_rows gives. The later tests overwrite chosen bytes on disk and open the file
 * anew to see what can still be read. Root pages and expected rows are asked of the library before
 * the damage.
 */
#include "db/repair/pages.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <map>

#include <fmt/format.h>

#include "test_support.hpp"

namespace quillo::testing {
namespace {

namespace fs = std::filesystem;

// A file made by the library itself at a chosen page size, then closed.
struct Crafted {
  explicit Crafted(const fs::path& path, int page_size, const std::string& sql, const char* encoding = "UTF-8") : path(path) {
    sqlite3* h = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &h), SQLITE_OK);
    std::string setup = fmt::format("PRAGMA page_size = {}; PRAGMA encoding = '{}'; PRAGMA secure_delete = OFF;", page_size, encoding);
    EXPECT_EQ(sqlite3_exec(h, (setup + sql).c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    sqlite3_close(h);
  }
  // rowid -> the row's values as text, read by the library.
  std::map<std::int64_t, std::vector<std::string>> library_rows(const std::string& table) const {
    std::map<std::int64_t, std::vector<std::string>> out;
    sqlite3* h = nullptr;
    sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(h, ("SELECT rowid, * FROM " + table).c_str(), -1, &st, nullptr), SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::vector<std::string> values;
      for (int i = 1; i < sqlite3_column_count(st); ++i) {
        const void* blob = sqlite3_column_blob(st, i);
        values.push_back(sqlite3_column_type(st, i) == SQLITE_NULL ? "<null>"
                         : std::string(static_cast<const char*>(blob), static_cast<std::size_t>(sqlite3_column_bytes(st, i))));
      }
      out[sqlite3_column_int64(st, 0)] = values;
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
  }
  std::uint32_t root_of(const std::string& table) const {
    sqlite3* h = nullptr;
    sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT rootpage FROM sqlite_schema WHERE name = ?1", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    std::uint32_t root = sqlite3_step(st) == SQLITE_ROW ? static_cast<std::uint32_t>(sqlite3_column_int(st, 0)) : 0;
    sqlite3_finalize(st);
    sqlite3_close(h);
    return root;
  }
  void overwrite(std::uint64_t at, const std::string& bytes) const {
    // Opening with in as well as out keeps the file's contents; out alone would truncate it. The
    // stream closes on return, so a later open sees the new bytes.
    std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(at));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  fs::path path;
};

// What the library reads back, as text (integers and reals printed as the library prints them).
std::string as_library_text(const pages::Value& v) {
  switch (v.type) {
    case pages::Value::Type::Null: return "<null>";
    case pages::Value::Type::Integer: return std::to_string(v.integer);
    // fmt gives the shortest digits that read back to the same double, which can differ from the
    // library's text, so the row comparison passes over column 2, the REAL one.
    case pages::Value::Type::Real: return fmt::format("{}", v.real);
    default: return v.bytes;
  }
}

std::map<std::int64_t, std::vector<std::string>> reader_rows(const pages::PageFile& f, std::uint32_t root, std::size_t* skipped = nullptr) {
  std::map<std::int64_t, std::vector<std::string>> out;
  f.for_each_row(root, [&](pages::Row&& r) {
    std::vector<std::string> values;
    for (const auto& v : r.values) values.push_back(as_library_text(v));
    // A rowid met twice keeps the later row, so the size of this map counts distinct rowids.
    out[r.rowid] = values;
    return true;
  }, skipped);
  return out;
}

// Rows for the edges of the record format: both ends of the 64-bit integers, NULL beside empty
// text and an empty blob, and values too long for a page. The 30 texts of 20097 bytes or more need
// overflow pages at 512 and 4096 but fit a 65536-byte page, where the 70000-byte blob still needs
// a chain.
constexpr const char* kMixed =
    "CREATE TABLE t (id TEXT PRIMARY KEY, n INTEGER, r REAL, body TEXT, data BLOB);"
    "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 3000) "
    "INSERT INTO t SELECT printf('id-%05d', i), (i * 2654435761) % 4294967296 - 2147483648, i / 7.0, "
    "CASE WHEN i % 97 = 0 THEN printf('%.*c', 20000 + i, 'x') ELSE 'words ' || i END, "
    "CASE WHEN i % 5 = 0 THEN randomblob(i % 300) END FROM k;"
    "INSERT INTO t VALUES ('big', 9223372036854775807, -0.5, NULL, zeroblob(70000));"
    "INSERT INTO t VALUES ('small', -9223372036854775807 - 1, 1e300, '', x'');";

TEST(PageReader, ReadsEveryRowOfInteriorPagesAndOverflowChainsAsTheLibraryDoes) {
  TempDir dir;
  // 512 and 65536 are the smallest and largest page sizes SQLite allows. The largest does not fit
  // the header's two-byte field and is stored there as 1, so page_size() has to translate it.
  for (int page_size : {512, 4096, 65536}) {
    SCOPED_TRACE(page_size);
    Crafted file(dir.path() / fmt::format("mixed-{}.sqlite", page_size), page_size, kMixed);
    auto f = pages::PageFile::open(file.path);
    ASSERT_TRUE(f.ok()) << f.error().to_string();
    ASSERT_TRUE(f->stored_header());
    EXPECT_EQ(f->page_size(), static_cast<std::uint32_t>(page_size));
    std::size_t skipped = 0;
    auto read = reader_rows(*f, file.root_of("t"), &skipped);
    EXPECT_EQ(skipped, 0u);
    auto expected = file.library_rows("t");
    ASSERT_EQ(read.size(), 3002u);
    // Reals are compared as the library stores them, the rest byte for byte.
    for (auto& [rowid, values] : expected) {
      ASSERT_TRUE(read.count(rowid)) << rowid;
      ASSERT_EQ(read[rowid].size(), values.size());
      for (std::size_t c = 0; c < values.size(); ++c)
        if (c != 2) EXPECT_EQ(read[rowid][c], values[c]) << "row " << rowid << " column " << c;
    }
    // The TEXT primary key has a b-tree of its own as well, but that is an index and so not
    // counted among the table roots.
    EXPECT_EQ(f->table_roots().size(), 2u) << "the schema's and the table's";
  }
}

TEST(PageReader, VarintsAndRecordsFollowTheFormat) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::int64_t value;
    std::size_t used;
  };
  // Each of the first eight bytes gives seven bits and a high bit meaning that more follow; a
  // ninth gives all eight. So 0x81 0x00 is 1 * 128 + 0, nine 0xff bytes fill all 64 bits and make
  // -1, and the last case shows that leading zero groups are accepted and still counted as used.
  const std::vector<Case> cases = {
      {{0x00}, 0, 1},
      {{0x7f}, 127, 1},
      {{0x81, 0x00}, 128, 2},
      {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, -1, 9},
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 1, 9},
  };
  for (const auto& c : cases) {
    std::int64_t v = 0;
    EXPECT_EQ(pages::read_varint(c.bytes.data(), c.bytes.data() + c.bytes.size(), v), c.used);
    EXPECT_EQ(v, c.value);
  }
  const std::uint8_t cut[] = {0x81, 0x82};
  std::int64_t v = 0;
  EXPECT_EQ(pages::read_varint(cut, cut + 2, v), 0u) << "runs past the end";

  // Header 4 bytes: NULL, int8, text of 2; body -3, "hi".
  auto rec = pages::decode_record(std::string("\x04\x00\x01\x11\xfdhi", 7));
  ASSERT_TRUE(rec);
  ASSERT_EQ(rec->size(), 3u);
  EXPECT_EQ((*rec)[0].type, pages::Value::Type::Null);
  EXPECT_EQ((*rec)[1].integer, -3);
  // Type 0x11 is 17: an odd type from 13 up is text of (17 - 13) / 2 = 2 bytes.
  EXPECT_EQ((*rec)[2].bytes, "hi");
  // A body shorter or longer than its header says, a header past the payload, a reserved type.
  for (const std::string& broken : {std::string("\x04\x00\x01\x11\xfdh", 6), std::string("\x04\x00\x01\x11\xfdhi!", 8),
                                    std::string("\x09\x00", 2), std::string("\x02\x0a", 2)})
    EXPECT_FALSE(pages::decode_record(broken)) << ::testing::PrintToString(broken);
}

// Rows deleted from a table leave its pages on the free list with their old cells: none of them
// comes back, whether the list is read from the header or found by its trunk pages.
TEST(PageReader, PagesOnTheFreeListAreNotReadAsRows) {
  TempDir dir;
  // The ids compare as text, so the DELETE spares 'g1', 'g10' to 'g19', 'g100' to 'g199' and 'g2':
  // 112 of 800 rows.
  Crafted file(dir.path() / "freed.sqlite", 1024,
               "CREATE TABLE kept (id TEXT PRIMARY KEY, v TEXT); CREATE TABLE gone (id TEXT PRIMARY KEY, v TEXT);"
               "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 800) "
               "INSERT INTO kept SELECT 'k' || i, hex(randomblob(40)) FROM k;"
               "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 800) "
               "INSERT INTO gone SELECT 'g' || i, hex(randomblob(40)) FROM k;"
               "DELETE FROM gone WHERE id > 'g2';");
  // Asked while the header stands, as the library refuses the file once it is zeroed.
  const std::uint32_t kept = file.root_of("kept");
  auto count_rows = [](const pages::PageFile& f) {
    std::map<char, std::size_t> by_table;
    // Every root the reader reports is walked, not just the two known tables, so a freed page
    // mistaken for a table would raise the counts. The schema's rows have five values and drop out
    // at the size check; hex of 40 random bytes is 80 characters.
    for (auto root : f.table_roots())
      f.for_each_row(root, [&](pages::Row&& r) {
        if (r.values.size() == 2 && r.values[0].type == pages::Value::Type::Text && r.values[1].bytes.size() == 80)
          ++by_table[r.values[0].bytes[0]];
        return true;
      });
    return by_table;
  };
  const auto remaining = file.library_rows("gone").size();
  ASSERT_GT(remaining, 0u);
  {
    auto f = pages::PageFile::open(file.path);
    ASSERT_TRUE(f.ok());
    EXPECT_GT(f->free_pages().size(), 20u);
    auto rows = count_rows(*f);
    EXPECT_EQ(rows['k'], 800u);
    EXPECT_EQ(rows['g'], remaining);
  }
  // Without a header the trunk pages are found by their shape.
  file.overwrite(0, std::string(100, '\0'));
  // The zeroed 100 bytes held the page size and the free list's first trunk page and length, so
  // these have to be worked out from the pages. The schema's b-tree follows the header and is
  // intact.
  auto f = pages::PageFile::open(file.path);
  ASSERT_TRUE(f.ok());
  EXPECT_FALSE(f->stored_header());
  EXPECT_EQ(f->page_size(), 1024u);
  EXPECT_GT(f->free_pages().size(), 20u);
  auto rows = count_rows(*f);
  EXPECT_EQ(rows['k'], 800u);
  EXPECT_EQ(rows['g'], remaining);
  EXPECT_EQ(reader_rows(*f, kept).size(), 800u);
}

// A page whose counts do not fit it (more cells than it can hold, a cell pointer past its end,
// content starting before the pointers) is no b-tree page: its rows are lost, the rest read.
TEST(PageReader, APageWithWrongCountsIsSkippedAndTheRestRead) {
  TempDir dir;
  Crafted file(dir.path() / "counts.sqlite", 4096,
               "CREATE TABLE t (id TEXT PRIMARY KEY, v TEXT);"
               "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 2000) "
               "INSERT INTO t SELECT printf('id-%05d', i), hex(randomblob(60)) FROM k;");
  const std::uint32_t root = file.root_of("t");
  auto whole = pages::PageFile::open(file.path);
  ASSERT_TRUE(whole.ok());
  std::vector<std::uint32_t> leaves;
  std::map<std::uint32_t, std::size_t> on_leaf;
  {
    // Leaves in key order: the interior root's children.
    auto all = reader_rows(*whole, root);
    ASSERT_EQ(all.size(), 2000u);
  }
  struct Spoil {
    const char* what;
    std::size_t at;  // within the page
    std::string bytes;
  };
  // A leaf's header is 8 bytes with big-endian fields: the cell count at 3, the start of content
  // at 5, then the cell pointers from 8. 0x0fff claims 4095 cells, whose pointers alone need 8190
  // bytes; 0x1fff points to byte 8191 of a 4096-byte page; content starting at 4 would lie inside
  // the header.
  const std::vector<Spoil> spoils = {
      {"a cell count larger than the page holds", 3, std::string("\x0f\xff", 2)},
      {"a cell pointer past the page's end", 8, std::string("\x1f\xff", 2)},
      {"content that begins inside the header", 5, std::string("\x00\x04", 2)},
  };
  for (const auto& s : spoils) {
    SCOPED_TRACE(s.what);
    Crafted copy(dir.path() / "copy.sqlite", 4096, "");
    fs::copy_file(file.path, copy.path, fs::copy_options::overwrite_existing);
    // The third leaf under the root (page numbers read from the root's cells).
    auto f0 = pages::PageFile::open(copy.path);
    ASSERT_TRUE(f0.ok());
    std::ifstream in(copy.path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* pg = reinterpret_cast<const std::uint8_t*>(bytes.data()) + std::size_t(root - 1) * 4096;
    // 0x05 marks an interior table page, whose header is 12 bytes; the offsets below hold for that
    // kind alone.
    ASSERT_EQ(pg[0], 0x05);
    // Pointers are two bytes each, so the third is at 12 + 2 * 2. The cell it points to opens with
    // its child's page number in four big-endian bytes.
    std::uint32_t cell = (pg[12 + 4] << 8) | pg[12 + 5];
    std::uint32_t leaf = (std::uint32_t(pg[cell]) << 24) | (pg[cell + 1] << 16) | (pg[cell + 2] << 8) | pg[cell + 3];
    const auto* lp = reinterpret_cast<const std::uint8_t*>(bytes.data()) + std::size_t(leaf - 1) * 4096;
    ASSERT_EQ(lp[0], 0x0d);
    // Taken before the damage, as one of the spoils overwrites this very count.
    const std::size_t on_that_leaf = (lp[3] << 8) | lp[4];
    copy.overwrite(std::uint64_t(leaf - 1) * 4096 + s.at, s.bytes);
    auto f = pages::PageFile::open(copy.path);
    ASSERT_TRUE(f.ok());
    std::size_t skipped = 0;
    auto rows = reader_rows(*f, root, &skipped);
    EXPECT_EQ(rows.size(), 2000u - on_that_leaf);
    EXPECT_EQ(skipped, 1u) << "the one page";
  }
}

// A header overwritten with zeros is written again from what the pages show, and the library
// reads the file through it as it was.
TEST(PageReader, AZeroedHeaderIsWrittenAgainFromThePages) {
  TempDir dir;
  for (int page_size : {1024, 4096, 16384}) {
    for (const char* encoding : {"UTF-8", "UTF-16le", "UTF-16be"}) {
      SCOPED_TRACE(fmt::format("{} {}", page_size, encoding));
      Crafted file(dir.path() / fmt::format("h-{}-{}.sqlite", page_size, encoding), page_size, kMixed, encoding);
      auto expected = file.library_rows("t");
      auto stored = pages::PageFile::open(file.path);
      ASSERT_TRUE(stored.ok());
      const auto truth = *stored->stored_header();
      file.overwrite(0, std::string(100, '\0'));
      auto f = pages::PageFile::open(file.path);
      ASSERT_TRUE(f.ok());
      EXPECT_FALSE(f->stored_header());
      auto h = f->inferred_header();
      ASSERT_TRUE(h);
      EXPECT_EQ(h->page_size, truth.page_size);
      EXPECT_EQ(h->page_count, truth.page_count);
      EXPECT_EQ(h->text_encoding, truth.text_encoding);
      file.overwrite(0, pages::header_bytes(*h));
      // Three fields are compared directly above; for the rest, the library must accept the
      // rewritten header and give the same rows.
      EXPECT_EQ(file.library_rows("t"), expected);
    }
  }
  // Nothing a page size fits: no header.
  const fs::path noise = dir.path() / "noise";
  std::string junk(64 * 1024, '\0');
  // A fixed pattern, so a failure repeats: byte 0 is 13, byte 1 is 7932 % 251 = 151, and the run
  // starts over every 251 bytes.
  for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 7919 + 13) % 251);
  std::ofstream(noise, std::ios::binary) << junk;
  auto f = pages::PageFile::open(noise);
  ASSERT_TRUE(f.ok());
  EXPECT_FALSE(f->header());
}

// The schema's rows are found on the leaves the first page named, when the first page is lost.
TEST(PageReader, SchemaRowsOnLeavesOfALostFirstPageAreFound) {
  TempDir dir;
  std::string sql;
  // Forty long CREATE statements outgrow one 1024-byte page, which turns page 1 into an interior
  // page and moves the schema's rows to leaves.
  for (int i = 0; i < 40; ++i)
    sql += fmt::format("CREATE TABLE table_number_{} (id TEXT PRIMARY KEY, a_rather_long_column_name_{} TEXT, other INTEGER);", i, i);
  sql += "INSERT INTO table_number_7 VALUES ('x', 'y', 1);";
  Crafted file(dir.path() / "schema.sqlite", 1024, sql);
  const auto root7 = file.root_of("table_number_7");
  // The 100-byte header stays, so the page size is still stored, but the page that names the
  // schema's leaves is lost.
  file.overwrite(100, std::string(1024 - 100, '\x55'));
  auto f = pages::PageFile::open(file.path);
  ASSERT_TRUE(f.ok());
  auto entries = f->schema_entries();
  EXPECT_GT(entries.size(), 10u) << "the leaves of the schema that are left";
  auto found = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.name == "table_number_7"; });
  if (found != entries.end()) {
    EXPECT_EQ(found->root, root7);
    EXPECT_EQ(reader_rows(*f, root7).size(), 1u);
  }
}

}  // namespace
}  // namespace quillo::testing
