#pragma once
// Stored triage verdicts, one row per notification key: the cache that keeps a notification from
// going to the model twice, and the queue the user works through.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/db.hpp"
#include "model/json.hpp"
#include "model/side_records.hpp"

namespace quillo {

struct TriageQueueItem {
  std::string notif_key;
  std::string source_app_id;
  std::string source_app_name;
  std::string notif_title;
  std::optional<std::string> notif_subtitle;
  std::optional<std::string> notif_body;
  std::string delivered_at;
  bool actionable = false;
  std::optional<std::string> suggested_project_id;
  std::optional<std::string> suggested_title;
  std::optional<std::string> reason;
  std::optional<float> confidence;
  std::optional<std::string> promoted_task_id;
  std::optional<std::string> promoted_at;
  std::optional<std::string> dismissed_at;
  std::string triaged_at;
};

#define QUILLO_TQ(m) QUILLO_MEMBER(TriageQueueItem, m)
QUILLO_DESCRIBE(TriageQueueItem, QUILLO_TQ(notif_key), QUILLO_TQ(source_app_id), QUILLO_TQ(source_app_name),
                QUILLO_TQ(notif_title), QUILLO_TQ(notif_subtitle), QUILLO_TQ(notif_body), QUILLO_TQ(delivered_at),
                QUILLO_TQ(actionable), QUILLO_TQ(suggested_project_id), QUILLO_TQ(suggested_title), QUILLO_TQ(reason),
                QUILLO_TQ(confidence), QUILLO_TQ(promoted_task_id), QUILLO_TQ(promoted_at), QUILLO_TQ(dismissed_at),
                QUILLO_TQ(triaged_at));
#undef QUILLO_TQ

// The sixteen members in order, absent ones as null.
Json triage_queue_item_json(const TriageQueueItem& item);

// The stored verdicts for any of `keys` (one query, one parameter per key), whatever their state.
Result<std::vector<TriageSuggestion>> select_stored_verdicts(const Db& db, const std::vector<std::string>& keys);
// Stores each verdict with its notification in one transaction, replacing a row of the same key
// whole; all rows or none.
Status store_verdicts(const Db& db, const std::vector<std::pair<TriageNotification, TriageSuggestion>>& rows,
                      const std::string& triaged_at);

// Pending: actionable, neither promoted nor dismissed, most confident first (no confidence last),
// then the latest verdict. History: every row, latest verdict first, at most 500.
Result<std::vector<TriageQueueItem>> select_triage_queue(const Db& db, bool only_pending);
Status mark_triage_promoted_row(const Db& db, const std::string& key, const std::string& task_id,
                                const std::string& at);
Status mark_triage_dismissed_row(const Db& db, const std::string& key, const std::string& at);
// Back to pending: the promotion and the dismissal are forgotten.
Status restore_triage_row(const Db& db, const std::string& key);
Status clear_triage_rows(const Db& db);

}  // namespace quillo
