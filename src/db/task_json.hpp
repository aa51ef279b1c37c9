#pragma once
// Task rows written straight from the statement as the JSON text of their compact form, for the
// long lists of the task commands: the same text as dump_json(Json(tasks)) and the same reading
// of each value as decode_task_row, without building a Task or a Json tree per row.
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "db/db.hpp"
#include "model/records.hpp"

namespace quillo {

// How a list of records is written: as an array of objects, or as a table (an array of the
// member names, then one array of values per record, in the same order; see RawJson::rows).
enum class JsonRows { Records, Table };

// Runs `stmt` (which selects the columns of `tasks`) and answers the rows as a JSON array.
Result<std::string> fetch_tasks_json(const Db& db, const Stmt& stmt, JsonRows form = JsonRows::Records);
// The same on one connection (inside a read of several statements, say).
Result<std::string> fetch_tasks_json(Connection& conn, const Stmt& stmt, JsonRows form = JsonRows::Records);
// The same for note summaries: `stmt` selects the columns of NoteSummary.
Result<std::string> fetch_note_summaries_json(const Db& db, const Stmt& stmt);

// Appends `text` as a JSON string, escaped as dump_json does, with U+FFFD for each byte that
// starts no well-formed UTF-8 character, as the row decoders read it. Answers whether it had any.
bool append_json_string(std::string& out, std::string_view text);

void append_json_int(std::string& out, std::int64_t v);

// The compact JSON text of described records, as dump_json(Json(records)) writes it, without a
// Json tree: for long lists.
template <Described R>
std::string records_json(const std::vector<R>& records) {
  std::string out = "[";
  for (const R& r : records) {
    if (out.size() > 1) out.push_back(',');
    char open = '{';
    for_each_member<R>([&](const auto& m) {
      using M = typename std::decay_t<decltype(m)>::Type;
      out.push_back(open);
      open = ',';
      out.push_back('"');
      out += m.key;
      out += "\":";
      const M& v = r.*m.member;
      if constexpr (std::is_same_v<M, std::string>) append_json_string(out, v);
      else if constexpr (std::is_same_v<M, OptText>) {
        if (v) append_json_string(out, *v);
        else out += "null";
      } else if constexpr (std::is_same_v<M, std::int64_t>) append_json_int(out, v);
      else if constexpr (std::is_same_v<M, OptInt>) {
        if (v) append_json_int(out, *v);
        else out += "null";
      } else static_assert(sizeof(M) == 0, "a listed member is text, optional text, integer or optional integer");
    });
    out.push_back('}');
  }
  out.push_back(']');
  return out;
}

}  // namespace quillo
