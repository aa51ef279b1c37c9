#include "command_harness.hpp"

#include <atomic>
#include <chrono>
#include <future>

#include "db/open.hpp"
#include "ipc/dispatch.hpp"
#include "ipc/table.hpp"

namespace quillo::testing {

struct CommandHarness::Counter {
  std::atomic<int> replies{0};
};

CommandHarness::CommandHarness(const CommandTable* table)
    : clock_(std::make_shared<FixedClock>(test_instant())),
      events_(std::make_shared<RecordingEventSink>()),
      table_(table),
      counter_(std::make_shared<Counter>()) {
  app_.clock = clock_;
  app_.events = events_;
  app_.data_dir = dir_.path();
  auto db = open_database(dir_.path(), *clock_);
  if (db) app_.db = std::move(db).value();
  else ADD_FAILURE() << "opening the test database failed: " << db.error().to_string();
}

CommandHarness::~CommandHarness() = default;

// The records a table of rows stands for, made again as the page's bridge makes them: the first
// array names the members, each next one holds a record's values in that order.
Json records_of_table(const Json& table) {
  Json records = Json::array();
  if (!table.is_array() || table.empty()) return records;
  const Json& names = table.front();
  for (std::size_t r = 1; r < table.size(); ++r) {
    EXPECT_EQ(table[r].size(), names.size()) << "row " << r << " of a table";
    Json record = Json::object();
    for (std::size_t m = 0; m < names.size() && m < table[r].size(); ++m) record[names[m].get<std::string>()] = table[r][m];
    records.push_back(std::move(record));
  }
  return records;
}

int CommandHarness::replies() const { return counter_->replies.load(); }

Json CommandHarness::call(const std::string& name, Json args, const std::string& window, const CallOrigin& origin) {
  auto promise = std::make_shared<std::promise<std::string>>();
  auto future = promise->get_future();
  ReplyFn reply = [promise, counter = counter_](std::string envelope) {
    counter->replies.fetch_add(1);
    try {
      promise->set_value(std::move(envelope));
    } catch (const std::future_error&) {
      ADD_FAILURE() << "a call was answered twice";
    }
  };
  bool known = table_ ? dispatch_command(*table_, app_, name, std::move(args), window, std::move(reply), origin)
                      : invoke_dispatcher(app_, name, std::move(args), window, std::move(reply), origin);
  if (!known) {
    Json env = Json::object();
    env["err"] = unknown_command_message(name);
    return env;
  }
  // Generous (a command that builds a program with CMake takes over a minute on a loaded two-core
  // machine), yet under ctest's limit: a hung handler fails the test instead of hanging the suite.
  if (future.wait_for(std::chrono::seconds(240)) != std::future_status::ready) {
    ADD_FAILURE() << "no reply from " << name;
    return Json::object({{"err", "no reply"}});
  }
  Json env = Json::parse(future.get());
  if (env.contains("rows")) return Json::object({{"ok", records_of_table(env["rows"])}});
  return env;
}

Json CommandHarness::ok(const std::string& name, Json args) {
  Json env = call(name, std::move(args));
  if (!env.contains("ok")) {
    ADD_FAILURE() << name << " failed: " << dump_json(env);
    return Json();
  }
  return env["ok"];
}

Json CommandHarness::err(const std::string& name, Json args) {
  Json env = call(name, std::move(args));
  if (!env.contains("err")) {
    ADD_FAILURE() << name << " unexpectedly succeeded: " << dump_json(env);
    return Json();
  }
  return env["err"];
}

}  // namespace quillo::testing
