#pragma once
// Statistics over recorded focus sessions and completed tasks, by local calendar day. The day
// functions (parse_date_range, local_day_bounds_utc, ...) are in model/calendar.hpp.
#include "ipc/command.hpp"

namespace quillo {

class CommandTable;

Result<Json> get_daily_stats(CallContext& ctx, const Json& args);
Result<Json> get_streak(CallContext& ctx, const Json& args);
Result<Json> get_range_report(CallContext& ctx, const Json& args);
Result<Json> get_biggest_tasks(CallContext& ctx, const Json& args);
Result<Json> get_productive_periods(CallContext& ctx, const Json& args);
Result<Json> get_focus_history(CallContext& ctx, const Json& args);

void register_stats_commands(CommandTable& table);

}  // namespace quillo
