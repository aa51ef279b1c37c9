#include "db/task_json.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstring>
#include <functional>

#include <fmt/format.h>
#include <sqlite3.h>

#include "model/records.hpp"
#include "model/utf8.hpp"

namespace quillo {

namespace {

enum class Kind { Text, OptText, Int, OptInt };

struct Member {
  const char* column;
  std::string key;  // what goes before the value: the separator, the quoted name and the colon
  Kind kind;
  std::string name;
};

// The members of a record's compact form, in its order, from its description.
template <Described R>
const std::vector<Member>& members_of() {
  static const std::vector<Member> members = [] {
    std::vector<Member> out;
    for_each_member<R>([&](const auto& m) {
      using M = typename std::decay_t<decltype(m)>::Type;
      Kind kind = std::is_same_v<M, std::string> ? Kind::Text
                  : std::is_same_v<M, OptText>   ? Kind::OptText
                  : std::is_same_v<M, OptInt>    ? Kind::OptInt
                                                 : Kind::Int;
      out.push_back({m.column, std::string(out.empty() ? "{\"" : ",\"") + m.key + "\":", kind, m.key});
    });
    return out;
  }();
  return members;
}

const char* type_name(int type) {
  switch (type) {
    case SQLITE_NULL: return "NULL";
    case SQLITE_INTEGER: return "INTEGER";
    case SQLITE_FLOAT: return "REAL";
    case SQLITE_TEXT: return "TEXT";
    default: return "BLOB";
  }
}

[[noreturn]] void mismatch(const char* column, const char* want, int type) {
  throw DecodeError(fmt::format("error occurred while decoding column \"{}\": mismatched types; expected {}, "
                                "found SQL type {}",
                                column, want, type_name(type)));
}

std::string_view column_text(sqlite3_stmt* st, int col) {
  auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(st, col))) : std::string_view();
}

// Whether any of the 8 bytes needs a look: a control character, '"', '\\' or a non-ASCII byte.
bool word_needs_care(const unsigned char* p) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  auto has_zero = [&](std::uint64_t v) { return (v - ones) & ~v & highs; };
  return ((w - 0x2020202020202020ull) & ~w & highs) | has_zero(w ^ (ones * '"')) | has_zero(w ^ (ones * '\\')) |
         (w & highs);
}

// The answer's text, grown by hand: a value first makes room for the most it can take, then its
// bytes go in without a check each (std::string's push_back and append are a call apiece). The
// string is the answer itself, moved out at the end.
class TextOut {
public:
  // `expect`: the size of the last such answer, so that a list read again (Today's, each time
  // it is shown) is written without growing, each growth filling and copying the whole text.
  explicit TextOut(std::size_t expect) { s_.resize(std::clamp<std::size_t>(expect + expect / 8, 4096, 64 * 1024)); }
  char* room(std::size_t k) {
    if (s_.size() - n_ < k) [[unlikely]]
      grow(k);
    return s_.data() + n_;
  }
  void advance(std::size_t k) { n_ += k; }
  void put(char c) {
    *room(1) = c;
    ++n_;
  }
  void put(std::string_view v) {
    std::memcpy(room(v.size()), v.data(), v.size());
    n_ += v.size();
  }
  std::size_t size() const { return n_; }
  std::string take() && {
    s_.resize(n_);
    return std::move(s_);
  }

private:
  [[gnu::noinline]] void grow(std::size_t k) { s_.resize(std::max(s_.size() * 2, n_ + k)); }

  std::string s_;
  std::size_t n_ = 0;
};

// The same calls on a plain string, for the writers that build theirs by appending.
struct StringOut {
  std::string& s;
  void put(char c) { s.push_back(c); }
  void put(std::string_view v) { s.append(v); }
};

void put_int(TextOut& out, std::int64_t v) {
  char* at = out.room(20);
  out.advance(static_cast<std::size_t>(std::to_chars(at, at + 20, v).ptr - at));
}

// How many bytes from the front need no escape: printable ASCII other than '"' and '\\'.
std::size_t plain_prefix(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  while (i + 8 <= n && !word_needs_care(p + i)) i += 8;
  while (i < n && p[i] >= 0x20 && p[i] < 0x80 && p[i] != '"' && p[i] != '\\') ++i;
  return i;
}

// Writes `text` from byte `i` on (the bytes before it need no escape), escaped as dump_json does,
// with U+FFFD for each byte that starts no well-formed UTF-8 character, and the closing quote.
template <class Out>
bool put_string_rest(Out& out, std::string_view text, std::size_t i) {
  bool replaced = false;
  static const char* hex = "0123456789abcdef";
  auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size(), run = 0;
  while (i < n) {
    if (i + 8 <= n && !word_needs_care(p + i)) {
      i += 8;
      continue;
    }
    unsigned char c = p[i];
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      std::size_t len = utf8::decode(p + i, n - i).length;
      if (len == 0) {
        out.put(text.substr(run, i - run));
        out.put(utf8::kReplacement);
        replaced = true;
        run = ++i;
        continue;
      }
      i += len;
      continue;
    }
    out.put(text.substr(run, i - run));
    switch (c) {
      case '"': out.put("\\\""); break;
      case '\\': out.put("\\\\"); break;
      case '\b': out.put("\\b"); break;
      case '\f': out.put("\\f"); break;
      case '\n': out.put("\\n"); break;
      case '\r': out.put("\\r"); break;
      case '\t': out.put("\\t"); break;
      default: {
        const char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0x0F]};
        out.put(std::string_view(u, 6));
      }
    }
    run = ++i;
  }
  out.put(text.substr(run, n - run));
  out.put('"');
  return replaced;
}

// Most stored text needs no escape: it goes in with its quotes in one copy.
bool put_string(TextOut& out, std::string_view text) {
  const std::size_t n = text.size();
  const std::size_t plain = plain_prefix(reinterpret_cast<const unsigned char*>(text.data()), n);
  if (plain == n) {
    char* at = out.room(n + 2);
    at[0] = '"';
    if (n) std::memcpy(at + 1, text.data(), n);
    at[n + 1] = '"';
    out.advance(n + 2);
    return false;
  }
  out.put('"');
  return put_string_rest(out, text, plain);
}

}  // namespace

void append_json_int(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

bool append_json_string(std::string& out, std::string_view text) {
  StringOut to{out};
  to.put('"');
  return put_string_rest(to, text, 0);
}

namespace {

// The first element of a table: the member names, in order.
std::string table_head(const std::vector<Member>& members) {
  std::string head = "[";
  for (const Member& m : members) {
    if (head.size() > 1) head.push_back(',');
    append_json_string(head, m.name);
  }
  head.push_back(']');
  return head;
}

using StreamFn = std::function<Result<std::uint64_t>(const Stmt&, const std::function<void(sqlite3_stmt*)>&)>;

Result<std::string> fetch_rows_json(const StreamFn& stream, const Stmt& stmt, const std::vector<Member>& members,
                                    JsonRows form = JsonRows::Records) {
  const bool table = form == JsonRows::Table;
  static std::atomic<std::size_t> last_size{0};
  TextOut out(last_size.load(std::memory_order_relaxed));
  out.put('[');
  if (table) out.put(table_head(members));
  std::vector<int> columns(members.size(), -1);
  int id_column = -1;
  bool mapped = false;
  bool first_row = !table;
  auto r = stream(stmt, [&](sqlite3_stmt* st) {
    if (!mapped) {
      int count = sqlite3_column_count(st);
      for (std::size_t m = 0; m < members.size(); ++m) {
        columns[m] = -1;
        for (int c = 0; c < count && columns[m] < 0; ++c)
          if (std::string_view(sqlite3_column_name(st, c)) == members[m].column) columns[m] = c;
        if (columns[m] < 0) throw DecodeError(fmt::format("no column found for name: {}", members[m].column));
      }
      for (std::size_t m = 0; m < members.size(); ++m)
        if (std::string_view(members[m].column) == "id") id_column = columns[m];
      mapped = true;
    }
    if (!first_row) out.put(',');
    first_row = false;
    for (std::size_t m = 0; m < members.size(); ++m) {
      const Member& member = members[m];
      if (!table) out.put(member.key);
      else out.put(m == 0 ? '[' : ',');
      int col = columns[m];
      int type = sqlite3_column_type(st, col);
      switch (member.kind) {
        case Kind::Text:
        case Kind::OptText:
          if (type == SQLITE_TEXT) {
            if (put_string(out, column_text(st, col)))
              note_unreadable_text(member.column, id_column < 0 ? std::string_view() : column_text(st, id_column));
          } else if (type == SQLITE_NULL) {
            out.put(member.kind == Kind::OptText ? std::string_view("null") : std::string_view("\"\""));
          } else {
            mismatch(member.column, "text", type);
          }
          break;
        case Kind::Int:
        case Kind::OptInt:
          if (type == SQLITE_INTEGER) put_int(out, sqlite3_column_int64(st, col));
          else if (type == SQLITE_NULL) out.put(member.kind == Kind::OptInt ? std::string_view("null") : std::string_view("0"));
          else mismatch(member.column, "integer", type);
          break;
      }
    }
    out.put(table ? ']' : '}');
  });
  if (!r) return std::move(r).error();
  out.put(']');
  last_size.store(out.size(), std::memory_order_relaxed);
  return std::move(out).take();
}

}  // namespace

Result<std::string> fetch_tasks_json(const Db& db, const Stmt& stmt, JsonRows form) {
  return fetch_rows_json([&](const Stmt& s, const auto& on_row) { return db_stream(db, s, on_row); }, stmt,
                         members_of<Task>(), form);
}

Result<std::string> fetch_tasks_json(Connection& conn, const Stmt& stmt, JsonRows form) {
  return fetch_rows_json([&](const Stmt& s, const auto& on_row) { return db_run_stmt(conn, s, on_row); }, stmt,
                         members_of<Task>(), form);
}

Result<std::string> fetch_note_summaries_json(const Db& db, const Stmt& stmt) {
  return fetch_rows_json([&](const Stmt& s, const auto& on_row) { return db_stream(db, s, on_row); }, stmt,
                         members_of<NoteSummary>());
}

}  // namespace quillo
