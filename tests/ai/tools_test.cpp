/*
 * Pins the tool catalogue that build_tool_declarations returns. One test compares its serialized
 * form with a stored fixture, so any change of wording or order must be made in both places. The
 * others check its structure, the details that vary between tools, and that each call returns an
 * independent value.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ai/tools.hpp"

namespace quillo::ai {
namespace {

// Trailing newlines are dropped, because an editor may end the fixture with one while dump() never
// does.
std::string fixture(const char* name) {
  std::ifstream in(std::string(QUILLO_TEST_DATA) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

TEST(ToolCatalogue, MatchesItsCompactKeySortedForm) {
  const std::string written = build_tool_declarations().dump();
  EXPECT_EQ(written, fixture("tool_declarations.json"));
  EXPECT_EQ(written.size(), 7309u);
  EXPECT_TRUE(written.starts_with(R"([{"functionDeclarations":[{"description":"Create a task in a project.)"));
}

TEST(ToolCatalogue, Shape) {
  SortedJson tools = build_tool_declarations();
  ASSERT_EQ(tools.size(), 1u);
  ASSERT_EQ(tools[0].size(), 1u);
  const auto& decls = tools[0]["functionDeclarations"];
  ASSERT_EQ(decls.size(), 22u);
  EXPECT_EQ(decls.front()["name"], "create_task");
  EXPECT_EQ(decls.back()["name"], "save_note");
  // Returns a reference into tools, which outlives every use here. An unknown name throws, so the
  // test fails with that name instead of reading a wrong entry.
  auto find = [&](const char* name) -> const SortedJson& {
    for (const auto& d : decls)
      if (d["name"] == name) return d;
    throw std::runtime_error(name);
  };
  for (const char* bare : {"complete_task", "delete_task", "reorder_task", "create_project", "list_tasks"}) {
    EXPECT_FALSE(find(bare).contains("description")) << bare;
    for (const auto& [_, p] : find(bare)["parameters"]["properties"].items()) EXPECT_FALSE(p.contains("description"));
  }
  EXPECT_EQ(find("read_system_stats")["parameters"].dump(), R"({"properties":{},"required":[],"type":"object"})");
  // An empty "required" array and an absent one are different output; both forms occur in the
  // catalogue and are kept apart here.
  EXPECT_EQ(find("read_system_notifications")["parameters"]["required"], SortedJson::array());
  EXPECT_FALSE(find("start_quick_break")["parameters"].contains("required"));
  EXPECT_EQ(find("enter_focus_mode")["parameters"].dump(), R"({"properties":{},"type":"object"})");
  EXPECT_EQ(find("exit_focus_mode")["parameters"].dump(), R"({"properties":{},"type":"object"})");
  EXPECT_FALSE(find("update_task")["parameters"]["properties"]["priority"].contains("description"));
}

TEST(ToolCatalogue, EveryCallGivesAnEqualValueOfItsOwn) {
  SortedJson a = build_tool_declarations();
  SortedJson b = build_tool_declarations();
  EXPECT_EQ(a, b);
  // Emptying one copy must leave the other, and later calls, untouched.
  a[0]["functionDeclarations"].clear();
  EXPECT_EQ(b[0]["functionDeclarations"].size(), 22u);
  EXPECT_EQ(build_tool_declarations(), b);
}

}  // namespace
}  // namespace quillo::ai
