#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/event_names.hpp"
#include "ipc/table.hpp"
#include "model/record_description.hpp"
#include "model/records.hpp"
#include "model/setting_rules.hpp"
#include "model/side_records.hpp"
#include "platform/accelerator.hpp"

namespace quillo {
namespace {

// The back end's half of the contract with the page: every command with its run mode and
// whether it carries a secret, every described record's JSON members in order, every event
// name, every stored setting's rule and the text that refuses a global shortcut. Written to contract.json beside the test program (the build folder), where the page's
// contract test reads it.

const char* mode_name(RunMode m) {
  switch (m) {
    case RunMode::Inline: return "inline";
    case RunMode::Task: return "task";
    case RunMode::Blocking: return "blocking";
    case RunMode::MainThread: return "main_thread";
  }
  return "?";
}

template <class R>
void describe_record(Json& records) {
  Json members = Json::array();
  for_each_member<R>([&](const auto& m) { members.push_back(m.key); });
  records[RecordDescription<R>::name] = std::move(members);
}

template <class... R>
Json described_records() {
  Json records = Json::object();
  (describe_record<R>(records), ...);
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
  for (const auto& e : command_table().entries())
    commands[e.name] = Json{{"mode", mode_name(e.mode)}, {"secret", e.secret}};
  Json events = Json::array();
  for (auto name : event::kAll) events.push_back(std::string(name));
  return Json{{"commands", std::move(commands)},
              {"records", described_records<Project, Task, Note, NoteSummary, NoteVersion, NoteAttachment, RecurringRule, Habit,
                                            Skill, SavedView, ChatThread, ChatMessage, AppliedAction, SessionRow,
                                            ExtractedAction, TriageNotification, TriageSuggestion, PrioritizationItem,
                                            PrioritizationResult, ConnectorAccount, ChatImage, VaultEntry,
                                            HabitWithCheckins>()},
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
  EXPECT_EQ(read["records"]["Task"].front(), "id");
  EXPECT_EQ(read["records"]["Task"].size(), described_member_count<Task>);
  EXPECT_EQ(read["settings"].front(), (Json{{"key", "user.name"}, {"kind", "text"}, {"writer", "page"}}));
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
