#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "app/event_names.hpp"
#include "ipc/table.hpp"
#include "model/record_description.hpp"
#include "model/args.hpp"
#include "model/records.hpp"
#include "model/setting_rules.hpp"
#include "model/side_records.hpp"
#include "platform/accelerator.hpp"

namespace quillo {
namespace {

// The back end's half of the contract with the page: every command with its run mode and
// whether it carries a secret, what its row says it answers and reads; every described record, the ones the back end sends and the
// argument records the page sends, with its JSON members in order, each with its kind and
// whether it may be null (or, in an argument record, left out); every event with its payload;
// every stored setting's rule and the text that refuses a global shortcut.
// Written to contract.json beside the test program (the build folder), where the page's contract
// test reads it and compares it with the page's TypeScript types. Kinds are written as the
// payloads are (app/event_names.hpp): `integer` a whole number, a record by its name.

const char* mode_name(RunMode m) {
  switch (m) {
    case RunMode::Inline: return "inline";
    case RunMode::Task: return "task";
    case RunMode::Blocking: return "blocking";
    case RunMode::MainThread: return "main_thread";
  }
  return "?";
}

// Every described record, as its description lists itself: the ones the back end sends and the
// argument records the page sends (an absent member reads as null there).
Json described_records() {
  Json records = Json::object();
  for (const auto& r : described_record_list()) {
    Json members = Json::array();
    for (const auto& m : r.members()) {
      members.push_back(Json{{"key", m.key}, {"kind", m.kind}, {"nullable", m.nullable}});
      if (m.absent) members.back()["absent"] = true;
    }
    records[r.name] = Json{{"sender", r.sent_by_page ? "page" : "back_end"}, {"members", std::move(members)}};
  }
  return records;
}

// Members a rule has only where its kind has them, as the page writes its list.
Json described_settings() {
  Json out = Json::array();
  for (const auto& r : setting_rules()) {
    Json rule{{"key", r.key}, {"kind", setting_kind_name(r.kind)}, {"writer", setting_writer_name(r.writer)}};
    if (!r.choices.empty()) rule["choices"] = Json(std::vector<std::string>(r.choices.begin(), r.choices.end()));
    if (r.kind == SettingKind::Integer) {
      rule["min"] = r.min;
      rule["max"] = r.max;
    }
    if (r.prefix) rule["prefix"] = true;
    out.push_back(std::move(rule));
  }
  return out;
}

Json contract() {
  Json commands = Json::object();
  Json answers = Json::object();
  Json arguments = Json::object();
  for (const auto& e : command_table().entries()) {
    commands[e.name] = Json{{"mode", mode_name(e.mode)}, {"secret", e.secret}};
    if (!e.answer.empty()) answers[e.name] = e.answer;
    if (!e.arguments.empty()) arguments[e.name] = e.arguments;
  }
  Json events = Json::array();
  for (const auto& e : event::kDescribed) events.push_back(Json{{"name", e.name}, {"payload", e.payload}});
  return Json{{"commands", std::move(commands)},
              {"answers", std::move(answers)},
              {"arguments", std::move(arguments)},
              {"records", described_records()},
              {"events", std::move(events)},
              {"settings", described_settings()},
              {"globalShortcutRule", platform::kGlobalShortcutRule}};
}

std::filesystem::path contract_file() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "contract.json";
}

TEST(ContractFile, IsWrittenIntoTheBuildFolder) {
  const Json written = contract();
  {
    std::ofstream out(contract_file(), std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out) << contract_file();
    out << written.dump(1) << '\n';
  }
  std::ifstream in(contract_file(), std::ios::binary);
  const Json read = Json::parse(in);
  EXPECT_EQ(read, written);
  EXPECT_EQ(read["commands"].size(), command_table().size());
  EXPECT_EQ(read["commands"]["list_tasks"], (Json{{"mode", "task"}, {"secret", false}}));
  EXPECT_EQ(read["records"]["Task"]["members"].front(), (Json{{"key", "id"}, {"kind", "string"}, {"nullable", false}}));
  EXPECT_EQ(read["records"]["Task"]["members"].size(), described_member_count<Task>);
  EXPECT_EQ(read["records"]["TaskPatch"]["sender"], "page");
  EXPECT_EQ(read["records"]["TaskPatch"]["members"][2],
            (Json{{"key", "estimated_minutes"}, {"kind", "integer"}, {"nullable", true}}));
  EXPECT_EQ(read["events"].front(), (Json{{"name", "task:created"}, {"payload", "Task | null"}}));
  EXPECT_EQ(read["events"].size(), event::kAll.size());
  EXPECT_EQ(read["settings"].front(), (Json{{"key", "user.name"}, {"kind", "text"}, {"writer", "page"}}));
  EXPECT_EQ(read["answers"]["list_tasks"], "Task[]");
  EXPECT_EQ(read["answers"]["create_project"], "Project");
}

// The records are those the descriptions list, each once, and every record a member or an answer
// names is among them.
TEST(ContractFile, DescribesEveryRecordThatIsNamed) {
  const Json c = contract();
  std::set<std::string> listed;
  for (const auto& r : described_record_list()) EXPECT_TRUE(listed.insert(r.name).second) << r.name;
  EXPECT_EQ(listed.size(), c["records"].size());
  // The type names of a kind, leaving out the members' keys of an object type.
  auto names = [](const std::string& kind) {
    std::vector<std::string> out;
    static const std::regex word(R"(([A-Za-z_]\w*)(\??:)?)");
    for (std::sregex_iterator it(kind.begin(), kind.end(), word), end; it != end; ++it)
      if (!(*it)[2].matched) out.push_back((*it)[1]);
    return out;
  };
  const std::set<std::string> plain = {"string", "boolean", "integer", "number", "null", "unknown", "Record"};
  auto known = [&](const std::string& where, const std::string& kind) {
    for (const auto& k : names(kind)) EXPECT_TRUE(plain.count(k) || listed.count(k)) << where << ": " << k;
  };
  for (const auto& [name, record] : c["records"].items())
    for (const auto& m : record["members"]) known(name + "." + m["key"].get<std::string>(), m["kind"]);
  for (const auto& [command, answer] : c["answers"].items()) known(command, answer);
  for (const auto& [command, arguments] : c["arguments"].items()) known(command, arguments);
  auto sender = [&](const char* record) { return c["records"].contains(record) ? c["records"][record]["sender"] : Json(); };
  EXPECT_EQ(sender("TaskCreate"), "page");
  EXPECT_EQ(sender("Task"), "back_end");
}

// Every row says what its handler reads and what it answers.
TEST(ContractFile, EveryRowNamesItsArgumentsAndItsAnswer) {
  std::vector<std::string> untyped;
  for (const auto& e : command_table().entries())
    if (e.answer.empty() || e.arguments.empty()) untyped.push_back(e.name);
  EXPECT_EQ(untyped, std::vector<std::string>{});
  const Json c = contract();
  EXPECT_EQ(c["arguments"]["update_task"], "{ id: string; patch: TaskPatch }");
  EXPECT_EQ(c["arguments"]["search_tasks"], "{ query: string; limit?: integer | null }");
  EXPECT_EQ(c["arguments"]["count_children"], "{}");
  EXPECT_EQ(c["answers"]["get_current_session"], "CurrentSession | null");
  EXPECT_EQ(c["answers"]["count_children"], "[string, integer, integer][]");
  EXPECT_EQ(c["records"]["NotesGraph"]["members"][2],
            (Json{{"key", "total"}, {"kind", "integer"}, {"nullable", false}, {"absent", true}}));
}

TEST(ContractFile, EventNamesAreDistinct) {
  std::set<std::string_view> names(event::kAll.begin(), event::kAll.end());
  EXPECT_EQ(names.size(), event::kAll.size());
  for (auto name : event::kAll) EXPECT_NE(name.find(':'), std::string_view::npos) << name;
}

// Whether a command carries a secret is said on its row; these are the rows that do.
TEST(ContractFile, SecretRowsAreTheVaultTheKeysAndTheSettings) {
  std::set<std::string> secret;
  for (const auto& e : command_table().entries())
    if (e.secret) secret.insert(e.name);
  EXPECT_EQ(secret, (std::set<std::string>{"set_anthropic_api_key", "set_gemini_api_key", "set_openai_api_key",
                                           "update_settings", "vault_change_pin", "vault_create_entry",
                                           "vault_delete_entry", "vault_list_entries", "vault_lock",
                                           "vault_reset", "vault_reveal_entry", "vault_setup_pin",
                                           "vault_status", "vault_unlock", "vault_update_entry"}));
}

}  // namespace
}  // namespace quillo
