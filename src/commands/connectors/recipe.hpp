#pragma once
// The recipe event: what the script in a connector window reports of its page (signed in or out,
// messages seen, the unread count). The sending window names the account; the page's own idea of
// who it is is read for its form only.
#include <cstdint>

#include "ipc/command.hpp"

namespace quillo {

Result<Json> connector_recipe_event(CallContext& ctx, const Json& args);

// Now, in milliseconds since 1970 (never before it).
std::int64_t connector_now_ms(const App& app);

}  // namespace quillo
