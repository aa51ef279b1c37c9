#include "commands/screen.hpp"

#include <fmt/format.h>

#include "app/capture_ports.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/table.hpp"
#include "model/base64.hpp"
#include "platform/screen_grab.hpp"

namespace quillo {

namespace {

std::vector<DisplayGeometry> displays(App& app) {
  auto shell = app.state<CaptureShell>();
  return shell ? shell->displays() : std::vector<DisplayGeometry>{};
}

Json display_json(std::size_t index, const DisplayGeometry& d) {
  Json j = Json::object();
  j["index"] = index;
  j["name"] = d.name;
  j["x"] = d.x;
  j["y"] = d.y;
  j["width"] = d.width;
  j["height"] = d.height;
  j["scale_factor"] = d.scale_factor;
  j["is_primary"] = d.primary;
  return j;
}

Result<Json> capture_screen(CallContext& ctx, const Json& args) {
  auto index = ArgsReader(ctx, args).optional<std::uint64_t>("displayIndex");
  auto list = displays(ctx.app);
  if (list.empty()) return AppError::unsupported("no displays detected");
  std::size_t chosen = 0;
  if (index) {
    if (*index >= list.size()) return AppError::bad_input(fmt::format("no display with index {}", *index));
    chosen = *index;
  } else {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].primary) chosen = i;
  }
  const DisplayGeometry& d = list[chosen];
  auto png = QTRY(platform::grab_root_area_png(d.x, d.y, d.width, d.height));
  Json out = Json::object();
  out["mime_type"] = "image/png";
  out["data"] = base64_encode(png.bytes);
  out["width"] = png.width;
  out["height"] = png.height;
  return out;
}

}  // namespace

void register_screen_commands(CommandTable& table) {
  table.add("list_displays", RunMode::Task, [](CallContext& ctx, const Json&) -> Result<Json> {
    Json out = Json::array();
    auto list = displays(ctx.app);
    for (std::size_t i = 0; i < list.size(); ++i) out.push_back(display_json(i, list[i]));
    return out;
  });
  // Screen reads and PNG encoding take a while on a big monitor.
  table.add("capture_screen", RunMode::Blocking, capture_screen);
  table.add("list_recent_imessages", RunMode::Task, [](CallContext& ctx, const Json& args) -> Result<Json> {
    ArgsReader r(ctx, args);
    (void)r.optional<std::int64_t>("sinceRowid");
    (void)r.optional<std::int64_t>("limit");
    return AppError::unsupported("reading Messages is unsupported on this system");
  });
}

}  // namespace quillo
