#include "runtime/main_loop.hpp"

#include <glib.h>

#include "log/guard.hpp"
#include "log/invariant.hpp"

namespace quillo::runtime {

namespace {

gboolean run_job(gpointer data) {
  log::guard_boundary("main loop job", *static_cast<std::function<void()>*>(data));
  return G_SOURCE_REMOVE;
}

void drop_job(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_main_loop(std::function<void()> work) {
  if (log::on_main_thread()) {
    log::guard_boundary("main loop job", work);
    return;
  }
  // Always a source of its own: g_main_context_invoke runs the work right on the caller's thread
  // whenever no loop holds the context, and once a quit had ended the main loop, events, replies
  // and window calls from workers ran GTK and WebKit there, beside the main thread's teardown.
  auto* job = new std::function<void()>(std::move(work));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_job, job, drop_job);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace quillo::runtime
