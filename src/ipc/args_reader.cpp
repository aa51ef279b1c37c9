/*
 * Words the failures for a command's arguments and state, and does the lookups that the readers in
 * the header build on.
 */
#include "ipc/args_reader.hpp"

#include <fmt/format.h>

#include "model/utf8.hpp"

namespace quillo {

std::string invalid_args_message(std::string_view command, std::string_view key, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", utf8::echo(key), utf8::echo(command), reason);
}

std::string missing_key_message(std::string_view command, std::string_view key) {
  // The inner text becomes the reason, so command and key each appear twice.
  return invalid_args_message(command, key,
                              fmt::format("command {} missing required key {}", utf8::echo(command), utf8::echo(key)));
}

std::string missing_state_message(std::string_view command, std::string_view param) {
  return fmt::format("state `{}` for command `{}` is not registered; it must be registered before the command is used",
                     param, utf8::echo(command));
}

const Db& required_db(const CallContext& ctx) {
  // Tested on each call, so a command run before the database opens throws ArgError.
  if (!ctx.app.db) throw ArgError(missing_state_message(ctx.command, "db"));
  return ctx.app.db;
}

const Json* ArgsReader::find(std::string_view key) const {
  // A null pointer means absent; a key holding JSON null still gives a pointer, so required() can
  // report it as invalid, not missing.
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(std::string(key));
  return it == args_.end() ? nullptr : &*it;
}

}  // namespace quillo
