#pragma once
// Calls commands by name through the real dispatcher, on a real database in a temporary folder
// (migrated, with its first project), with a fixed clock and a recording event sink.
//
//   CommandHarness h;
//   Json task = h.ok("create_task", {{"input", {{"project_id", pid}, {"title", "x"}}}});
//   Json wire = h.err("delete_task", {{"id", "nope"}});   // {"kind":"not_found",...}
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "fakes/recording_event_sink.hpp"
#include "ipc/permissions.hpp"
#include "model/json.hpp"
#include "test_support.hpp"

namespace quillo {
class CommandTable;
}

namespace quillo::testing {

// What a command answers for a record that is not there.
inline const Json kNotFound = {{"kind", "not_found"}, {"message", "not found"}};

// The records a {"rows": table} reply stands for, as the page's bridge makes them again.
Json records_of_table(const Json& table);

class CommandHarness {
public:
  // `table` replaces the process's command table (dispatcher tests); it must outlive the harness.
  explicit CommandHarness(const CommandTable* table = nullptr);
  ~CommandHarness();

  App& app() { return app_; }
  FixedClock& clock() { return *clock_; }
  RecordingEventSink& events() { return *events_; }
  const std::filesystem::path& dir() const { return dir_.path(); }

  // The reply envelope: {"ok": value} or {"err": record-or-text}. An unknown name answers as the
  // shell does: {"err": "Command {name} not found"}. Waits for the task's reply. `origin` is where
  // the calling page came from, as the shell passes it.
  Json call(const std::string& name, Json args = Json::object(), const std::string& window = "main",
            const CallOrigin& origin = CallOrigin::app());
  // The success value; records a test failure (and returns null) when the call failed.
  Json ok(const std::string& name, Json args = Json::object());
  // The error value (record or text); records a test failure when the call succeeded.
  Json err(const std::string& name, Json args = Json::object());

  // How often replies arrived in total; a call answered twice shows up here.
  int replies() const;

private:
  TempDir dir_;
  std::shared_ptr<FixedClock> clock_;
  std::shared_ptr<RecordingEventSink> events_;
  App app_;
  const CommandTable* table_;
  struct Counter;
  std::shared_ptr<Counter> counter_;
};

}  // namespace quillo::testing
