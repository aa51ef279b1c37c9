#pragma once
// The one-time set-up step: the database, the shared state objects, the tray and shortcuts (given
// by the shell) and the background tasks. Display-free; the shell runs it on the main thread once
// its windows exist.
#include <functional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "model/error.hpp"

namespace quillo {

// A long-lived task, started once: either a loop on a thread of its own until the process ends,
// or timed work that it arms on the runtime's timer (runtime::after/every) before it returns.
struct BackgroundTask {
  const char* name;
  std::function<void(App&)> run;
};

// The shell's own tasks, in start order.
std::vector<BackgroundTask> background_tasks();

struct SetupHooks {
  // The database, when something else opened it (the shell starts the open early, off the main
  // thread); empty opens it in `app.data_dir` here.
  std::function<Result<Db>(App&)> database;
  // Each may be empty. A failure of either is dropped; set-up goes on.
  std::function<Status(App&)> make_tray;
  std::function<Status(App&)> register_shortcuts;
  // Starts a task; a thread of its own by default (tests run them in place or not at all).
  std::function<void(App&, const BackgroundTask&)> start_task;
};

// Opens the database in `app.data_dir` (blocking until it is migrated), registers the state
// objects, then tray, shortcuts and tasks. Its only failure is the database's, which the caller
// reports as fatal with `db_init_failure_text` (the log, the standard error) and shows with
// `db_init_failure_words`.
Status setup_app(App& app, const SetupHooks& hooks = {});

// "db init: <the error's description>"
std::string db_init_failure_text(const AppError& error);
// The same for the dialog, in the user's words alone: the error's own text as a sentence, without
// the program's prefixes.
std::string db_init_failure_words(const AppError& error);

}  // namespace quillo
