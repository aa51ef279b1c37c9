#pragma once
// The settings store: text values under dotted keys, and the readers that apply each key's default.
// The store writes what it is given (update_settings checks the page's values against the list of
// model/setting_rules.hpp); each reader still falls back to its default on a value it cannot read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/db.hpp"
#include "model/error.hpp"

namespace quillo {

namespace setting_key {
inline constexpr std::string_view ai_provider = "ai.provider";
inline constexpr std::string_view ai_model = "ai.model";
inline constexpr std::string_view ai_base_url = "ai.base_url";
inline constexpr std::string_view ai_embed_model = "ai.embed_model";
inline constexpr std::string_view ai_auto_apply = "ai.auto_apply";
inline constexpr std::string_view user_working_hours = "user.working_hours";
inline constexpr std::string_view pomo_focus_secs = "pomo.focus_secs";
inline constexpr std::string_view pomo_short_break_secs = "pomo.short_break_secs";
inline constexpr std::string_view pomo_long_break_secs = "pomo.long_break_secs";
inline constexpr std::string_view pomo_long_break_every = "pomo.long_break_every";
inline constexpr std::string_view notifications_enabled = "notifications.enabled";
inline constexpr std::string_view notifications_backlog = "notifications.backlog";
inline constexpr std::string_view notifications_daily_digest = "notifications.daily_digest";
inline constexpr std::string_view backlog_last_notified_date = "backlog.last_notified_date";
inline constexpr std::string_view capture_auto_on_copy = "capture.auto_on_copy";
inline constexpr std::string_view shortcut_capture_selection = "shortcut.capture_selection";
inline constexpr std::string_view voice_input_device = "voice.input_device";
// Rows of older versions that held API keys; read as a fallback only.
inline constexpr std::string_view secret_prefix = "secret.";
}  // namespace setting_key

inline constexpr std::uint32_t kDefaultFocusSecs = 1500;
inline constexpr std::uint32_t kDefaultShortBreakSecs = 300;
inline constexpr std::uint32_t kDefaultLongBreakSecs = 900;
inline constexpr std::uint32_t kDefaultLongBreakEvery = 4;
inline constexpr std::string_view kDefaultAiProvider = "gemini";
inline constexpr std::string_view kDefaultEmbedModel = "nomic-embed-text";
inline constexpr std::string_view kDefaultWorkingHours = "unspecified";
inline constexpr std::string_view kDefaultCaptureShortcut = "CmdOrCtrl+Shift+C";

// None when the key has no row; a row written with the empty text gives the empty text.
Result<std::optional<std::string>> settings_get(const Db& db, std::string_view key);
// Creates the row or replaces its value.
Status settings_set(const Db& db, std::string_view key, std::string_view value);
Status settings_set(Tx& tx, std::string_view key, std::string_view value);
// Every row as (key, value), in the order the table gives them.
Result<std::vector<std::pair<std::string, std::string>>> settings_all(const Db& db);

// ---- reading rules, on a value already fetched (none = no row)

// On by default: off only when the value is exactly "false".
bool switch_on_by_default(const std::optional<std::string>& value);
// Off by default: on only when the value is exactly "true".
bool switch_off_by_default(const std::optional<std::string>& value);
// Unsigned 32-bit decimal: an optional leading '+', then digits only. None otherwise.
std::optional<std::uint32_t> parse_setting_u32(std::string_view text);

// ---- readers for which a failed read counts as a missing row

bool read_switch_on_by_default(const Db& db, std::string_view key);
bool read_switch_off_by_default(const Db& db, std::string_view key);
std::uint32_t read_u32_setting(const Db& db, std::string_view key, std::uint32_t fallback);
// The notification command shows its notification unless the value is present and not "true".
bool read_notification_command_enabled(const Db& db);
// The chosen microphone; none (the system default) when missing, blank or unreadable.
std::optional<std::string> read_voice_input_device(const Db& db);

// ---- readers whose callers fail with the database error

Result<std::string> read_ai_provider(const Db& db);
// The provider's model when ai.model is missing, blank or a retired name.
std::string default_ai_model(std::string_view provider);
Result<std::string> read_ai_model(const Db& db, std::string_view provider);
Result<std::string> read_ai_embed_model(const Db& db);
Result<bool> read_ai_auto_apply(const Db& db);
// "unspecified" when missing or empty.
Result<std::string> read_user_working_hours(const Db& db);
// The default only when the row is missing; an empty value is answered unchanged.
Result<std::string> read_capture_shortcut(const Db& db);

}  // namespace quillo
