#include "commands/log.hpp"

#include <fmt/format.h>

#include "ipc/args_reader.hpp"
#include "ipc/table.hpp"
#include "log/log.hpp"
#include "model/utf8.hpp"

namespace quillo {

namespace {

// Cuts `text` to at most `max` bytes without splitting a UTF-8 sequence, saying so at the end.
// The page is not trusted to keep its reports small.
std::string capped(std::string text, std::size_t max) {
  if (text.size() <= max) return text;
  const std::size_t total = text.size();
  text.resize(utf8::floor_boundary(text, max));
  text += fmt::format(" [truncated, {} bytes in all]", total);
  return text;
}

log::Level frontend_level(const std::string& level) {
  if (level == "debug") return log::Level::Debug;
  if (level == "warn") return log::Level::Warn;
  if (level == "error") return log::Level::Error;
  return log::Level::Info;
}

}  // namespace

struct LogFrontendArgs {
  std::string scope;
  std::string level;
  std::string message;
  OptStr data;
};
QUILLO_DESCRIBE_CALL(LogFrontendArgs, QUILLO_ARG(LogFrontendArgs, scope, "scope"), QUILLO_ARG(LogFrontendArgs, level, "level"),
                     QUILLO_ARG(LogFrontendArgs, message, "message"), QUILLO_ARG(LogFrontendArgs, data, "data"));

Result<Json> log_frontend(CallContext& ctx, const Json& args) {
  auto [scope, level, message, data] = read_call_args<LogFrontendArgs>(ctx, args);

  std::string text = data ? message + " | " + *data : message;
  // The logger escapes control characters, so the page cannot start a line of its own.
  log::event(frontend_level(level), "quillo_lib::commands::log", capped(std::move(text), kFrontendLogMaxBytes),
             {{"scope", capped(std::move(scope), kFrontendScopeMaxBytes)}});
  return Json();
}

void register_log_commands(CommandTable& table) {
  table.add("log_frontend", RunMode::Inline, log_frontend).takes<LogFrontendArgs>().answers<std::nullptr_t>();
}

}  // namespace quillo
