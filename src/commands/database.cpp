#include "commands/database.hpp"

#include "app/database_state.hpp"
#include "ipc/table.hpp"

namespace quillo {

namespace {

// Answered on the main thread at once, even while the pool holds every caller back for a repair.
Result<Json> get_database_state(CallContext& ctx, const Json&) {
  auto state = ctx.app.state<DatabaseState>();
  Json out = Json::object();
  out["repairing"] = state && state->repairing.load();
  out["damaged"] = state && state->damaged.load();
  return out;
}

}  // namespace

void register_database_commands(CommandTable& t) { t.add("get_database_state", RunMode::Inline, get_database_state); }

}  // namespace quillo
