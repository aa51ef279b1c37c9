#include "db/task_json.hpp"

#include <array>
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

void append_int(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace

void append_json_int(std::string& out, std::int64_t v) { append_int(out, v); }

bool append_json_string(std::string& out, std::string_view text) {
  bool replaced = false;
  static const char* hex = "0123456789abcdef";
  auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size(), run = 0, i = 0;
  out.push_back('"');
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
        out.append(text.data() + run, i - run);
        out.append(utf8::kReplacement);
        replaced = true;
        run = ++i;
        continue;
      }
      i += len;
      continue;
    }
    out.append(text.data() + run, i - run);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 0x0F]);
    }
    run = ++i;
  }
  out.append(text.data() + run, n - run);
  out.push_back('"');
  return replaced;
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
  std::string out = "[";
  if (table) out += table_head(members);
  std::vector<int> columns(members.size(), -1);
  int id_column = -1;
  bool mapped = false;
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
    if (out.size() > 1) out.push_back(',');
    for (std::size_t m = 0; m < members.size(); ++m) {
      const Member& member = members[m];
      if (!table) out += member.key;
      else out.push_back(m == 0 ? '[' : ',');
      int col = columns[m];
      int type = sqlite3_column_type(st, col);
      switch (member.kind) {
        case Kind::Text:
        case Kind::OptText:
          if (type == SQLITE_TEXT) {
            if (append_json_string(out, column_text(st, col)))
              note_unreadable_text(member.column, id_column < 0 ? std::string_view() : column_text(st, id_column));
          } else if (type == SQLITE_NULL) {
            out += member.kind == Kind::OptText ? "null" : "\"\"";
          } else {
            mismatch(member.column, "text", type);
          }
          break;
        case Kind::Int:
        case Kind::OptInt:
          if (type == SQLITE_INTEGER) append_int(out, sqlite3_column_int64(st, col));
          else if (type == SQLITE_NULL) out += member.kind == Kind::OptInt ? "null" : "0";
          else mismatch(member.column, "integer", type);
          break;
      }
    }
    out.push_back(table ? ']' : '}');
  });
  if (!r) return std::move(r).error();
  out.push_back(']');
  return out;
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
