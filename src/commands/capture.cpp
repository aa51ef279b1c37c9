#include "commands/capture.hpp"

#include <fmt/format.h>

#include "app/capture_ports.hpp"
#include "app/event_names.hpp"
#include "app/events.hpp"
#include "db/fts.hpp"
#include "db/settings.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/table.hpp"
#include "log/log.hpp"
#include "model/utf8.hpp"
#include "platform/accelerator.hpp"
#include "runtime/runtime.hpp"

namespace quillo {

struct CaptureShortcutArgs {
  std::string accelerator;
};
QUILLO_DESCRIBE_CALL(CaptureShortcutArgs, QUILLO_ARG(CaptureShortcutArgs, accelerator, "accelerator"));
struct ShowResultArgs {
  std::string source;
  std::string result;
  std::string label;
};
QUILLO_DESCRIBE_CALL(ShowResultArgs, QUILLO_ARG(ShowResultArgs, source, "source"), QUILLO_ARG(ShowResultArgs, result, "result"),
                     QUILLO_ARG(ShowResultArgs, label, "label"));

namespace {

constexpr const char* kShortcutTarget = "quillo_lib::shortcuts";
constexpr const char* kAcceleratorForm = "expected modifiers and one key, joined by '+'";

// The clipboard as text; none when there is no shell or no text.
ClipboardText read_clipboard(App& app) {
  auto shell = app.state<CaptureShell>();
  return shell ? shell->read_clipboard() : ClipboardText{};
}

Result<Json> get_capture_shortcut(CallContext& ctx, const Json&) {
  return Json(QTRY(read_capture_shortcut(required_db(ctx))));
}

Result<Json> set_capture_shortcut(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  std::string given = read_call_args<CaptureShortcutArgs>(ctx, args).accelerator;
  std::string accelerator(trim_unicode_white_space(given));
  if (accelerator.empty()) return AppError::bad_input("empty shortcut");
  // A text that does not parse, or a key no desktop should lose, changes nothing: the previous
  // shortcut stays in force and nothing is grabbed.
  auto parsed = platform::parse_accelerator(accelerator);
  if (!parsed)
    return AppError::bad_input(fmt::format("invalid accelerator '{}': {}", utf8::echo(accelerator), kAcceleratorForm));
  if (!platform::usable_as_global_shortcut(*parsed)) return AppError::bad_input(platform::kGlobalShortcutRule);
  auto previous = QTRY(settings_get(db, setting_key::shortcut_capture_selection));
  // The stored combination goes first, whatever it was; one that does not parse was never grabbed.
  std::optional<platform::Accelerator> old;
  if (previous) old = platform::parse_accelerator(*previous);
  auto shortcuts = ctx.app.state<GlobalShortcuts>();
  if (old && shortcuts) shortcuts->unbind(platform::grab_string(*old));
  if (auto st = register_capture_selection_shortcut(ctx.app, accelerator); !st.ok()) {
    // Refused (another program holds it): the previous shortcut is grabbed again.
    if (old) (void)register_capture_selection_shortcut(ctx.app, *previous);
    if (st.error().kind() == AppError::Kind::Unsupported) return std::move(st).error();
    return AppError::bad_input(st.error().detail());
  }
  QTRY(settings_set(db, setting_key::shortcut_capture_selection, accelerator));
  return Json();
}

}  // namespace

void open_capture_popover(App& app, const std::string& text, std::optional<std::string> clipboard) {
  if (auto state = app.state<CaptureState>()) {
    std::lock_guard lock(state->mu);
    state->shown_for = std::move(clipboard);
  }
  // No lock is held while the window is shown.
  if (auto shell = app.state<CaptureShell>()) shell->show_capture_window();
  (void)emit_string_event(app, event::kCaptureOpen, text);
}

void show_capture(App& app) {
  ClipboardText clip = read_clipboard(app);
  std::string text;
  if (clip.text) {
    text = std::string(trim_unicode_white_space(*clip.text));
    if (text.find(kCaptureSentinel) != std::string::npos) text.clear();
  }
  open_capture_popover(app, text, std::move(clip.text));
}

void hide_capture(App& app) {
  if (auto shell = app.state<CaptureShell>()) shell->hide_window("capture");
  // Only the text the popover was shown for is handled: a copy made since (the page may hide
  // the popover on blur, after the user has copied something else) is still new.
  if (auto state = app.state<CaptureState>()) {
    std::lock_guard lock(state->mu);
    if (state->shown_for) state->last = std::move(state->shown_for);
    state->shown_for.reset();
  }
}

Status register_capture_selection_shortcut(App& app, std::string_view accelerator) {
  auto parsed = platform::parse_accelerator(accelerator);
  if (!parsed)
    return AppError::bad_input(fmt::format("invalid accelerator '{}': {}", utf8::echo(accelerator), kAcceleratorForm));
  // A stored combination of an older version that no desktop should lose is not grabbed either.
  if (!platform::usable_as_global_shortcut(*parsed)) return AppError::bad_input(platform::kGlobalShortcutRule);
  auto shortcuts = app.state<GlobalShortcuts>();
  if (!shortcuts) return AppError::unsupported("global shortcuts are not available on this system");
  std::string grab = platform::grab_string(*parsed);
  shortcuts->unbind(grab);
  App* a = &app;
  auto bound = shortcuts->bind(grab, [a] {
    log::info(kShortcutTarget, "capture-selection shortcut pressed");
    // The clipboard is read through the main loop, which this press is running on.
    runtime::post([a] { show_capture(*a); });
  });
  if (!bound.ok()) {
    if (bound.error().kind() == AppError::Kind::Unsupported) return bound;
    // Named as the user wrote it, not as the grabber spells it.
    return AppError::bad_input(platform::display_label(*parsed) + " is taken by another program: choose another combination");
  }
  log::info(kShortcutTarget, "capture-selection shortcut registered", {{"accelerator", std::string(accelerator)}});
  return {};
}

void restore_capture_selection_shortcut(App& app) {
  if (!app.db) return;
  auto stored = settings_get(app.db, setting_key::shortcut_capture_selection);
  if (!stored.ok() || !stored.value() || stored.value()->empty()) return;
  if (auto st = register_capture_selection_shortcut(app, *stored.value()); !st.ok())
    log::warn(kShortcutTarget, "the stored capture-selection shortcut could not be registered",
              {{"error", st.error().detail()}});
}

void register_capture_commands(CommandTable& table) {
  // Window work hops to the main thread from the command pool, so these run as tasks.
  table.add("show_capture", RunMode::Task, [](CallContext& ctx, const Json&) -> Result<Json> {
    show_capture(ctx.app);
    return Json();
  }).takes().answers<std::nullptr_t>();
  table.add("hide_capture", RunMode::Task, [](CallContext& ctx, const Json&) -> Result<Json> {
    hide_capture(ctx.app);
    return Json();
  }).takes().answers<std::nullptr_t>();
  table.add("show_result", RunMode::Task, [](CallContext& ctx, const Json& args) -> Result<Json> {
    auto [source, result, label] = read_call_args<ShowResultArgs>(ctx, args);
    if (auto shell = ctx.app.state<CaptureShell>()) shell->show_result_window();
    Json payload = Json::object();
    payload["label"] = std::move(label);
    payload["result"] = std::move(result);
    payload["source"] = std::move(source);
    (void)emit_json_event(ctx.app, event::kResultOpen, payload);
    return Json();
  }).takes<ShowResultArgs>().answers<std::nullptr_t>();
  table.add("hide_result", RunMode::Task, [](CallContext& ctx, const Json&) -> Result<Json> {
    if (auto shell = ctx.app.state<CaptureShell>()) shell->hide_window("result");
    return Json();
  }).takes().answers<std::nullptr_t>();
  table.add("get_capture_shortcut", RunMode::Task, get_capture_shortcut).takes().answers<std::string>();
  table.add("set_capture_shortcut", RunMode::Task, set_capture_shortcut).takes<CaptureShortcutArgs>().answers<std::nullptr_t>();
}

}  // namespace quillo
