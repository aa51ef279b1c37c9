/*
 * Decides which settings exist, who may write them and which values they may hold, from one
 * constant table. A write by the page goes through check_page_setting, which finds the key's rule,
 * looks at its writer and then hands the value to check_setting_value. Nothing here stores or
 * converts a value: a default Status means accepted, and an error names the key at fault.
 */
#include "model/setting_rules.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

#include "model/checks.hpp"
#include "model/days.hpp"
#include "model/utf8.hpp"

namespace quillo {

namespace {

// The rules hold views of these arrays, not copies, so the arrays must live as long as the table.
// Values match exactly, case included, and a refusal lists them in this order.
constexpr std::array<std::string_view, 3> kThemeModes = {"system", "light", "dark"};
constexpr std::array<std::string_view, 7> kThemePresets = {"default", "aubergine", "forest", "ocean",
                                                           "orchid",  "glacier",   "sand"};
constexpr std::array<std::string_view, 5> kAiProviders = {"gemini", "openai", "anthropic", "ollama", "custom"};
constexpr std::array<std::string_view, 3> kFloatingModes = {"on_blitz", "always", "never"};

// A Jolt's lengths: a second to a day.
constexpr std::int64_t kMaxPhaseSecs = 86'400;

using K = SettingKind;
using W = SettingWriter;

constexpr SettingRule page(std::string_view key, SettingKind kind) { return {key, kind}; }
constexpr SettingRule choice(std::string_view key, std::span<const std::string_view> choices) {
  return {key, K::Choice, W::Page, choices};
}
// Both bounds are allowed values. Keep `min` at 0 or above, since check_setting_value uses -1 for
// text it could not read as a number.
constexpr SettingRule integer(std::string_view key, std::int64_t min, std::int64_t max) {
  return {key, K::Integer, W::Page, {}, min, max};
}
constexpr SettingRule own(std::string_view key, SettingKind kind, SettingWriter writer) { return {key, kind, writer}; }
constexpr SettingRule own_integer(std::string_view key, SettingWriter writer, std::int64_t min, std::int64_t max) {
  return {key, K::Integer, writer, {}, min, max};
}
// With App as the writer, check_page_setting refuses each key of a family. The last `true` sets
// `prefix`, so find_setting_rule compares only the start of a key.
constexpr SettingRule family(std::string_view prefix, SettingKind kind) { return {prefix, kind, W::App, {}, 0, 0, true}; }

// The lookup takes the first row that matches, so an exact key that began with a family's prefix
// would have to stand above that family.
const std::array kRules = {
    page("user.name", K::Text),
    page("user.working_hours", K::Text),
    choice("theme.mode", kThemeModes),
    choice("theme.preset", kThemePresets),
    page("theme.accent", K::Color),
    choice("ai.provider", kAiProviders),
    page("ai.model", K::Text),
    page("ai.base_url", K::Url),
    page("ai.embed_model", K::Text),
    page("ai.auto_apply", K::Switch),
    integer("pomo.focus_secs", 1, kMaxPhaseSecs),
    integer("pomo.short_break_secs", 1, kMaxPhaseSecs),
    integer("pomo.long_break_secs", 1, kMaxPhaseSecs),
    integer("pomo.long_break_every", 1, 100),
    page("notifications.enabled", K::Switch),
    page("notifications.backlog", K::Switch),
    page("notifications.daily_digest", K::Switch),
    page("sound.completion", K::Switch),
    page("quiet.start", K::Time),
    page("quiet.end", K::Time),
    page("capture.auto_on_copy", K::Switch),
    choice("floating.mode", kFloatingModes),
    integer("auto_archive.days", 0, 365),
    page("voice.input_device", K::Text),
    page("sidebar.collapsed", K::Switch),
    page("today.locked", K::Switch),
    own("shortcut.capture_selection", K::Accelerator, W::Command),
    own("backlog.last_notified_date", K::Day, W::App),
    own("window.normal_x", K::Number, W::App),
    own("window.normal_y", K::Number, W::App),
    own("window.normal_w", K::Number, W::App),
    own("window.normal_h", K::Number, W::App),
    // The page zoom of every window, in percent: set_page_zoom stores it and zooms the windows.
    own_integer("page.zoom", W::Command, 50, 300),
    family("timer.active.", K::Text),
    family("secret.", K::Secret),
    // Where updates come from and the key they are checked with: set by hand (tests, private
    // builds), never by the page, or a script in the page could choose what gets installed.
    family("updater.", K::Text),
};

bool is_http_address(std::string_view url) {
  auto starts_with_scheme = [&](std::string_view scheme) {
    return url.size() > scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), url.begin(),
                      [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? char(b + 32) : b); });
  };
  std::string_view rest;
  if (starts_with_scheme("https://")) rest = url.substr(8);
  else if (starts_with_scheme("http://")) rest = url.substr(7);
  else return false;
  if (rest.empty() || rest.front() == '/') return false;  // no host
  // Where char is signed, bytes from 0x80 up are negative; without the cast they would count as
  // control characters and a non-ASCII address would be refused.
  return std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

// from_chars ignores the locale and takes no leading white space or plus sign. The end test
// refuses trailing text, as in "12.5px", and `ec` refuses a number beyond a double's range, such
// as "1e999".
bool is_decimal_number(std::string_view text) {
  if (text.empty()) return false;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

AppError bad_value(std::string_view key, std::string_view rule) {
  return AppError::bad_input(fmt::format("{} must be {}", utf8::echo(key), rule));
}

}  // namespace

std::span<const SettingRule> setting_rules() { return kRules; }

// The pointer leads into the constant table, so the caller must not free it. "timer.active.x"
// finds its family; "timer.active", without the last dot, finds nothing.
const SettingRule* find_setting_rule(std::string_view key) {
  for (const auto& r : kRules)
    if (r.prefix ? key.starts_with(r.key) : key == r.key) return &r;
  return nullptr;
}

std::string_view setting_kind_name(SettingKind kind) {
  switch (kind) {
    case K::Switch: return "switch";
    case K::Choice: return "choice";
    case K::Integer: return "integer";
    case K::Text: return "text";
    case K::Color: return "color";
    case K::Url: return "url";
    case K::Time: return "time";
    case K::Day: return "day";
    case K::Number: return "number";
    case K::Accelerator: return "accelerator";
    case K::Secret: return "secret";
  }
  return "?";
}

std::string_view setting_writer_name(SettingWriter writer) {
  switch (writer) {
    case W::Page: return "page";
    case W::Command: return "command";
    case W::App: return "app";
  }
  return "?";
}

// `key` is passed beside the rule because a family's rule holds only the prefix, while the message
// has to name the full key.
Status check_setting_value(const SettingRule& rule, std::string_view key, std::string_view value) {
  switch (rule.kind) {
    case K::Switch:
      if (value == "true" || value == "false") return {};
      return bad_value(key, "true or false");
    case K::Choice:
      if (std::find(rule.choices.begin(), rule.choices.end(), value) != rule.choices.end()) return {};
      return bad_value(key, fmt::format("one of {}", fmt::join(rule.choices, ", ")));
    case K::Integer: {
      // -1 marks text that gives no usable number: signs and spaces fail the digit test, and a
      // number too large for 64 bits fails in from_chars. With bounds 0 to 365, "030" reads as 30
      // and passes, while "366" and "-5" are refused.
      std::int64_t n = -1;
      bool digits = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (digits) {
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        if (ec != std::errc() || end != value.data() + value.size()) n = -1;
      }
      if (n >= rule.min && n <= rule.max) return {};
      return bad_value(key, fmt::format("a whole number from {} to {}", rule.min, rule.max));
    }
    case K::Color:
      if (is_color_text(value)) return {};
      return bad_value(key, "empty or a colour written #RRGGBB");
    case K::Url:
      if (value.empty() || is_http_address(value)) return {};
      return bad_value(key, "empty or an http or https address");
    case K::Time:
      if (value.empty() || is_time_of_day(value)) return {};
      return bad_value(key, "empty or a time of day written HH:MM");
    case K::Day:
      if (parse_day_text(value)) return {};
      return bad_value(key, "a calendar day written YYYY-MM-DD");
    case K::Number:
      if (is_decimal_number(value)) return {};
      return bad_value(key, "a number");
    case K::Text:
    case K::Accelerator:  // read by its own command, which parses it
    case K::Secret: return {};
  }
  return {};
}

// The writer is looked at before the value, so page.zoom with "100" is refused here although 100
// lies within its bounds.
Status check_page_setting(std::string_view key, std::string_view value) {
  const SettingRule* rule = find_setting_rule(key);
  if (!rule) return AppError::bad_input(fmt::format("unknown setting {}", utf8::echo(key)));
  // Keys with writers of their own (the timer, the window-mode commands, the keychain, the
  // capture-shortcut command): a page writing them would go around those writers.
  if (rule->writer != SettingWriter::Page)
    return AppError::bad_input(fmt::format("the setting {} cannot be changed here", utf8::echo(key)));
  return check_setting_value(*rule, key, value);
}

}  // namespace quillo
