#pragma once
// A migrated database behind the real dispatcher, with one project to file tasks under.
#include <gtest/gtest.h>

#include "command_harness.hpp"
#include "model/days.hpp"

namespace quillo::testing {

class TaskCommands : public ::testing::Test {
protected:
  void SetUp() override {
    exec("DELETE FROM projects");
    project = h.ok("create_project", {{"input", {{"name", "Work"}}}})["id"].get<std::string>();
    h.events().clear();
  }

  // Creates a task in `project` with the given extra members; fails the test on an error.
  Json task(const std::string& title, Json extra = Json::object()) {
    Json input = {{"project_id", project}, {"title", title}};
    for (auto& [k, v] : extra.items()) input[k] = v;
    return h.ok("create_task", {{"input", input}});
  }
  std::string task_id(const std::string& title, Json extra = Json::object()) {
    return task(title, std::move(extra))["id"].get<std::string>();
  }

  void exec(const std::string& sql) {
    auto r = db_execute(h.app().db, Stmt(sql));
    ASSERT_TRUE(r.ok()) << sql << ": " << r.error().to_string();
  }
  std::int64_t scalar(const std::string& sql) {
    auto r = db_fetch_scalar(h.app().db, Stmt(sql));
    EXPECT_TRUE(r.ok()) << sql << ": " << r.error().to_string();
    return r.ok() ? r.value() : -1;
  }

  std::string today() { return today_string(h.clock()); }

  // The titles of a list answer, in order.
  static std::vector<std::string> titles(const Json& list) {
    std::vector<std::string> out;
    for (const auto& t : list) out.push_back(t["title"].get<std::string>());
    return out;
  }

  CommandHarness h;
  std::string project;
};

}  // namespace quillo::testing
