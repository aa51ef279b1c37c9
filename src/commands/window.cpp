/*
 * Registers the window commands in the command table, as handlers that pass the page's request on
 * to the window functions of the app. The handlers that change the main window's mode or bring it
 * up hold window_mode_lock for the whole change, so two such calls run one after the other.
 * Reading the mode, dragging and zooming run without that lock. Commands with nothing to report
 * answer null.
 */
#include "commands/window.hpp"

#include <mutex>

#include <fmt/format.h>

#include "app/page_zoom.hpp"
#include "app/window_ops.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/table.hpp"

namespace quillo {

struct MiniHeightArgs {
  bool mini = false;
};
QUILLO_DESCRIBE_CALL(MiniHeightArgs, QUILLO_ARG(MiniHeightArgs, mini, "mini"));
struct PageZoomArgs {
  std::int64_t percent = 0;
};
QUILLO_DESCRIBE_CALL(PageZoomArgs, QUILLO_ARG(PageZoomArgs, percent, "percent"));

void register_window_commands(CommandTable& table) {
  table.add("enter_compact_mode", RunMode::Task, [](CallContext& ctx, const Json&) -> Result<Json> {
    std::lock_guard lock(window_mode_lock());
    enter_compact_mode(ctx.app);
    return Json();
  }).takes().answers<std::nullptr_t>();
  table.add("exit_compact_mode", RunMode::Task, [](CallContext& ctx, const Json&) -> Result<Json> {
    std::lock_guard lock(window_mode_lock());
    exit_compact_mode(ctx.app);
    return Json();
  }).takes().answers<std::nullptr_t>();
  table.add("set_mini_height", RunMode::Task, [](CallContext& ctx, const Json& args) -> Result<Json> {
    // The argument is read before the lock is taken, so the lock covers only the change itself.
    bool mini = read_call_args<MiniHeightArgs>(ctx, args).mini;
    std::lock_guard lock(window_mode_lock());
    set_mini_height(ctx.app, mini);
    return Json();
  }).takes<MiniHeightArgs>().answers<std::nullptr_t>();
  table.add("get_window_mode", RunMode::Task,
            [](CallContext& ctx, const Json&) -> Result<Json> { return Json(window_mode(ctx.app)); }).takes().answers<std::string>();
  // A press on a window's drag area (the capture pill): the window manager moves the calling window.
  table.add("start_window_drag", RunMode::Task, [](CallContext& ctx, const Json&) -> Result<Json> {
    auto ops = ctx.app.state<WindowOps>();
    // Either no WindowOps is registered with the app or the calling window is not found; both end
    // as NotFound.
    auto window = ops ? ops->window(ctx.window) : nullptr;
    if (!window) return AppError::not_found();
    QTRY(window->begin_move_drag());
    return Json();
  }).takes().answers<std::nullptr_t>();
  // The page zoom of every app window, in percent; kept for the next start. Answers the level.
  table.add("set_page_zoom", RunMode::Task, [](CallContext& ctx, const Json& args) -> Result<Json> {
    auto percent = read_call_args<PageZoomArgs>(ctx, args).percent;
    // Checked while still 64 bits wide, because the cast to int below would wrap: 4294967396 would
    // arrive as 100.
    if (percent < kPageZoomMin || percent > kPageZoomMax)
      throw ArgError(invalid_args_message(ctx.command, "percent", fmt::format("percent must be {} to {}", kPageZoomMin, kPageZoomMax)));
    QTRY(set_page_zoom(ctx.app, int(percent)));
    return Json(percent);
  }).takes<PageZoomArgs>().answers<std::int64_t>();
  table.add("surface_main_window", RunMode::Task, [](CallContext& ctx, const Json&) -> Result<Json> {
    std::lock_guard lock(window_mode_lock());
    surface_main_window(ctx.app);
    return Json();
  }).takes().answers<std::nullptr_t>();
}

}  // namespace quillo
