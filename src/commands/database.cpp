#include "commands/database.hpp"

#include "app/database_state.hpp"
#include "ipc/table.hpp"
#include "model/json_forms.hpp"

namespace quillo {

struct DatabaseStateReply {
  bool repairing = false;
  bool damaged = false;
};
QUILLO_DESCRIBE_AS(DatabaseStateReply, DatabaseState, QUILLO_MEMBER(DatabaseStateReply, repairing),
                   QUILLO_MEMBER(DatabaseStateReply, damaged));

namespace {

// Answered on the main thread at once, even while the pool holds every caller back for a repair.
Result<Json> get_database_state(CallContext& ctx, const Json&) {
  auto state = ctx.app.state<DatabaseState>();
  return answer_json(DatabaseStateReply{state && state->repairing.load(), state && state->damaged.load()});
}

}  // namespace

void register_database_commands(CommandTable& t) { t.add("get_database_state", RunMode::Inline, get_database_state).takes().answers<DatabaseStateReply>(); }

}  // namespace quillo
