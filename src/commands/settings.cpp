#include "commands/settings.hpp"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "db/settings.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/table.hpp"
#include "model/setting_rules.hpp"

namespace quillo {

// The patch's members are checked one by one (each a string) before anything is written.
struct UpdateSettingsArgs {
  ReadByHand<std::map<std::string, std::string>> patch;
};
QUILLO_DESCRIBE_CALL(UpdateSettingsArgs, QUILLO_ARG(UpdateSettingsArgs, patch, "patch"));

bool is_secret_setting_key(std::string_view key) { return key.starts_with(setting_key::secret_prefix); }

Result<Json> get_settings(CallContext& ctx, const Json&) {
  auto rows = QTRY(settings_all(required_db(ctx)));
  Json out = Json::object();
  for (auto& [key, value] : rows) {
    if (!is_secret_setting_key(key)) out[key] = std::move(value);
  }
  return out;
}

Result<Json> update_settings(CallContext& ctx, const Json& args) {
  ArgsReader reader(ctx, args);
  Json patch = reader.required<Json>("patch");
  // Every member is checked before anything is written, so one bad value writes nothing.
  std::vector<std::pair<std::string, std::string>> pairs;
  try {
    if (!patch.is_object()) throw_invalid_type(patch, "a map");
    for (const auto& [key, value] : patch.items()) {
      if (!value.is_string()) throw_invalid_type(value, "a string");
      pairs.emplace_back(key, value.get<std::string>());
    }
  } catch (const JsonReadError& e) {
    throw ArgError(invalid_args_message(ctx.command, "patch", e.what()));
  }
  for (const auto& [key, value] : pairs) QTRY(check_page_setting(key, value));
  if (pairs.empty()) return Json();
  // One transaction: a failed write leaves the whole batch unwritten.
  Tx tx = QTRY(db_begin_transaction(required_db(ctx)));
  for (const auto& [key, value] : pairs) QTRY(settings_set(tx, key, value));
  QTRY(tx.commit());
  return Json();
}

void register_settings_commands(CommandTable& table) {
  table.add("get_settings", RunMode::Task, get_settings).takes().answers<std::map<std::string, std::string>>();
  table.add_secret("update_settings", RunMode::Task, update_settings).takes<UpdateSettingsArgs>().answers<std::nullptr_t>();
}

}  // namespace quillo
