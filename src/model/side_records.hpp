#pragma once
// Records that travel as JSON but have no table of their own (model answers, embedding replies,
// argument elements, the connector accounts file), plus the sent forms of vault entries and habit
// grid rows. Readers throw JsonReadError; readers of text add " at line L column C".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json_read.hpp"
#include "model/records.hpp"

namespace quillo {

// An action item found in a note.
struct ExtractedAction {
  std::string title;
  std::optional<std::int64_t> priority;
  std::optional<std::int64_t> estimated_minutes;
  bool operator==(const ExtractedAction&) const = default;
};

// The local embedding server's reply: a batch answer, or the older single-vector one.
struct OllamaEmbedReply {
  std::vector<std::vector<float>> embeddings;
  std::optional<std::vector<float>> embedding;
  bool operator==(const OllamaEmbedReply&) const = default;
};

// A desktop notification handed over for triage.
struct TriageNotification {
  std::string key;
  std::string source_app_id;
  std::string source_app_name;
  std::string title;
  std::optional<std::string> subtitle;
  std::optional<std::string> body;
  std::string delivered_at;
  bool operator==(const TriageNotification&) const = default;
};

// The model's verdict on one notification.
struct TriageSuggestion {
  std::string key;
  bool actionable = false;
  std::optional<std::string> suggested_project_id;
  std::optional<std::string> suggested_title;
  std::optional<std::string> reason;
  std::optional<float> confidence;
  bool operator==(const TriageSuggestion&) const = default;
};

// One planned task of a day plan.
struct PrioritizationItem {
  std::string task_id;
  std::int64_t priority = 0;
  std::int64_t position = 0;
  std::optional<std::string> time_slot;
  std::optional<std::string> reason;
  bool operator==(const PrioritizationItem&) const = default;
};

// The model's plan for the day.
struct PrioritizationResult {
  std::vector<PrioritizationItem> items;
  std::optional<std::string> summary;
  bool operator==(const PrioritizationResult&) const = default;
};

// One entry of the connector accounts file.
struct ConnectorAccount {
  std::string id;
  std::string provider;
  std::string label;
  std::optional<std::string> project_id;
  std::int64_t created_at_ms = 0;
  bool operator==(const ConnectorAccount&) const = default;
};

// An image sent with a chat message (base64 data).
struct ChatImage {
  std::string mime_type;
  std::string data;
  bool operator==(const ChatImage&) const = default;
};

// A vault entry as sent to the page: whether it holds a password or notes, never the secrets.
struct VaultEntry {
  std::string id;
  std::string platform;
  std::optional<std::string> label;
  std::optional<std::string> url;
  std::optional<std::string> username;
  std::optional<std::string> email;
  bool has_password = false;
  bool has_notes = false;
  std::string created_at;
  std::string updated_at;
  bool operator==(const VaultEntry&) const = default;
};

// A row of the habit grid.
struct HabitWithCheckins {
  Habit habit;
  std::vector<std::string> checkin_dates;
  bool operator==(const HabitWithCheckins&) const = default;
};

// ---- descriptions: members in order, each read and written under the key of its own name.

QUILLO_DESCRIBE(ExtractedAction,
    QUILLO_MEMBER(ExtractedAction, title), QUILLO_MEMBER(ExtractedAction, priority),
    QUILLO_MEMBER(ExtractedAction, estimated_minutes));

QUILLO_DESCRIBE(TriageNotification,
    QUILLO_MEMBER(TriageNotification, key), QUILLO_MEMBER(TriageNotification, source_app_id),
    QUILLO_MEMBER(TriageNotification, source_app_name), QUILLO_MEMBER(TriageNotification, title),
    QUILLO_MEMBER(TriageNotification, subtitle), QUILLO_MEMBER(TriageNotification, body),
    QUILLO_MEMBER(TriageNotification, delivered_at));

QUILLO_DESCRIBE(TriageSuggestion,
    QUILLO_MEMBER(TriageSuggestion, key), QUILLO_MEMBER(TriageSuggestion, actionable),
    QUILLO_MEMBER(TriageSuggestion, suggested_project_id), QUILLO_MEMBER(TriageSuggestion, suggested_title),
    QUILLO_MEMBER(TriageSuggestion, reason), QUILLO_MEMBER(TriageSuggestion, confidence));

QUILLO_DESCRIBE(PrioritizationItem,
    QUILLO_MEMBER(PrioritizationItem, task_id), QUILLO_MEMBER(PrioritizationItem, priority),
    QUILLO_MEMBER(PrioritizationItem, position), QUILLO_MEMBER(PrioritizationItem, time_slot),
    QUILLO_MEMBER(PrioritizationItem, reason));

QUILLO_DESCRIBE(PrioritizationResult,
    QUILLO_MEMBER(PrioritizationResult, items), QUILLO_MEMBER(PrioritizationResult, summary));

QUILLO_DESCRIBE(ConnectorAccount,
    QUILLO_MEMBER(ConnectorAccount, id), QUILLO_MEMBER(ConnectorAccount, provider),
    QUILLO_MEMBER(ConnectorAccount, label), QUILLO_MEMBER(ConnectorAccount, project_id),
    QUILLO_MEMBER(ConnectorAccount, created_at_ms));

QUILLO_DESCRIBE(ChatImage,
    QUILLO_MEMBER(ChatImage, mime_type), QUILLO_MEMBER(ChatImage, data));

QUILLO_DESCRIBE(VaultEntry,
    QUILLO_MEMBER(VaultEntry, id), QUILLO_MEMBER(VaultEntry, platform), QUILLO_MEMBER(VaultEntry, label),
    QUILLO_MEMBER(VaultEntry, url), QUILLO_MEMBER(VaultEntry, username), QUILLO_MEMBER(VaultEntry, email),
    QUILLO_MEMBER(VaultEntry, has_password), QUILLO_MEMBER(VaultEntry, has_notes),
    QUILLO_MEMBER(VaultEntry, created_at), QUILLO_MEMBER(VaultEntry, updated_at));

QUILLO_DESCRIBE(HabitWithCheckins,
    QUILLO_MEMBER(HabitWithCheckins, habit), QUILLO_MEMBER(HabitWithCheckins, checkin_dates));

// Readers of already parsed values (argument elements): the generic reader of json_read.hpp.
inline TriageNotification read_triage_notification(const Json& v) { return read_json<TriageNotification>(v); }
inline ChatImage read_chat_image(const Json& v) { return read_json<ChatImage>(v); }

// Readers of JSON text (UTF-8). Only white space may surround the top-level value.
std::vector<ExtractedAction> read_extracted_actions(std::string_view text);
OllamaEmbedReply read_embed_reply(std::string_view bytes);
std::vector<TriageSuggestion> read_triage_suggestions(std::string_view text);
PrioritizationResult read_prioritization_result(std::string_view text);
std::vector<ConnectorAccount> read_connector_accounts(std::string_view bytes);

}  // namespace quillo
