#include "app/page_zoom.hpp"

#include <charconv>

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

}  // namespace

Status set_page_zoom(App& app, int percent) {
  const SettingRule* rule = find_setting_rule(kPageZoomKey);
  std::string text = std::to_string(percent);
  if (rule) QTRY(check_setting_value(*rule, kPageZoomKey, text));
  QTRY(settings_set(app.db, kPageZoomKey, text));
  zoom_windows(app, percent);
  return {};
}

void restore_page_zoom(App& app) {
  if (!app.db) return;
  auto stored = settings_get(app.db, kPageZoomKey);
  if (!stored.ok() || !stored.value()) return;
  const std::string& text = *stored.value();
  int percent = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), percent);
  if (ec != std::errc() || end != text.data() + text.size() || percent < kPageZoomMin || percent > kPageZoomMax) {
    log::warn(kZoomTarget, "the stored page zoom is not a level; the pages keep 100 %", {{"value", text}});
    return;
  }
  zoom_windows(app, percent);
}

}  // namespace quillo
