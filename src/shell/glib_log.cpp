// GLib, GTK and WebKit messages go into the project's log under their own domains as targets.
#include <cstring>

#include "log/guard.hpp"
#include "log/log.hpp"
#include "shell/shell.hpp"

namespace quillo::shell {

namespace {

void write_event(GLogLevelFlags flags, const GLogField* fields, gsize n_fields) {
  const char* domain = nullptr;
  const char* message = nullptr;
  for (gsize i = 0; i < n_fields; ++i) {
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].length < 0)
      domain = static_cast<const char*>(fields[i].value);
    else if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0)
      message = static_cast<const char*>(fields[i].value);
  }
  log::Level level = log::Level::Debug;
  if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL))
    level = log::Level::Error;
  else if (flags & G_LOG_LEVEL_WARNING)
    level = log::Level::Warn;
  else if (flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO))
    level = log::Level::Info;
  log::event(level, domain && *domain ? domain : "glib", message ? message : "");
}

GLogWriterOutput write_glib_log(GLogLevelFlags flags, const GLogField* fields, gsize n_fields, gpointer) {
  // Unhandled sends the message to GLib's own fallback on stderr.
  return log::guard_boundary("glib log writer", [&] { write_event(flags, fields, n_fields); })
             ? G_LOG_WRITER_HANDLED
             : G_LOG_WRITER_UNHANDLED;
}

}  // namespace

void route_glib_logs() { g_log_set_writer_func(write_glib_log, nullptr, nullptr); }

}  // namespace quillo::shell
