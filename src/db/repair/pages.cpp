/*
 * Maps a database file read-only and reads table rows straight from its b-tree pages. Opening
 * settles the page size, page count and text encoding once, from the stored header or from sampled
 * pages, and later reads measure pages by that result. Finding roots comes first: free pages are
 * set aside, the children named by interior pages are struck out, and the table pages left are
 * roots to walk. A walk goes from page to cell, gathers the cell's payload across overflow pages
 * and decodes it into values for the caller's callback. The stop callback is polled during the
 * long scans, so their answers may be partial or empty.
 */
#include "db/repair/pages.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include <fmt/format.h>

namespace quillo::pages {

namespace {

constexpr char kMagic[] = "SQLite format 3";  // with its NUL, 16 bytes
constexpr std::size_t kHeaderSize = 100;
// No payload of ours comes near this; a larger size read from a cell is damage.
constexpr std::int64_t kLargestPayload = std::int64_t{1} << 30;
// How many pages a scan of the whole file reads between two looks at its stop (a few ms' worth).
constexpr std::uint32_t kPagesBetweenLooks = 4096;
// How many pages of one b-tree are read between two.
constexpr std::size_t kTreePagesBetweenLooks = 64;

std::uint32_t be16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
void put16(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>((v >> 8) & 0xff);
  s[at + 1] = static_cast<char>(v & 0xff);
}
void put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
}

// 0x05 is an interior and 0x0d a leaf page of a table; 0x02 and 0x0a are the same pair for an
// index.
bool table_page(std::uint8_t type) { return type == 0x05 || type == 0x0d; }
bool interior(std::uint8_t type) { return type == 0x02 || type == 0x05; }

// The fifth column, the SQL text, is not tested for its type because SQLite stores NULL there for
// the indexes it makes itself.
bool schema_shaped(const std::vector<Value>& v) {
  if (v.size() != 5 || v[0].type != Value::Type::Text || v[1].type != Value::Type::Text ||
      v[2].type != Value::Type::Text || v[3].type != Value::Type::Integer)
    return false;
  const std::string& t = v[0].bytes;
  return t == "table" || t == "index" || t == "trigger" || t == "view";
}

// The payload a table leaf keeps on its own page, the rest going to overflow pages.
std::int64_t local_payload(std::int64_t payload, std::uint32_t usable) {
  // With 4096 usable bytes x is 4061 and m is 489. A payload of 5000 gives k = 489 + 4511 % 4092 =
  // 908, so 908 bytes stay and 4092 fill one overflow page exactly. A payload of 4500 gives k =
  // 4500, over x, so only 489 stay.
  const std::int64_t u = usable, x = u - 35;
  if (payload <= x) return payload;
  const std::int64_t m = ((u - 12) * 32 / 255) - 23;
  const std::int64_t k = m + ((payload - m) % (u - 4));
  return k <= x ? k : m;
}

}  // namespace

// Each of the first eight bytes gives seven bits, its high bit saying that another follows; a
// ninth gives all eight, making 64. The bytes 0x81 0x00 read as 1 * 128 + 0 = 128. `out` is
// written only on success.
std::size_t read_varint(const std::uint8_t* p, const std::uint8_t* end, std::int64_t& out) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 9; ++i) {
    if (p + i >= end) return 0;
    if (i == 8) {
      v = (v << 8) | p[i];
      out = static_cast<std::int64_t>(v);
      return 9;
    }
    v = (v << 7) | (p[i] & 0x7f);
    if (!(p[i] & 0x80)) {
      out = static_cast<std::int64_t>(v);
      return i + 1;
    }
  }
  return 0;
}

std::optional<std::vector<Value>> decode_record(const std::string& payload) {
  const auto* begin = reinterpret_cast<const std::uint8_t*>(payload.data());
  const auto* end = begin + payload.size();
  std::int64_t header_size = 0;
  std::size_t used = read_varint(begin, end, header_size);
  // The header size counts its own varint, so it can't be smaller than the bytes just used.
  if (!used || header_size < static_cast<std::int64_t>(used) || header_size > static_cast<std::int64_t>(payload.size()))
    return std::nullopt;
  std::vector<std::int64_t> types;
  const auto* p = begin + used;
  const auto* header_end = begin + header_size;
  while (p < header_end) {
    std::int64_t t = 0;
    std::size_t n = read_varint(p, header_end, t);
    // Serial types 10 and 11 are reserved by the format and have no known width, so the values
    // after one could not be located.
    if (!n || t < 0 || t == 10 || t == 11) return std::nullopt;
    types.push_back(t);
    p += n;
  }
  std::vector<Value> out;
  out.reserve(types.size());
  const auto* body = header_end;
  for (std::int64_t t : types) {
    Value v;
    std::size_t width = 0;
    if (t == 0) {
      v.type = Value::Type::Null;
    } else if (t <= 6) {
      // Indexed by serial type: types 5 and 6 are 6 and 8 bytes wide, not 5 and 6.
      static constexpr std::size_t kWidths[] = {0, 1, 2, 3, 4, 6, 8};
      width = kWidths[t];
      if (body + width > end) return std::nullopt;
      std::uint64_t u = 0;
      for (std::size_t i = 0; i < width; ++i) u = (u << 8) | body[i];
      // Sign-extended from its width.
      if (width < 8 && (body[0] & 0x80)) u |= ~std::uint64_t{0} << (8 * width);
      v.type = Value::Type::Integer;
      v.integer = static_cast<std::int64_t>(u);
    } else if (t == 7) {
      width = 8;
      if (body + width > end) return std::nullopt;
      std::uint64_t u = 0;
      for (std::size_t i = 0; i < 8; ++i) u = (u << 8) | body[i];
      v.type = Value::Type::Real;
      std::memcpy(&v.real, &u, sizeof u);
    } else if (t == 8 || t == 9) {
      v.type = Value::Type::Integer;
      // Types 8 and 9 are the integers 0 and 1 themselves; they take no bytes of the body, so
      // `width` stays 0.
      v.integer = t - 8;
    } else {
      // Even types are blobs and odd ones texts: 23 is a text of (23 - 12) / 2 = 5 bytes, 12 an
      // empty blob and 13 an empty text.
      width = static_cast<std::size_t>((t - 12) / 2);
      // Compared with the bytes left, not added to `body` first, since a damaged type can give a
      // width large enough to overflow the pointer.
      if (width > static_cast<std::size_t>(end - body)) return std::nullopt;
      v.type = (t % 2 == 0) ? Value::Type::Blob : Value::Type::Text;
      v.bytes.assign(reinterpret_cast<const char*>(body), width);
    }
    body += width;
    out.push_back(std::move(v));
  }
  // Bytes left over mean the serial types do not describe this body, so the values decoded so far
  // are dropped too.
  if (body != end) return std::nullopt;
  return out;
}

std::string header_bytes(const Header& h) {
  std::string s(kHeaderSize, '\0');
  std::memcpy(s.data(), kMagic, sizeof kMagic);
  // 65536 does not fit the two-byte field; the format writes it as 1, and stored_header() turns it
  // back.
  put16(s, 16, h.page_size == 65536 ? 1 : h.page_size);
  s[18] = 1;  // a rollback journal: a copy read on its own needs no write log beside it
  s[19] = 1;
  s[20] = static_cast<char>(h.reserved);
  // The format fixes these three payload fractions, and stored_header() refuses a header with
  // other values.
  s[21] = 64;
  s[22] = 32;
  s[23] = 32;
  put32(s, 24, 1);  // change counter, the same as the "valid for" below so the page count holds
  put32(s, 28, h.page_count);
  put32(s, 32, h.freelist_trunk);
  put32(s, 36, h.freelist_count);
  put32(s, 40, 1);  // schema cookie
  put32(s, 44, 4);  // schema format
  put32(s, 56, h.text_encoding);
  put32(s, 92, 1);
  put32(s, 96, SQLITE_VERSION_NUMBER);
  return s;
}

Result<PageFile> PageFile::open(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return AppError::io(fmt::format("could not open {}: {}", file.string(), std::strerror(errno)));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Kept before close(), which may overwrite errno.
    int err = errno;
    ::close(fd);
    return AppError::io(fmt::format("could not read {}: {}", file.string(), std::strerror(err)));
  }
  PageFile out;
  out.size_ = static_cast<std::uint64_t>(st.st_size);
  // mmap() refuses a length of zero, so an empty file keeps a null mapping; both header readers
  // turn it down by its size before touching the data.
  if (out.size_ > 0) {
    void* m = ::mmap(nullptr, out.size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (m == MAP_FAILED) {
      int err = errno;
      ::close(fd);
      return AppError::io(fmt::format("could not read {}: {}", file.string(), std::strerror(err)));
    }
    // The mapping outlives the descriptor, which can be closed at once.
    out.data_ = static_cast<const std::uint8_t*>(m);
  }
  ::close(fd);
  // Without a header the page size and count stay 0, and page() then answers null for every
  // number.
  if (auto h = out.header()) out.header_ = *h;
  return out;
}

PageFile::PageFile(PageFile&& o) noexcept : data_(o.data_), size_(o.size_), header_(o.header_), stop_(std::move(o.stop_)) {
  // The mapping has one owner: the source must forget it, or its destructor would unmap pages this
  // object still reads.
  o.data_ = nullptr;
  o.size_ = 0;
}
PageFile& PageFile::operator=(PageFile&& o) noexcept {
  if (this != &o) {
    if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    data_ = o.data_;
    size_ = o.size_;
    header_ = o.header_;
    stop_ = std::move(o.stop_);
    o.data_ = nullptr;
    o.size_ = 0;
  }
  return *this;
}
PageFile::~PageFile() {
  if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

const std::uint8_t* PageFile::page(std::uint32_t number) const {
  if (number == 0 || !header_.page_size || number > header_.page_count) return nullptr;
  // Pages count from 1, so page 3 of 4096 bytes begins at 8192. The product is taken in 64 bits
  // because a file may be larger than 4 GiB.
  return data_ + std::uint64_t{number - 1} * header_.page_size;
}

// Page size and usable size are arguments because this also tests candidate sizes before any
// header is settled. The checks are on structure only: a page that passes may still hold cells
// that can't be read.
bool PageFile::plausible_btree(std::uint32_t number, std::uint32_t page_size, std::uint32_t usable) const {
  const std::uint64_t count = size_ / page_size;
  if (number == 0 || number > count || usable < 480 || usable > page_size) return false;
  const std::uint8_t* pg = data_ + std::uint64_t{number - 1} * page_size;
  // Page 1 has the 100-byte file header before its b-tree header, yet its cell offsets still count
  // from the start of the page.
  const std::uint32_t at = number == 1 ? kHeaderSize : 0;
  const std::uint8_t type = pg[at];
  if (type != 0x02 && type != 0x05 && type != 0x0a && type != 0x0d) return false;
  // An interior page header has four more bytes, for its rightmost child.
  const std::uint32_t header = interior(type) ? 12 : 8;
  const std::uint32_t cells = be16(pg + at + 3);
  std::uint32_t content = be16(pg + at + 5);
  // A content start of 65536 is stored as 0. On a smaller page that value is over `usable`, so the
  // page is refused below.
  if (content == 0) content = 65536;
  const std::uint32_t freeblock = be16(pg + at + 1);
  // The pointer array ends where free space may begin: an interior page with 10 cells, other than
  // page 1, gives 0 + 12 + 20 = 32. Cell content may not start before it.
  const std::uint32_t pointers_end = at + header + 2 * cells;
  if (pointers_end > usable || content > usable || content < pointers_end || pg[at + 7] > 60) return false;
  if (freeblock != 0 && (freeblock < content || freeblock + 4 > usable)) return false;
  if (interior(type)) {
    const std::uint32_t right = be32(pg + at + 8);
    // Page 1 is the schema's root, so it can't be a child, and a page can't be its own.
    if (right < 2 || right > count || right == number) return false;
  }
  for (std::uint32_t i = 0; i < cells; ++i) {
    const std::uint32_t p = be16(pg + at + header + 2 * i);
    if (p < content || p >= usable) return false;
  }
  return true;
}

std::uint8_t PageFile::type_of(std::uint32_t number) const {
  if (!plausible_btree(number, header_.page_size, usable())) return 0;
  return page(number)[number == 1 ? kHeaderSize : 0];
}

std::optional<Header> PageFile::stored_header() const {
  if (size_ < 512 || std::memcmp(data_, kMagic, sizeof kMagic) != 0) return std::nullopt;
  std::uint32_t page_size = be16(data_ + 16);
  if (page_size == 1) page_size = 65536;
  // A power of two has a single bit set, so clearing its lowest bit must leave zero.
  if (page_size < 512 || page_size > 65536 || (page_size & (page_size - 1)) != 0) return std::nullopt;
  if (data_[21] != 64 || data_[22] != 32 || data_[23] != 32) return std::nullopt;
  Header h;
  h.page_size = page_size;
  h.reserved = data_[20];
  // Counted from the file's length, not from the count stored at byte 28, so that each page number
  // accepted lies within the mapping.
  h.page_count = static_cast<std::uint32_t>(size_ / page_size);
  h.freelist_trunk = be32(data_ + 32);
  h.freelist_count = be32(data_ + 36);
  h.text_encoding = be32(data_ + 56);
  if (h.text_encoding < 1 || h.text_encoding > 3) return std::nullopt;
  if (h.page_count == 0 || !plausible_btree(1, page_size, page_size - h.reserved)) return std::nullopt;
  return h;
}

std::optional<Header> PageFile::inferred_header() const {
  struct Fit {
    std::uint32_t page_size;
    double pages;  // b-tree pages estimated over the whole file
  };
  std::vector<Fit> fits;
  for (std::uint32_t p = 512; p <= 65536; p *= 2) {
    const std::uint64_t count = size_ / p;
    if (count == 0) break;
    // A lone page can only be page 1, which is tested with its file header offset; larger files
    // are judged by the pages after it.
    if (count == 1) {
      fits.push_back({p, plausible_btree(1, p, p) ? 1.0 : 0.0});
      continue;
    }
    // At most a few thousand pages, spread over the file, tell the size.
    const std::uint64_t samples = std::min<std::uint64_t>(count - 1, 4096);
    std::uint64_t valid = 0;
    for (std::uint64_t i = 0; i < samples; ++i) {
      // Spreads the samples evenly from page 2 on. With 10001 pages and 4096 samples the numbers
      // run 2, 4, 6 and so on up to 9999; with 4097 pages or fewer each page after the first is
      // tested once.
      auto number = static_cast<std::uint32_t>(2 + i * (count - 1) / samples);
      if (plausible_btree(number, p, p)) ++valid;
    }
    // Scaled up to the whole file so that sizes with different page counts compare: 1024 valid of
    // 4096 samples over 10000 pages count as 2500.
    fits.push_back({p, static_cast<double>(valid) * static_cast<double>(count - 1) / static_cast<double>(samples)});
  }
  double most = 0;
  for (const auto& f : fits) most = std::max(most, f.pages);
  if (most < 1) return std::nullopt;
  // A size half the true one finds the same pages (and a little noise between them), one twice
  // as big half of them: the largest size that finds nearly all is the one.
  Header h;
  // Sizes were added in ascending order, so the last one to pass wins. Estimates of 100 at 2048,
  // 98 at 4096 and 49 at 8192 set the bar at 90 and choose 4096.
  for (const auto& f : fits)
    if (f.pages >= 0.9 * most) h.page_size = f.page_size;
  h.page_count = static_cast<std::uint32_t>(size_ / h.page_size);

  // The probe borrows this object's mapping to read rows under the inferred header. It must let go
  // of it before it is destroyed, so no return may come between here and the reset of its `data_`.
  PageFile probe;
  probe.data_ = data_;
  probe.size_ = size_;
  probe.header_ = h;
  // Texts of the first leaves tell the encoding: UTF-16 puts a zero beside each Latin letter.
  std::size_t odd_zeros = 0, even_zeros = 0, letters = 0;
  for (std::uint32_t n = 1; n <= h.page_count && letters < 4096; ++n) {
    if (n % kPagesBetweenLooks == 0 && stopping()) break;
    // Only leaves are read, so each walk below stays on one b-tree page and its overflow chains.
    if (probe.type_of(n) != 0x0d) continue;
    probe.for_each_row(n, [&](Row&& row) {
      for (const auto& v : row.values) {
        if (v.type != Value::Type::Text) continue;
        for (std::size_t i = 0; i < v.bytes.size(); ++i) {
          ++letters;
          if (v.bytes[i] == '\0') ++((i % 2) ? odd_zeros : even_zeros);
        }
      }
      return letters < 4096;
    });
  }
  // Little-endian UTF-16 stores "A" as 41 00, with the zero at an odd offset; big-endian has it at
  // an even one. 4096 bytes of such text hold about 2048 zeros, well over the bar of 1024.
  // Otherwise the default, UTF-8, stands.
  if (odd_zeros > letters / 4) h.text_encoding = 2;
  else if (even_zeros > letters / 4) h.text_encoding = 3;
  probe.data_ = nullptr;
  // The free page list is left out: what reads the file needs only the b-trees.
  return h;
}

std::optional<Header> PageFile::header() const {
  if (auto h = stored_header()) return h;
  return inferred_header();
}

std::vector<std::uint32_t> PageFile::table_roots() const {
  const auto free = free_pages();
  std::vector<std::uint8_t> types(header_.page_count + 1, 0);
  std::vector<bool> named(header_.page_count + 1, false);
  for (std::uint32_t n = 1; n <= header_.page_count; ++n) {
    // A stop gives no roots at all: with only some interior pages read, children not yet named
    // would pass for roots.
    if (n % kPagesBetweenLooks == 0 && stopping()) return {};
    // A freed page can still hold its old b-tree content; leaving its type 0 keeps deleted rows
    // from showing up as a table.
    if (free.count(n)) continue;
    types[n] = type_of(n);
    if (types[n] != 0x05) continue;
    const std::uint8_t* pg = page(n);
    const std::uint32_t at = n == 1 ? kHeaderSize : 0;
    const std::uint32_t cells = be16(pg + at + 3);
    auto name = [&](std::uint32_t child) {
      if (child >= 1 && child <= header_.page_count && child != n) named[child] = true;
    };
    for (std::uint32_t i = 0; i < cells; ++i) name(be32(pg + be16(pg + at + 12 + 2 * i)));
    name(be32(pg + at + 8));
  }
  std::vector<std::uint32_t> roots;
  // Needs a pass of its own, since a child may have a lower page number than the parent that names
  // it.
  for (std::uint32_t n = 1; n <= header_.page_count; ++n)
    if (table_page(types[n]) && !named[n]) roots.push_back(n);
  return roots;
}

bool PageFile::cell_payload(const std::uint8_t* pg, std::uint32_t number, std::uint32_t at, std::int64_t& rowid,
                            std::string& payload) const {
  const std::uint32_t u = usable();
  const std::uint8_t* end = pg + u;
  const std::uint8_t* p = pg + at;
  std::int64_t size = 0;
  std::size_t n = read_varint(p, end, size);
  // The bound also limits how much memory a damaged size can make the overflow loop gather.
  if (!n || size < 0 || size > kLargestPayload) return false;
  p += n;
  n = read_varint(p, end, rowid);
  if (!n) return false;
  p += n;
  const std::int64_t local = local_payload(size, u);
  if (p + local > end) return false;
  payload.assign(reinterpret_cast<const char*>(p), static_cast<std::size_t>(local));
  if (local == size) return true;
  if (p + local + 4 > end) return false;
  std::uint32_t next = be32(p + local);
  // Pages already used, starting with the cell's own, so a chain that loops back fails instead of
  // repeating content.
  std::set<std::uint32_t> seen{number};
  while (static_cast<std::int64_t>(payload.size()) < size) {
    const std::uint8_t* over = page(next);
    if (!over || next < 2 || !seen.insert(next).second) return false;
    // Each overflow page begins with the four-byte number of the next one; the last page gives
    // only the bytes still missing.
    const std::size_t take = std::min<std::size_t>(u - 4, static_cast<std::size_t>(size) - payload.size());
    payload.append(reinterpret_cast<const char*>(over + 4), take);
    next = be32(over);
  }
  return true;
}

void PageFile::for_each_row(std::uint32_t root, const std::function<bool(Row&&)>& row, std::size_t* skipped) const {
  // An explicit stack, so that a damaged tree of great depth can't exhaust the call stack.
  std::vector<std::uint32_t> stack{root};
  std::set<std::uint32_t> seen;
  auto skip = [&] {
    if (skipped) ++*skipped;
  };
  while (!stack.empty()) {
    const std::uint32_t n = stack.back();
    stack.pop_back();
    // A page reached twice, through a cycle or two parents, is read only once and not counted as
    // skipped.
    if (!seen.insert(n).second) continue;
    if (seen.size() % kTreePagesBetweenLooks == 0 && stopping()) return;
    const std::uint8_t type = type_of(n);
    if (!table_page(type)) {
      // Counts one for the page, however many rows it or the pages below it held.
      skip();
      continue;
    }
    const std::uint8_t* pg = page(n);
    const std::uint32_t at = n == 1 ? kHeaderSize : 0;
    const std::uint32_t cells = be16(pg + at + 3);
    if (type == 0x05) {
      // Children onto the stack last first, so they are read in key order.
      stack.push_back(be32(pg + at + 8));
      // For children A and B and rightmost R the pushes are R, B, A, so A is taken off first.
      for (std::uint32_t i = cells; i-- > 0;) stack.push_back(be32(pg + be16(pg + at + 12 + 2 * i)));
      continue;
    }
    for (std::uint32_t i = 0; i < cells; ++i) {
      Row r;
      std::string payload;
      if (!cell_payload(pg, n, be16(pg + at + 8 + 2 * i), r.rowid, payload)) {
        skip();
        continue;
      }
      auto values = decode_record(payload);
      if (!values) {
        skip();
        continue;
      }
      r.values = std::move(*values);
      if (!row(std::move(r))) return;
    }
  }
}

std::vector<SchemaEntry> PageFile::schema_entries() const {
  std::vector<SchemaEntry> out;
  for (std::uint32_t root : table_roots()) {
    bool first = true, schema = false;
    for_each_row(root, [&](Row&& r) {
      // The first readable row decides for the whole tree; any other table is left after that one
      // row.
      if (first) schema = schema_shaped(r.values);
      first = false;
      if (!schema) return false;
      // Views and triggers have root 0 and are left out here. The upper bound also makes the cast
      // to 32 bits lossless.
      if (schema_shaped(r.values) && r.values[3].integer > 0 && r.values[3].integer <= header_.page_count)
        out.push_back({r.values[0].bytes, r.values[1].bytes, r.values[2].bytes,
                       static_cast<std::uint32_t>(r.values[3].integer),
                       r.values[4].type == Value::Type::Text ? r.values[4].bytes : std::string()});
      return true;
    });
  }
  return out;
}

std::set<std::uint32_t> PageFile::free_pages() const {
  std::set<std::uint32_t> out;
  // A trunk begins with two four-byte words, the next trunk and its leaf count; 4096 usable bytes
  // leave room for 1024 - 2 = 1022 leaves.
  const std::uint32_t per_trunk = usable() / 4 - 2;
  auto read_trunk = [&](std::uint32_t trunk, std::set<std::uint32_t>& into) -> std::optional<std::uint32_t> {
    const std::uint8_t* pg = page(trunk);
    if (!pg || trunk < 2) return std::nullopt;
    const std::uint32_t leaves = be32(pg + 4);
    if (leaves > per_trunk) return std::nullopt;
    // Gathered apart and merged only once each leaf number has passed, so a damaged trunk adds
    // nothing to `into`.
    std::set<std::uint32_t> found{trunk};
    for (std::uint32_t i = 0; i < leaves; ++i) {
      const std::uint32_t leaf = be32(pg + 8 + 4 * i);
      if (leaf < 2 || leaf > header_.page_count) return std::nullopt;
      found.insert(leaf);
    }
    into.insert(found.begin(), found.end());
    return be32(pg);
  };
  if (auto stored = stored_header()) {
    std::uint32_t trunk = stored->freelist_trunk;
    // The guard ends a list whose trunks form a loop; a damaged trunk ends it too, and the pages
    // found before it are kept.
    for (std::uint32_t guard = 0; trunk != 0 && guard <= header_.page_count; ++guard) {
      auto next = read_trunk(trunk, out);
      if (!next) break;
      trunk = *next;
    }
    return out;
  }
  // No header to name the list: every page shaped as a trunk that lists some leaves.
  for (std::uint32_t n = 2; n <= header_.page_count; ++n) {
    if (n % kPagesBetweenLooks == 0 && stopping()) break;
    if (type_of(n)) continue;
    const std::uint8_t* pg = page(n);
    const std::uint32_t next = be32(pg);
    // A next trunk of 0 is accepted, as it marks the end of a list. Asking for at least one leaf
    // keeps zero-filled pages from passing as trunks.
    if (next > header_.page_count || next == n || be32(pg + 4) == 0) continue;
    std::set<std::uint32_t> found;
    if (read_trunk(n, found)) out.insert(found.begin(), found.end());
  }
  return out;
}

}  // namespace quillo::pages
