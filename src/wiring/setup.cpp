#include "wiring/setup.hpp"

#include <fmt/format.h>

#include "ai/actions/action.hpp"
#include "ai/pending.hpp"
#include "app/page_zoom.hpp"
#include "commands/capture.hpp"
#include "commands/connectors/connectors.hpp"
#include "db/open.hpp"
#include "db/repair/words.hpp"
#include "desktop/coffee.hpp"
#include "desktop/system_stats.hpp"
#include "log/log.hpp"
#include "platform/audio.hpp"
#include "platform/notification_monitor.hpp"
#include "platform/secrets.hpp"
#include "runtime/runtime.hpp"
#include "timer/tick_loop.hpp"
#include "voice/recorder.hpp"
#include "wiring/capture_watcher.hpp"
#include "wiring/database_care.hpp"
#include "wiring/schedule.hpp"

namespace quillo {

std::vector<BackgroundTask> background_tasks() {
  auto tasks = scheduled_background_tasks();
  // Other applications' desktop notifications, read off the session bus for the inbox.
  tasks.push_back({"sysnotif", [](App& app) {
                     if (auto monitor = app.state<platform::NotificationMonitor>()) monitor->run_here();
                   }});
  // Copied text opens the capture popover.
  tasks.push_back({"capture watcher", [](App& app) { run_capture_watcher(app); }});
  // Once, in the background: the file is whole, or rebuilt and the user told.
  tasks.push_back({"database check", [](App& app) { (void)check_database_at_start(app); }});
  // Writes folded into "db.sqlite" soon after they pause, so the file alone is current; caches
  // handed back once a connection goes unused.
  tasks.push_back({"database tidying", [](App& app) { keep_database_tidy(app); }});
  return tasks;
}

std::string db_init_failure_text(const AppError& error) { return fmt::format("db init: {}", error.to_string()); }

std::string db_init_failure_words(const AppError& error) {
  std::string text = capitalized(error.detail());
  if (text.empty()) return "Quillo could not open its data.";
  if (text.back() != '.') text += '.';
  return text;
}

Status setup_app(App& app, const SetupHooks& hooks) {
  // The database comes first and is the only fatal step.
  app.db = hooks.database ? QTRY(hooks.database(app)) : QTRY(open_database(app.data_dir, *app.clock));
  // Damage a statement meets from here on is told to the user and repaired at the next start.
  watch_for_damage(app);

  // Shared state objects are registered here, in their fixed order, as their areas arrive.
  app.manage<CoffeeState>(make_coffee_state(app.clock));
  app.manage<SystemStatsState>(std::make_shared<SystemStatsState>());
  if (!app.state<platform::CredentialStore>()) app.manage(platform::make_secret_service_store());
  app.manage(std::make_shared<ai::PendingActions>());
  // A tool without an action row, or an undo record nothing can take back, stops the start here.
  (void)ai::action_rows();
  if (!app.state<platform::NotificationMonitor>()) {
    platform::NotificationMonitorOptions options;
    options.clock = app.clock;
    options.own_desktop_entry = kAppIdentifier;
    app.manage(std::make_shared<platform::NotificationMonitor>(std::move(options)));
  }
  if (!app.state<platform::AudioInput>()) app.manage(platform::make_pulse_input());
  app.manage(std::make_shared<voice::RecorderState>());
  app.manage(std::make_shared<CaptureState>());
  app.manage(load_connectors_state(app.data_dir, app.now()));

  // The timer's handle and loop; returns once a Jolt saved by the last run is back in place, so
  // the first command served already sees it.
  start_timer(app);

  // A tray or shortcut that cannot be made is dropped without a word: the program runs on.
  if (hooks.make_tray) (void)hooks.make_tray(app);
  if (hooks.register_shortcuts) (void)hooks.register_shortcuts(app);
  // The user's own capture shortcut, when one was set; nothing is grabbed by default.
  restore_capture_selection_shortcut(app);
  // The pages show at the zoom chosen last.
  restore_page_zoom(app);

  for (const auto& task : background_tasks()) {
    if (hooks.start_task) {
      hooks.start_task(app, task);
    } else {
      // Loops get threads of their own: the command pool is for commands.
      App* a = &app;
      auto run = task.run;
      runtime::spawn_thread(task.name, [a, run] { run(*a); });
    }
  }
  return {};
}

}  // namespace quillo
