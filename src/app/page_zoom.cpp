#include "app/page_zoom.hpp"

#include <charconv>
#include <mutex>
#include <optional>

#include "app/window_modes.hpp"
#include "app/window_ops.hpp"
#include "db/settings.hpp"
#include "log/log.hpp"
#include "model/setting_rules.hpp"

namespace quillo {

namespace {

constexpr const char* kZoomTarget = "quillo_lib::commands::window";
constexpr std::string_view kPageWindows[] = {"main", "capture", "result"};

void zoom_windows(App& app, int percent) {
  auto ops = app.state<WindowOps>();
  if (!ops) return;
  for (auto label : kPageWindows) {
    auto window = ops->window(label);
    if (!window) continue;
    // A window that cannot zoom keeps its size of text; the others still follow.
    if (auto st = window->set_zoom(percent / 100.0); !st.ok())
      log::warn(kZoomTarget, "a window kept its zoom", {{"window", std::string(label)}, {"error", st.error().detail()}});
  }
}

// The stored level; none when nothing is stored or it cannot be read, and when what is stored is
// no level (then logged when `say` is set).
std::optional<int> stored_level(App& app, bool say) {
  if (!app.db) return std::nullopt;
  auto stored = settings_get(app.db, kPageZoomKey);
  if (!stored.ok() || !stored.value()) return std::nullopt;
  const std::string& text = *stored.value();
  int percent = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), percent);
  if (ec != std::errc() || end != text.data() + text.size() || percent < kPageZoomMin || percent > kPageZoomMax) {
    if (say) log::warn(kZoomTarget, "the stored page zoom is not a level; the pages keep 100 %", {{"value", text}});
    return std::nullopt;
  }
  return percent;
}

}  // namespace

Status set_page_zoom(App& app, int percent) {
  const SettingRule* rule = find_setting_rule(kPageZoomKey);
  std::string text = std::to_string(percent);
  if (rule) QTRY(check_setting_value(*rule, kPageZoomKey, text));
  QTRY(settings_set(app.db, kPageZoomKey, text));
  zoom_windows(app, percent);
  // The compact column is laid out for its page too: it grows or shrinks with it.
  std::lock_guard lock(window_mode_lock());
  follow_page_zoom_in_compact_mode(app, percent / 100.0);
  return {};
}

void restore_page_zoom(App& app) {
  if (auto percent = stored_level(app, true)) zoom_windows(app, *percent);
}

double page_zoom_factor(App& app) { return stored_level(app, false).value_or(100) / 100.0; }

}  // namespace quillo
