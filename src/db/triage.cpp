/*
 * Reads and writes the notification_triage table: verdicts are stored in one transaction, looked
 * up by key, listed as a queue and then marked one row at a time. Whether a row is pending is not
 * a column of its own; it follows from actionable and from promoted_task_id and dismissed_at being
 * NULL. Storing a verdict again or restoring a row clears those marks, so both can bring it back
 * into the queue.
 */
#include "db/triage.hpp"

#include <cmath>

#include "model/json_forms.hpp"

namespace quillo {

namespace {

// The stored confidence as a 32-bit value; none for NULL, a value that is not a number, or one
// that is not finite once narrowed.
std::optional<float> confidence_of(const Row& r) {
  const DbValue& v = r.get("confidence");
  double d;
  // Both numeric kinds of cell count: an integer 1 reads as 1.0.
  if (const auto* real = std::get_if<double>(&v)) d = *real;
  else if (const auto* whole = std::get_if<std::int64_t>(&v)) d = static_cast<double>(*whole);
  else return std::nullopt;
  // A finite double can still be too large here: 1e300 does not fit a float and becomes infinity,
  // so the finite test has to follow the narrowing.
  float f = static_cast<float>(d);
  if (!std::isfinite(f)) return std::nullopt;
  return f;
}

// Cells are fetched by name, so the column order of SELECT * does not matter. The values fill
// TriageQueueItem by position, though, and many neighbours share a type: swapping two would
// compile and mix up the fields.
TriageQueueItem decode_queue_row(const Row& r) {
  return {r.text("notif_key"),           r.text("source_app_id"),     r.text("source_app_name"),
          r.text("notif_title"),         r.opt_text("notif_subtitle"), r.opt_text("notif_body"),
          r.text("delivered_at"),        r.i64("actionable") != 0,    r.opt_text("suggested_project_id"),
          r.opt_text("suggested_title"), r.opt_text("reason"),         confidence_of(r),
          r.opt_text("promoted_task_id"), r.opt_text("promoted_at"),   r.opt_text("dismissed_at"),
          r.text("triaged_at")};
}

}  // namespace

Json triage_queue_item_json(const TriageQueueItem& i) { return answer_json(i); }

Result<std::vector<TriageSuggestion>> select_stored_verdicts(const Db& db, const std::vector<std::string>& keys) {
  std::string placeholders;
  // Numbers start at 1, as SQLite's do: three keys give "?1,?2,?3". No keys give "IN ()", which
  // SQLite accepts and which matches no row.
  for (std::size_t i = 1; i <= keys.size(); ++i) {
    if (i > 1) placeholders += ',';
    placeholders += '?' + std::to_string(i);
  }
  Stmt q("SELECT notif_key, actionable, suggested_project_id, suggested_title, reason, confidence\n"
         "         FROM notification_triage WHERE notif_key IN (" +
         placeholders + ")");
  // Binds in the order of the numbers above. The answer has no set order and leaves out keys
  // without a row, so callers match by key, not by index.
  for (const auto& k : keys) q.text(k);
  return db_fetch_all(db, q, [](const Row& r) {
    return TriageSuggestion{r.text("notif_key"),        r.i64("actionable") != 0, r.opt_text("suggested_project_id"),
                            r.opt_text("suggested_title"), r.opt_text("reason"),     confidence_of(r)};
  });
}

Status store_verdicts(const Db& db, const std::vector<std::pair<TriageNotification, TriageSuggestion>>& rows,
                      const std::string& triaged_at) {
  auto tx = QTRY(db_begin_transaction(db));
  for (const auto& [n, s] : rows) {
    // The three NULLs make a replaced row forget its promotion and dismissal.
    Stmt insert("INSERT OR REPLACE INTO notification_triage\n"
                "                (notif_key, source_app_id, source_app_name, notif_title, notif_subtitle, notif_body,\n"
                "                 delivered_at, actionable, suggested_project_id, suggested_title, reason, confidence,\n"
                "                 promoted_task_id, promoted_at, dismissed_at, triaged_at)\n"
                "             VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,NULL,NULL,NULL,?13)");
    // The key comes from the verdict and the next six values from the notification, so the caller
    // must pair them correctly.
    insert.text(s.key)
        .text(n.source_app_id)
        .text(n.source_app_name)
        .text(n.title)
        .opt_text(n.subtitle)
        .opt_text(n.body)
        .text(n.delivered_at)
        .integer(s.actionable ? 1 : 0)
        .opt_text(s.suggested_project_id)
        .opt_text(s.suggested_title)
        .opt_text(s.reason);
    // Widening a float to double is exact, so confidence_of gets the same float back.
    if (s.confidence) insert.real(static_cast<double>(*s.confidence));
    else insert.null();
    insert.text(triaged_at);
    QTRY(db_execute(tx, insert));
  }
  return tx.commit();
}

Result<std::vector<TriageQueueItem>> select_triage_queue(const Db& db, bool only_pending) {
  Stmt q(only_pending ? "SELECT * FROM notification_triage\n"
                        "         WHERE actionable = 1\n"
                        "           AND promoted_task_id IS NULL\n"
                        "           AND dismissed_at IS NULL\n"
                        "         ORDER BY confidence DESC NULLS LAST, triaged_at DESC"
                      : "SELECT * FROM notification_triage ORDER BY triaged_at DESC LIMIT 500");
  return db_fetch_all(db, q, decode_queue_row);
}

Status mark_triage_promoted_row(const Db& db, const std::string& key, const std::string& task_id,
                                const std::string& at) {
  // Leaves dismissed_at alone. The result of a successful db_execute is dropped, so the caller
  // does not learn whether a row had the key.
  QTRY(db_execute(db, Stmt("UPDATE notification_triage SET promoted_task_id = ?1, promoted_at = ?2 WHERE notif_key = ?3")
                          .text(task_id)
                          .text(at)
                          .text(key)));
  return {};
}

Status mark_triage_dismissed_row(const Db& db, const std::string& key, const std::string& at) {
  QTRY(db_execute(db, Stmt("UPDATE notification_triage SET dismissed_at = ?1 WHERE notif_key = ?2").text(at).text(key)));
  return {};
}

Status restore_triage_row(const Db& db, const std::string& key) {
  // Does not touch actionable: a row stored as not actionable stays out of the pending list even
  // after this.
  QTRY(db_execute(db, Stmt("UPDATE notification_triage SET promoted_task_id = NULL, promoted_at = NULL, "
                           "dismissed_at = NULL WHERE notif_key = ?1")
                          .text(key)));
  return {};
}

Status clear_triage_rows(const Db& db) {
  QTRY(db_execute(db, Stmt("DELETE FROM notification_triage")));
  return {};
}

}  // namespace quillo
