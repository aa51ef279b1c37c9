/*
 * Lists the monitors and captures one of them as a PNG. Both commands read the geometry from the
 * CaptureShell state through displays(), so the index that list_displays gives is the position
 * capture_screen looks up. The capture grabs the chosen monitor's rectangle and answers with the
 * image as base64 text. A third command, for messages, reads its arguments and then answers that
 * it is unsupported.
 */
#include "commands/screen.hpp"

#include <fmt/format.h>

#include "app/capture_ports.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/table.hpp"
#include "model/base64.hpp"
#include "model/json_forms.hpp"
#include "platform/screen_grab.hpp"

namespace quillo {

// The page's form of DisplayGeometry. display_info fills it by position, so the order of the
// members here has to match the order there.
struct DisplayInfo {
  std::uint64_t index = 0;
  std::string name;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale_factor = 1;
  bool is_primary = false;
};
QUILLO_DESCRIBE(DisplayInfo, QUILLO_MEMBER(DisplayInfo, index), QUILLO_MEMBER(DisplayInfo, name),
                QUILLO_MEMBER(DisplayInfo, x), QUILLO_MEMBER(DisplayInfo, y), QUILLO_MEMBER(DisplayInfo, width),
                QUILLO_MEMBER(DisplayInfo, height), QUILLO_MEMBER(DisplayInfo, scale_factor),
                QUILLO_MEMBER(DisplayInfo, is_primary));
struct CaptureResult {
  std::string mime_type;
  std::string data;  // base64
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
QUILLO_DESCRIBE(CaptureResult, QUILLO_MEMBER(CaptureResult, mime_type), QUILLO_MEMBER(CaptureResult, data),
                QUILLO_MEMBER(CaptureResult, width), QUILLO_MEMBER(CaptureResult, height));
struct CaptureScreenArgs {
  std::optional<std::uint64_t> display_index;
};
QUILLO_DESCRIBE_CALL(CaptureScreenArgs, QUILLO_ARG(CaptureScreenArgs, display_index, "displayIndex"));
// Read only to refuse them as any command does; the command itself is not supported here.
struct RecentMessagesArgs {
  OptI64 since_rowid;
  OptI64 limit;
};
QUILLO_DESCRIBE_CALL(RecentMessagesArgs, QUILLO_ARG(RecentMessagesArgs, since_rowid, "sinceRowid"),
                     QUILLO_ARG(RecentMessagesArgs, limit, "limit"));

namespace {

// Without a registered shell the list is empty: list_displays then answers [], while
// capture_screen reports that no displays were detected.
std::vector<DisplayGeometry> displays(App& app) {
  auto shell = app.state<CaptureShell>();
  return shell ? shell->displays() : std::vector<DisplayGeometry>{};
}

DisplayInfo display_info(std::size_t index, const DisplayGeometry& d) {
  return DisplayInfo{index, d.name, d.x, d.y, d.width, d.height, d.scale_factor, d.primary};
}

Result<Json> capture_screen(CallContext& ctx, const Json& args) {
  auto index = read_call_args<CaptureScreenArgs>(ctx, args).display_index;
  auto list = displays(ctx.app);
  if (list.empty()) return AppError::unsupported("no displays detected");
  std::size_t chosen = 0;
  if (index) {
    // Indexes start at 0: with two displays, 0 and 1 pass and 2 is refused. The list is read anew
    // on each call, so an index holds only for the monitors present at that moment.
    if (*index >= list.size()) return AppError::bad_input(fmt::format("no display with index {}", *index));
    chosen = *index;
  } else {
    // Without an index the primary display is taken. If none is marked, chosen stays 0, the first
    // one; if several are, the last of them wins.
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].primary) chosen = i;
  }
  const DisplayGeometry& d = list[chosen];
  auto png = QTRY(platform::grab_root_area_png(d.x, d.y, d.width, d.height));
  // Width and height come from the grabbed image, not from the monitor's geometry, so they
  // describe the data sent with them.
  return answer_json(CaptureResult{"image/png", base64_encode(png.bytes), png.width, png.height});
}

}  // namespace

void register_screen_commands(CommandTable& table) {
  table.add("list_displays", RunMode::Task, [](CallContext& ctx, const Json&) -> Result<Json> {
    std::vector<DisplayInfo> out;
    auto list = displays(ctx.app);
    for (std::size_t i = 0; i < list.size(); ++i) out.push_back(display_info(i, list[i]));
    return answer_json(out);
  }).takes().answers<std::vector<DisplayInfo>>();
  // Screen reads and PNG encoding take a while on a big monitor.
  table.add("capture_screen", RunMode::Blocking, capture_screen).takes<CaptureScreenArgs>().answers<CaptureResult>();
  table.add("list_recent_imessages", RunMode::Task, [](CallContext& ctx, const Json& args) -> Result<Json> {
    (void)read_call_args<RecentMessagesArgs>(ctx, args);
    return AppError::unsupported("reading Messages is unsupported on this system");
  }).takes<RecentMessagesArgs>().answers<Json>();
}

}  // namespace quillo
