#pragma once
// The recipe event: what the script in a connector window reports of its page (signed in or out,
// messages seen, the unread count). The sending window names the account; the page's own idea of
// who it is is read for its form only.
#include <cstdint>
#include <optional>
#include <string>

#include "ipc/command.hpp"
#include "model/record_description.hpp"

namespace quillo {

// Its payload is any JSON value, read by its kind.
struct RecipeEventArgs {
  std::string provider;
  std::optional<std::string> account_id;
  std::optional<std::string> window_label;
  std::string kind;
  Json payload;
  std::optional<std::int64_t> ts;
};
QUILLO_DESCRIBE_CALL(RecipeEventArgs, QUILLO_ARG(RecipeEventArgs, provider, "provider"),
                     QUILLO_ARG(RecipeEventArgs, account_id, "accountId"),
                     QUILLO_ARG(RecipeEventArgs, window_label, "windowLabel"), QUILLO_ARG(RecipeEventArgs, kind, "kind"),
                     QUILLO_ARG(RecipeEventArgs, payload, "payload"), QUILLO_ARG(RecipeEventArgs, ts, "ts"));

Result<Json> connector_recipe_event(CallContext& ctx, const Json& args);

// Now, in milliseconds since 1970 (never before it).
std::int64_t connector_now_ms(const App& app);

}  // namespace quillo
