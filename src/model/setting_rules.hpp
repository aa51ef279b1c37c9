#pragma once
// Every stored setting in one list: its key, the kind of value it holds, the values allowed and
// who writes it. update_settings writes only the page's keys and only values of their kind; the
// page's own copy of this list (frontend/src/api/settingRules.ts) is the one its settings store
// and settings screen read, and the contract test holds the two equal.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "model/error.hpp"

namespace quillo {

enum class SettingKind {
  Switch,       // "true" or "false"
  Choice,       // one of `choices`
  Integer,      // decimal digits, `min` to `max`
  Text,         // any line
  Color,        // "" or "#RRGGBB"
  Url,          // "" or an http or https address
  Time,         // "" or "HH:MM"
  Day,          // "YYYY-MM-DD"
  Number,       // the text of a floating-point number
  Accelerator,  // a key combination in the shell's notation
  Secret,       // an API key of an older version
};

enum class SettingWriter {
  Page,     // update_settings
  Command,  // a command of its own, which also acts on it (the capture shortcut is grabbed)
  App,      // the back end itself (the running Jolt, window geometry, background tasks' state)
};

struct SettingRule {
  std::string_view key;
  SettingKind kind;
  SettingWriter writer = SettingWriter::Page;
  std::span<const std::string_view> choices = {};
  std::int64_t min = 0;
  std::int64_t max = 0;
  // `key` names a family of keys by their common start ("timer.active.").
  bool prefix = false;
};

std::span<const SettingRule> setting_rules();
// The rule of a key: its own, or its family's; none for a key the system does not know.
const SettingRule* find_setting_rule(std::string_view key);

std::string_view setting_kind_name(SettingKind kind);
std::string_view setting_writer_name(SettingWriter writer);

// BadInput naming the key when `value` is not of the rule's kind.
Status check_setting_value(const SettingRule& rule, std::string_view key, std::string_view value);
// What update_settings may write: a known key the page writes, with a value of its kind.
Status check_page_setting(std::string_view key, std::string_view value);

}  // namespace quillo
