#pragma once
// A reader of the SQLite file format of our own, for a file the library refuses as a whole: its
// header (bytes 0-99) damaged, or the schema on its first page lost. The library here has neither
// the page table nor the recovery API, so the pages are read as the format documents them: b-tree
// page headers, cell pointers, varints, records and overflow chains. Nothing in the file is
// trusted before it is checked against the page it is on and the file's length.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/error.hpp"

namespace quillo::pages {

struct Value {
  enum class Type { Null, Integer, Real, Text, Blob };
  Type type = Type::Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string bytes;  // of a text or a blob
};

struct Row {
  std::int64_t rowid = 0;
  std::vector<Value> values;
};

// What a header says, or what the pages show where it is damaged.
struct Header {
  std::uint32_t page_size = 0;
  std::uint8_t reserved = 0;  // bytes at the end of each page
  std::uint32_t page_count = 0;
  std::uint32_t freelist_trunk = 0;
  std::uint32_t freelist_count = 0;
  std::uint32_t text_encoding = 1;  // 1 UTF-8, 2 UTF-16le, 3 UTF-16be
};

// A row of the schema table found on a page: what the table or index is called and where its
// b-tree begins.
struct SchemaEntry {
  std::string type, name, table;
  std::uint32_t root = 0;
  std::string sql;
};

// The varint of the format at `p` (at most 9 bytes, none past `end`); answers the bytes it took,
// 0 when it runs past the end.
std::size_t read_varint(const std::uint8_t* p, const std::uint8_t* end, std::int64_t& out);
// A record (header of serial types, then the values) as the whole payload of one cell; none
// when its header and its body do not add up to the payload.
std::optional<std::vector<Value>> decode_record(const std::string& payload);

// The 100 header bytes for `h`, as a new file of this library's version would have them (rollback
// journal, no free pages listed unless `h` names them).
std::string header_bytes(const Header& h);

class PageFile {
public:
  static Result<PageFile> open(const std::filesystem::path& file);

  // The header as stored, when it is whole: the magic text, a page size of the format, and a
  // page 1 that begins with a b-tree page at that size.
  std::optional<Header> stored_header() const;
  // What the pages show: the page size at which the pages begin as b-tree pages, the count from
  // the file's length, the encoding of the texts; no free page list.
  // None when no page size fits (not a database file, or one overwritten whole).
  std::optional<Header> inferred_header() const;
  // The stored header when whole, else the inferred one.
  std::optional<Header> header() const;

  // The roots of the table b-trees found: pages no table interior page names as a child and no
  // free page list holds, in page order. A table whose interior pages were lost shows as several
  // roots.
  std::vector<std::uint32_t> table_roots() const;
  // Each row of the b-tree at `root`, in its pages' order, until `row` answers false. Cells that
  // cannot be read (a cell pointer out of its page, a broken overflow chain, a record that does
  // not add up) are skipped and counted in `skipped`, as are child pages that are not table pages.
  void for_each_row(std::uint32_t root, const std::function<bool(Row&&)>& row, std::size_t* skipped = nullptr) const;
  // The rows of the schema table on every table page found (page 1 and its leaves, or leaves it
  // lost): the roots of the tables they name.
  std::vector<SchemaEntry> schema_entries() const;
  // The pages the free page list holds (trunks and leaves), from the stored header's list or,
  // without one, from the trunk pages found.
  std::set<std::uint32_t> free_pages() const;

  // Asked as the reader goes through the file: true ends what it does early (a quit), its answer
  // then holding what it found until then. None: it reads to the end.
  void stop_when(std::function<bool()> stop) { stop_ = std::move(stop); }
  bool stopping() const { return stop_ && stop_(); }

  std::uint32_t page_size() const { return header_.page_size; }
  std::uint32_t page_count() const { return header_.page_count; }
  std::uint64_t file_size() const { return size_; }

  PageFile(PageFile&&) noexcept;
  PageFile& operator=(PageFile&&) noexcept;
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;
  ~PageFile();

private:
  PageFile() = default;
  const std::uint8_t* page(std::uint32_t number) const;  // none past the end
  std::uint32_t usable() const { return header_.page_size - header_.reserved; }
  bool plausible_btree(std::uint32_t number, std::uint32_t page_size, std::uint32_t usable) const;
  std::uint8_t type_of(std::uint32_t number) const;  // 0 when not a plausible b-tree page
  bool cell_payload(const std::uint8_t* pg, std::uint32_t number, std::uint32_t at, std::int64_t& rowid,
                    std::string& payload) const;

  const std::uint8_t* data_ = nullptr;
  std::uint64_t size_ = 0;
  Header header_{};
  std::function<bool()> stop_;
};

}  // namespace quillo::pages
