#include "db/tasks.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <map>

#include <sqlite3.h>

#include "db/projects.hpp"
#include "db/row_order.hpp"
#include "db/rows.hpp"
#include "db/task_json.hpp"
#include "model/checks.hpp"
#include "model/json.hpp"

namespace quillo {

namespace {

// The day list of a day: NULL and the empty text together form the backlog. Written as two
// shapes rather than COALESCE(scheduled_for_date,'') so that idx_tasks_scheduled serves both.
bool is_backlog(const std::optional<std::string>& day) { return !day || day->empty(); }

Stmt day_list_end(const std::optional<std::string>& day) {
  if (is_backlog(day))
    return Stmt("SELECT COALESCE(MAX(position),-1)+1 FROM tasks\n"
                "WHERE scheduled_for_date IS NULL OR scheduled_for_date = ''");
  return Stmt("SELECT COALESCE(MAX(position),-1)+1 FROM tasks\n"
              "WHERE scheduled_for_date = ?1")
      .text(*day);
}

Stmt day_list_places(const std::optional<std::string>& day) {
  if (is_backlog(day))
    return Stmt("SELECT id, position FROM tasks\n"
                "WHERE scheduled_for_date IS NULL OR scheduled_for_date = ''\n"
                "ORDER BY position ASC");
  return Stmt("SELECT id, position FROM tasks\n"
              "WHERE scheduled_for_date = ?1\n"
              "ORDER BY position ASC")
      .text(*day);
}

template <class Conn>
Result<Task> get_task_on(Conn& conn, std::string_view id) {
  auto row = QTRY(
      db_fetch_optional(conn, Stmt("SELECT * FROM tasks WHERE id = ?1").text(std::string(id)), decode_task_row));
  if (!row) return AppError::not_found();
  return std::move(*row);
}

// A row that a task refers to; NotFound when the table has no row with the id.
Status require_row(Tx& tx, const char* table, const std::string& id) {
  auto found = QTRY(db_fetch_scalar(tx, Stmt(std::string("SELECT COUNT(*) FROM ") + table + " WHERE id = ?1").text(id)));
  if (found == 0) return AppError::not_found();
  return {};
}

}  // namespace

Result<Task> get_task(const Db& db, std::string_view id) { return get_task_on(db, id); }
Result<Task> get_task(Tx& tx, std::string_view id) { return get_task_on(tx, id); }

namespace {
template <class Conn>
Result<Task> mark_done_on(Conn& conn, Instant now, std::string_view id) {
  QTRY(db_execute(conn, Stmt("UPDATE tasks SET status='done', completed_at=?1 WHERE id=?2")
                            .text(format_rfc3339(now))
                            .text(std::string(id))));
  return get_task(conn, id);
}
}  // namespace

Result<Task> mark_task_done(const Db& db, Instant now, std::string_view id) { return mark_done_on(db, now, id); }
Result<Task> mark_task_done(Tx& tx, Instant now, std::string_view id) { return mark_done_on(tx, now, id); }

TaskCreate create_args_of(const Task& task) {
  TaskCreate c;
  c.project_id = task.project_id;
  c.title = task.title;
  c.notes = task.notes;
  c.estimated_minutes = task.estimated_minutes;
  c.priority = task.priority;
  c.deadline_at = task.deadline_at;
  c.scheduled_for_date = task.scheduled_for_date;
  c.recurring_rule_id = task.recurring_rule_id;
  c.parent_task_id = task.parent_task_id;
  return c;
}

Result<Task> insert_task(Tx& tx, Instant now, const TaskCreate& input) {
  QTRY(check_task_create(input));
  QTRY(require_row(tx, "projects", input.project_id));
  if (input.parent_task_id) QTRY(require_row(tx, "tasks", *input.parent_task_id));
  if (input.recurring_rule_id) QTRY(require_row(tx, "recurring_rules", *input.recurring_rule_id));
  std::string id = new_id();
  std::string created_at = format_rfc3339(now);
  std::int64_t position = QTRY(db_fetch_scalar(tx, day_list_end(input.scheduled_for_date)));
  Stmt insert("INSERT INTO tasks (id,project_id,title,notes,estimated_minutes,priority,status,\n"
              "deadline_at,scheduled_for_date,recurring_rule_id,parent_task_id,position,created_at)\n"
              "VALUES (?1,?2,?3,?4,?5,?6,'todo',?7,?8,?9,?10,?11,?12)");
  insert.text(id)
      .text(input.project_id)
      .text(input.title)
      .opt_text(input.notes)
      .opt_integer(input.estimated_minutes)
      .integer(input.priority.value_or(3))
      .opt_text(input.deadline_at)
      .opt_text(input.scheduled_for_date)
      .opt_text(input.recurring_rule_id)
      .opt_text(input.parent_task_id)
      .integer(position)
      .text(created_at);
  QTRY(db_execute(tx, insert));
  return get_task(tx, id);
}

Result<Task> insert_task(const Db& db, Instant now, const TaskCreate& input) {
  auto tx = QTRY(db_begin_transaction(db));
  auto task = QTRY(insert_task(tx, now, input));
  QTRY(tx.commit());
  return task;
}

namespace {
template <class Conn>
Status delete_task_on(Conn& conn, std::string_view id) {
  auto deleted = QTRY(db_execute(conn, Stmt("DELETE FROM tasks WHERE id = ?1").text(std::string(id))));
  if (deleted == 0) return AppError::not_found();
  return {};
}
}  // namespace

Status delete_task_row(const Db& db, std::string_view id) { return delete_task_on(db, id); }
Status delete_task_row(Tx& tx, std::string_view id) { return delete_task_on(tx, id); }

namespace {

// The filter's conditions on `tasks`, each with its named parameter.
std::string task_filter_where(const TaskFilter& filter) {
  std::string sql = "1=1";
  if (filter.date) sql += " AND scheduled_for_date = :date";
  if (filter.project_id) sql += " AND project_id = :project_id";
  if (filter.status) sql += " AND status = :status";
  if (!filter.include_archived.value_or(false)) sql += " AND status != 'archived'";
  if (filter.pending.value_or(false)) sql += " AND status NOT IN ('done','archived')";
  if (filter.parent_task_id) sql += " AND parent_task_id = :parent_task_id";
  else if (!filter.id) sql += " AND parent_task_id IS NULL";
  if (filter.id) sql += " AND id = :id";
  return sql;
}

// The values of the parameters task_filter_where wrote, and only those.
Stmt& bind_task_filter(Stmt& stmt, const TaskFilter& filter) {
  if (filter.date) stmt.named(":date", *filter.date);
  if (filter.project_id) stmt.named(":project_id", *filter.project_id);
  if (filter.status) stmt.named(":status", *filter.status);
  if (filter.parent_task_id) stmt.named(":parent_task_id", *filter.parent_task_id);
  if (filter.id) stmt.named(":id", *filter.id);
  return stmt;
}

}  // namespace

namespace {

struct TaskPageBounds {
  std::int64_t offset;
  std::int64_t limit;
};

// The row breaks ties, so that pages read one after another neither repeat nor skip a task.
constexpr const char* kListOrder = " ORDER BY pinned DESC, scheduled_for_date IS NULL, scheduled_for_date, position, rowid";

// A list of every day, which its screens read a page at a time along the index in its order.
bool read_in_list_order(const TaskFilter& filter) {
  return !filter.date && !filter.project_id && !filter.id && !filter.parent_task_id && !filter.limit_per_project;
}

Stmt select_tasks_stmt_paged(const TaskFilter& filter, const TaskPageBounds* page) {
  std::string where = task_filter_where(filter);
  // The planner would pick the parent index and sort every matching row to hand out a hundred.
  const bool in_list_order = page && read_in_list_order(filter);
  std::string sql = in_list_order ? "SELECT * FROM tasks INDEXED BY idx_tasks_listed WHERE " : "SELECT * FROM tasks WHERE ";
  // The first few of each project, read project by project along its position index: numbering
  // every matching task across the table cost 20 ms at 20,000 tasks. Every task has a project
  // (a foreign key that deletes with it). The first by position, ties in list order: the order a
  // project's cards are shown in, so the few read are that project's top ones.
  if (filter.limit_per_project)
    sql += "rowid IN (SELECT u.rowid FROM projects AS p, tasks AS u\n"
           "WHERE u.rowid IN (SELECT rowid FROM tasks WHERE project_id = p.id AND " + where +
           "\nORDER BY position, pinned DESC, scheduled_for_date IS NULL, scheduled_for_date, rowid LIMIT :limit))";
  else
    sql += where;
  sql += kListOrder;
  if (page) sql += " LIMIT :page_limit OFFSET :page_offset";
  Stmt stmt(std::move(sql));
  bind_task_filter(stmt, filter);
  if (filter.limit_per_project) stmt.named(":limit", *filter.limit_per_project);
  if (page) stmt.named(":page_limit", page->limit).named(":page_offset", page->offset);
  return stmt;
}

}  // namespace

Stmt select_tasks_stmt(const TaskFilter& filter) { return select_tasks_stmt_paged(filter, nullptr); }

Result<std::vector<ProjectTaskCount>> count_task_rows_by_project(const Db& db, const TaskFilter& filter) {
  // Counted here rather than by GROUP BY: the rows come along an index in another order, and
  // sorting them into SQLite's temporary tree took two thirds of 12 ms at 20,000 tasks. A
  // project's rows mostly come one after another, so the last one counted is tried first.
  Stmt stmt("SELECT project_id FROM tasks WHERE " + task_filter_where(filter));
  bind_task_filter(stmt, filter);
  std::map<std::string, std::int64_t, std::less<>> counts;
  std::map<std::string, std::int64_t, std::less<>>::iterator last = counts.end();
  QTRY(db_stream(db, stmt, [&](sqlite3_stmt* row) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
    if (!text) return;
    const std::string_view id(text, static_cast<std::size_t>(sqlite3_column_bytes(row, 0)));
    if (last == counts.end() || last->first != id) {
      last = counts.find(id);
      if (last == counts.end()) last = counts.emplace(std::string(id), 0).first;
    }
    ++last->second;
  }));
  std::vector<ProjectTaskCount> out;
  out.reserve(counts.size());
  for (auto& [id, n] : counts) out.push_back({id, n});
  return out;
}

Result<std::vector<Task>> select_tasks(const Db& db, const TaskFilter& filter) {
  return db_fetch_all(db, select_tasks_stmt(filter), decode_task_row);
}

Result<std::string> select_tasks_json(const Db& db, const TaskFilter& filter, JsonRows form) {
  return fetch_tasks_json(db, select_tasks_stmt(filter), form);
}

namespace {

// How long the order of a list read page by page is kept for its next page.
constexpr std::chrono::seconds kKeepListOrder{10};

// A later page of a list of every day: its rows' order is read once (the index alone, and the
// rows only to check the filter), and each page then reads its rows by rowid, so reading a
// list of n rows a page at a time no longer costs n * n / 2 rows skipped.
Result<std::string> later_list_page_json(const Db& db, const TaskFilter& filter, std::int64_t offset,
                                         std::int64_t limit, JsonRows form) {
  const std::string where = task_filter_where(filter);
  const std::string key = where + '\n' + filter.status.value_or("");
  auto order = QTRY(kept_row_order(db, key, kKeepListOrder, [&]() -> Result<std::vector<std::int64_t>> {
    Stmt stmt("SELECT rowid FROM tasks INDEXED BY idx_tasks_listed WHERE " + where + kListOrder);
    bind_task_filter(stmt, filter);
    std::vector<std::int64_t> rows;
    QTRY(db_stream(db, stmt, [&](sqlite3_stmt* row) { rows.push_back(sqlite3_column_int64(row, 0)); }));
    return rows;
  }));
  std::string ids = "[";
  const auto end = static_cast<std::size_t>(std::min<std::int64_t>(offset + limit, static_cast<std::int64_t>(order->size())));
  for (auto i = static_cast<std::size_t>(offset); i < end; ++i) {
    if (ids.size() > 1) ids += ',';
    ids += std::to_string((*order)[i]);
  }
  ids += ']';
  // By rowid only: along an index the planner would visit every row to find five hundred. The
  // filter again, for a row changed since the order was read.
  Stmt stmt("SELECT * FROM tasks NOT INDEXED WHERE rowid IN (SELECT value FROM json_each(:rows)) AND " + where + kListOrder);
  bind_task_filter(stmt, filter);
  stmt.named(":rows", ids);
  return fetch_tasks_json(db, stmt, form);
}

}  // namespace

Result<std::string> select_tasks_page_json(const Db& db, const TaskFilter& filter, std::int64_t offset,
                                           std::int64_t limit, JsonRows form) {
  if (offset > 0 && read_in_list_order(filter)) return later_list_page_json(db, filter, offset, limit, form);
  const TaskPageBounds page{offset, limit};
  return fetch_tasks_json(db, select_tasks_stmt_paged(filter, &page), form);
}

Result<Task> update_task_row(Tx& tx, std::string_view id, const TaskPatch& patch) {
  Task t = QTRY(get_task(tx, id));
  QTRY(check_task_patch(patch));
  if (patch.project_id) QTRY(require_row(tx, "projects", *patch.project_id));
  if (patch.parent_task_id.is_set()) {
    QTRY(require_row(tx, "tasks", patch.parent_task_id.value()));
    // Walking down from the task: a parent found among its own sub-tree would make a cycle.
    auto hit = QTRY(db_fetch_scalar(
        tx, Stmt("WITH RECURSIVE sub(id) AS (\n"
                 "  SELECT ?1 UNION SELECT t.id FROM tasks t JOIN sub ON t.parent_task_id = sub.id)\n"
                 "SELECT COUNT(*) FROM sub WHERE id = ?2")
                .text(std::string(id))
                .text(patch.parent_task_id.value())));
    if (hit != 0) return AppError::bad_input("a task cannot be its own parent or a sub-task of its sub-tasks");
  }
  if (patch.title) t.title = *patch.title;
  if (patch.notes) t.notes = *patch.notes;
  t.estimated_minutes = patch.estimated_minutes.apply(t.estimated_minutes);
  if (patch.priority) t.priority = *patch.priority;
  if (patch.status) t.status = *patch.status;
  t.deadline_at = patch.deadline_at.apply(t.deadline_at);
  t.scheduled_for_date = patch.scheduled_for_date.apply(t.scheduled_for_date);
  if (patch.project_id) t.project_id = *patch.project_id;
  t.parent_task_id = patch.parent_task_id.apply(t.parent_task_id);
  if (patch.pinned) t.pinned = *patch.pinned ? 1 : 0;
  Stmt update("UPDATE tasks SET title=?1, notes=?2, estimated_minutes=?3, priority=?4,\n"
              "            status=?5, deadline_at=?6, scheduled_for_date=?7, project_id=?8,\n"
              "            parent_task_id=?9, pinned=?10 WHERE id=?11");
  update.text(t.title)
      .opt_text(t.notes)
      .opt_integer(t.estimated_minutes)
      .integer(t.priority)
      .text(t.status)
      .opt_text(t.deadline_at)
      .opt_text(t.scheduled_for_date)
      .text(t.project_id)
      .opt_text(t.parent_task_id)
      .integer(t.pinned)
      .text(t.id);
  QTRY(db_execute(tx, update));
  return get_task(tx, id);
}

Result<Task> update_task_row(const Db& db, std::string_view id, const TaskPatch& patch) {
  auto tx = QTRY(db_begin_transaction(db));
  auto task = QTRY(update_task_row(tx, id, patch));
  QTRY(tx.commit());
  return task;
}

Status restore_task_notes_and_completion(Tx& tx, std::string_view id, const std::optional<std::string>& notes,
                                         const std::optional<std::string>& completed_at) {
  QTRY(db_execute(tx, Stmt("UPDATE tasks SET notes=?1, completed_at=?2 WHERE id=?3")
                          .opt_text(notes)
                          .opt_text(completed_at)
                          .text(std::string(id))));
  return {};
}

Status reorder_task_rows(Tx& tx, std::string_view id, std::int64_t new_position,
                         const std::optional<std::string>& day) {
  if (day) QTRY(check_day_member("scheduledForDate", *day));
  QTRY(require_row(tx, "tasks", std::string(id)));
  struct Place {
    std::string id;
    std::int64_t position;
  };
  auto list = QTRY(db_fetch_all(tx, day_list_places(day), [](const Row& r) { return Place{r.text_at(0), r.i64_at(1)}; }));
  // The moved task keeps no place of its own: it may come from another day.
  std::erase_if(list, [&](const Place& p) { return p.id == id; });
  // Read as unsigned, a negative place is beyond any list and puts the task last.
  auto place = std::min<std::uint64_t>(static_cast<std::uint64_t>(new_position), list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(place), Place{std::string(id), -1});
  QTRY(db_execute(tx, Stmt("UPDATE tasks SET scheduled_for_date=?1 WHERE id=?2").opt_text(day).text(std::string(id))));
  // Every row ends at its index; rows already there are not written again (a move shifts only
  // the rows between its two places, and each write also rewrites the position indexes).
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].position == static_cast<std::int64_t>(i)) continue;
    QTRY(db_execute(tx, Stmt("UPDATE tasks SET position=?1 WHERE id=?2")
                            .integer(static_cast<std::int64_t>(i))
                            .text(list[i].id)));
  }
  return {};
}

Status reorder_task_rows(const Db& db, std::string_view id, std::int64_t new_position,
                         const std::optional<std::string>& day) {
  auto tx = QTRY(db_begin_transaction(db));
  QTRY(reorder_task_rows(tx, id, new_position, day));
  return tx.commit();
}

Result<std::vector<Task>> select_task_children(const Db& db, const std::string& parent_id) {
  return db_fetch_all(db, Stmt("SELECT * FROM tasks WHERE parent_task_id = ?1 ORDER BY position ASC").text(parent_id),
                      decode_task_row);
}

Result<std::vector<ChildCount>> count_task_children(const Db& db) {
  return db_fetch_all(db,
                      Stmt("SELECT parent_task_id, COUNT(*), SUM(CASE WHEN status='done' THEN 1 ELSE 0 END)\n"
                           "FROM tasks WHERE parent_task_id IS NOT NULL GROUP BY parent_task_id"),
                      [](const Row& r) { return ChildCount{r.text_at(0), r.i64_at(1), r.i64_at(2)}; });
}

namespace {

// A match's status group, best first: in progress, to do, done, then the rest. Archived tasks are
// never found.
constexpr int kSearchGroups = 4;
constexpr const char* kSearchGroupsSql =
    "SELECT f.rowid, CASE t.status WHEN 'in_progress' THEN 0 WHEN 'todo' THEN 1 WHEN 'done' THEN 2 ELSE 3 END\n"
    "FROM tasks_fts f CROSS JOIN tasks t ON t.rowid = f.rowid\n"
    "WHERE tasks_fts MATCH ?1 AND t.status != 'archived'";

struct SearchHit {
  int group;
  bool inexact;  // a task titled with the query's very words comes first in its group
  double rank;
  std::int64_t rowid;
  auto operator<=>(const SearchHit&) const = default;
};

// The rows of the best `limit` matches (every match for a negative limit), best first: by status
// group, then the tasks titled exactly with the query, then rank (a title's words weighing above
// the notes'), then row (the order the matches are read in, which breaks ties in rank). The index
// row shares its task's rowid (the triggers keep them so).
//
// Ranking is most of a search's cost (each rank reads the match's sizes), so the matches are first
// sorted into their groups without it, and only the groups that can reach the limit are ranked: at
// 100k tasks, 20 of "review"'s 19,875 matches need the 1,476 in progress ranked, not all of them.
Result<std::vector<std::int64_t>> best_search_rows(Connection& conn, const FtsQuery& query, std::int64_t limit) {
  if (limit == 0) return std::vector<std::int64_t>{};
  const std::string& match_text = query.match;
  std::vector<std::pair<std::int64_t, int>> matches;  // row and group, in the index's row order
  QTRY(db_run_stmt(conn, Stmt(kSearchGroupsSql).text(match_text), [&](sqlite3_stmt* st) {
    matches.emplace_back(sqlite3_column_int64(st, 0), sqlite3_column_int(st, 1));
  }));
  std::array<std::int64_t, kSearchGroups> in_group{};
  for (const auto& [row, group] : matches) ++in_group[static_cast<std::size_t>(group)];
  // The last group the answer reaches into.
  int last = kSearchGroups - 1;
  if (limit >= 0) {
    std::int64_t before = 0;
    for (int g = 0; g < kSearchGroups; ++g) {
      before += in_group[static_cast<std::size_t>(g)];
      if (before >= limit) {
        last = g;
        break;
      }
    }
  }
  std::vector<std::pair<std::int64_t, int>> ranked;  // sorted by row, for the lookups below
  for (const auto& m : matches)
    if (m.second <= last) ranked.push_back(m);
  if (ranked.empty()) return std::vector<std::int64_t>{};
  std::sort(ranked.begin(), ranked.end());
  auto exact = QTRY(exact_title_rows(conn, "tasks_fts", "tasks", query));  // in row order
  Stmt ranks(std::string("SELECT rowid, rank FROM tasks_fts WHERE tasks_fts MATCH ?1 AND rank MATCH '") + kTitleFirstRank +
             "'");
  ranks.text(match_text);
  if (ranked.size() < matches.size()) {
    // The unary plus keeps the set out of the index's plan: the index is read once, in row order,
    // and only the rows in the set are ranked.
    std::vector<std::int64_t> rows;
    rows.reserve(ranked.size());
    for (const auto& m : ranked) rows.push_back(m.first);
    ranks.sql += " AND +rowid IN (SELECT value FROM json_each(?2))";
    ranks.text(dump_json(Json(rows)));
  }
  std::vector<SearchHit> hits;
  hits.reserve(ranked.size());
  QTRY(db_run_stmt(conn, ranks, [&](sqlite3_stmt* st) {
    std::int64_t row = sqlite3_column_int64(st, 0);
    auto at = std::lower_bound(ranked.begin(), ranked.end(), std::pair{row, INT_MIN});
    if (at == ranked.end() || at->first != row) return;  // archived, or in a group past the limit
    bool inexact = !std::binary_search(exact.begin(), exact.end(), row);
    hits.push_back({at->second, inexact, sqlite3_column_double(st, 1), row});
  }));
  auto cut = limit >= 0 && static_cast<std::uint64_t>(limit) < hits.size() ? hits.begin() + limit : hits.end();
  std::partial_sort(hits.begin(), cut, hits.end());
  std::vector<std::int64_t> best;
  best.reserve(static_cast<std::size_t>(cut - hits.begin()));
  for (auto it = hits.begin(); it != cut; ++it) best.push_back(it->rowid);
  return best;
}

// The tasks of `rows`, in that order.
Stmt tasks_of_rows_stmt(const std::vector<std::int64_t>& rows) {
  return Stmt("SELECT t.* FROM json_each(?1) AS j CROSS JOIN tasks t ON t.rowid = j.value ORDER BY j.key")
      .text(dump_json(Json(rows)));
}

}  // namespace

Result<std::string> search_task_rows_json(const Db& db, const FtsQuery& query, std::int64_t limit, JsonRows form) {
  if (query.match.empty()) return std::string("[]");
  std::string out;
  QTRY(db_read_snapshot(db, [&](Connection& conn) -> Status {
    auto rows = QTRY(best_search_rows(conn, query, limit));
    out = QTRY(fetch_tasks_json(conn, tasks_of_rows_stmt(rows), form));
    return {};
  }));
  return out;
}

Result<std::vector<Task>> select_stale_tasks(const Db& db, const std::string& today, const std::string& cutoff) {
  return db_fetch_all(db,
                      Stmt("SELECT * FROM tasks\n"
                           "WHERE scheduled_for_date = ?1\n"
                           "AND created_at < ?2\n"
                           "AND status IN ('todo','in_progress')\n"
                           "AND parent_task_id IS NULL\n"
                           "ORDER BY created_at ASC")
                          .text(today)
                          .text(cutoff),
                      decode_task_row);
}

Result<std::vector<Task>> select_tasks_with_deadline(const Db& db) {
  return db_fetch_all(
      db, Stmt("SELECT * FROM tasks WHERE deadline_at IS NOT NULL AND status != 'archived' ORDER BY deadline_at ASC"),
      decode_task_row);
}

}  // namespace quillo
