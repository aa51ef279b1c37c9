/*
 * Stores settings as text and turns them into typed values with a default for each. Every read
 * goes through settings_get, and the readers then part in two ways: those using get_or_none treat
 * a database error like a missing row, while those using QTRY pass the error to their caller. What
 * counts as "not set" differs by key: some readers replace only a missing row, others an empty,
 * blank or unreadable value too.
 */
#include "db/settings.hpp"

#include <algorithm>
#include <limits>

namespace quillo {

namespace {
// The empty text counts as blank, since all_of holds for an empty range.
bool is_blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Drops the error along with its message, so use it just where the default is an acceptable answer
// to a failed read.
std::optional<std::string> get_or_none(const Db& db, std::string_view key) {
  auto value = settings_get(db, key);
  if (!value) return std::nullopt;
  return std::move(value).value();
}
}  // namespace

Result<std::optional<std::string>> settings_get(const Db& db, std::string_view key) {
  return fetch_optional_text(db, Stmt("SELECT value FROM settings WHERE key=?1").text(std::string(key)));
}

namespace {
// Shared by both settings_set overloads, so a write inside a transaction and one outside it follow
// the same rule.
Stmt upsert_setting(std::string_view key, std::string_view value) {
  return Stmt("INSERT INTO settings (key,value) VALUES (?1,?2)\n"
              "         ON CONFLICT(key) DO UPDATE SET value=excluded.value")
      .text(std::string(key))
      .text(std::string(value));
}
}  // namespace

Status settings_set(const Db& db, std::string_view key, std::string_view value) {
  QTRY(db_execute(db, upsert_setting(key, value)));
  return {};
}

Status settings_set(Tx& tx, std::string_view key, std::string_view value) {
  QTRY(db_execute(tx, upsert_setting(key, value)));
  return {};
}

Result<std::vector<std::pair<std::string, std::string>>> settings_all(const Db& db) {
  return db_fetch_all(db, Stmt("SELECT key,value FROM settings"),
                      [](const Row& r) { return std::pair{r.text("key"), r.text("value")}; });
}

bool switch_on_by_default(const std::optional<std::string>& value) { return !(value && *value == "false"); }
bool switch_off_by_default(const std::optional<std::string>& value) { return value && *value == "true"; }

// "+1500" gives 1500; "", "+", "-5", " 5", "25m" and "4294967296" give none.
std::optional<std::uint32_t> parse_setting_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Tested after the sign is removed, so that a lone "+" is refused as well as the empty text.
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after each digit keeps n within 32 bits before the next multiplication, so the
    // 64-bit value cannot wrap however long the text is.
    if (n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(n);
}

bool read_switch_on_by_default(const Db& db, std::string_view key) {
  return switch_on_by_default(get_or_none(db, key));
}
bool read_switch_off_by_default(const Db& db, std::string_view key) {
  return switch_off_by_default(get_or_none(db, key));
}

// A stored "0" is a valid number and is returned as 0, not replaced by the fallback; a caller that
// cannot use 0 must check for it.
std::uint32_t read_u32_setting(const Db& db, std::string_view key, std::uint32_t fallback) {
  auto value = get_or_none(db, key);
  if (!value) return fallback;
  return parse_setting_u32(*value).value_or(fallback);
}

// Differs from switch_on_by_default on odd values: a stored "yes" is off here but on there.
bool read_notification_command_enabled(const Db& db) {
  auto value = get_or_none(db, setting_key::notifications_enabled);
  return !value || *value == "true";
}

// Blankness is only tested; a name with spaces around it is returned untrimmed.
std::optional<std::string> read_voice_input_device(const Db& db) {
  auto value = get_or_none(db, setting_key::voice_input_device);
  if (!value || is_blank(*value)) return std::nullopt;
  return value;
}

Result<std::string> read_ai_provider(const Db& db) {
  auto value = QTRY(settings_get(db, setting_key::ai_provider));
  return value ? std::move(*value) : std::string(kDefaultAiProvider);
}

// Any provider not named here, the default "gemini" included, gets the last model.
std::string default_ai_model(std::string_view provider) {
  if (provider == "openai" || provider == "custom") return "gpt-5.4-mini";
  if (provider == "anthropic") return "claude-sonnet-4-6";
  if (provider == "ollama") return "llama3.1";
  return "gemini-3.1-flash-lite";
}

Result<std::string> read_ai_model(const Db& db, std::string_view provider) {
  auto value = QTRY(settings_get(db, setting_key::ai_model));
  // The two listed names are replaced whatever the provider is; any other stored name is returned
  // without checking that it suits the provider.
  if (!value || is_blank(*value) || *value == "gemini-3-flash" || *value == "gemini-flash-lite-latest")
    return default_ai_model(provider);
  return std::move(*value);
}

// Only a missing row gives the default, so a stored empty text is returned as the model name.
Result<std::string> read_ai_embed_model(const Db& db) {
  auto value = QTRY(settings_get(db, setting_key::ai_embed_model));
  return value ? std::move(*value) : std::string(kDefaultEmbedModel);
}

Result<bool> read_ai_auto_apply(const Db& db) {
  return switch_off_by_default(QTRY(settings_get(db, setting_key::ai_auto_apply)));
}

Result<std::string> read_user_working_hours(const Db& db) {
  auto value = QTRY(settings_get(db, setting_key::user_working_hours));
  // Tests for the empty text and not for blankness, so a value of spaces is returned as it is.
  if (!value || value->empty()) return std::string(kDefaultWorkingHours);
  return std::move(*value);
}

Result<std::string> read_capture_shortcut(const Db& db) {
  auto value = QTRY(settings_get(db, setting_key::shortcut_capture_selection));
  return value ? std::move(*value) : std::string(kDefaultCaptureShortcut);
}

}  // namespace quillo
