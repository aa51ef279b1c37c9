#pragma once
// Reading a handler's parameters from the call's argument object. Failures throw ArgError with
// the shell's texts, which the dispatcher answers as a JSON string:
//   invalid args `{key}` for command `{name}`: command {name} missing required key {key}
//   invalid args `{key}` for command `{name}`: {reader's reason}
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/command.hpp"
#include "model/json_read.hpp"

namespace quillo {

std::string invalid_args_message(std::string_view command, std::string_view key, std::string_view reason);
std::string missing_key_message(std::string_view command, std::string_view key);
std::string missing_state_message(std::string_view command, std::string_view param);

class ArgsReader {
public:
  ArgsReader(const CallContext& ctx, const Json& args) : command_(ctx.command), args_(args) {}
  ArgsReader(const std::string& command, const Json& args) : command_(command), args_(args) {}

  // Absent (or a body that is not an object) fails as missing; null and wrong types as invalid.
  template <class T>
  T required(std::string_view key) const {
    const Json* v = find(key);
    if (!v) throw ArgError(missing_key_message(command_, key));
    return read<T>(key, *v);
  }

  // Absent and null both give nothing.
  template <class T>
  std::optional<T> optional(std::string_view key) const {
    const Json* v = find(key);
    if (!v || v->is_null()) return std::nullopt;
    return read<T>(key, *v);
  }

  // Any JSON value, passed on unchanged; absent gives null.
  Json json_value(std::string_view key) const {
    const Json* v = find(key);
    return v ? *v : Json();
  }

private:
  const Json* find(std::string_view key) const;

  template <class T>
  T read(std::string_view key, const Json& v) const {
    try {
      return read_json<T>(v);
    } catch (const JsonReadError& e) {
      throw ArgError(invalid_args_message(command_, key, e.what()));
    }
  }

  const std::string& command_;
  const Json& args_;
};

// A command's whole argument object, described by QUILLO_DESCRIBE_CALL and named on its row
// (CommandEntry::takes): each member in the description's order, an optional one through
// optional(), any JSON value through json_value(), every other through required(); a ReadByHand
// member is left to the handler.
template <Described A>
  requires RecordDescription<A>::call
A read_call_args(const CallContext& ctx, const Json& args) {
  ArgsReader r(ctx, args);
  A out{};
  for_each_member<A>([&](const auto& m) {
    using M = typename std::decay_t<decltype(m)>::Type;
    if constexpr (std::is_same_v<M, Json>) out.*(m.member) = r.json_value(m.key);
    else if constexpr (IsReadByHand<M>::value) return;
    else if constexpr (record_detail::IsOptional<M>::value) out.*(m.member) = r.optional<typename M::value_type>(m.key);
    else out.*(m.member) = r.required<M>(m.key);
  });
  return out;
}

// The optional unsigned 32-bit reader of the inline commands.
inline std::optional<std::uint32_t> decode_optional_arg(const CallContext& ctx, const Json& args,
                                                        std::string_view key) {
  return ArgsReader(ctx, args).optional<std::uint32_t>(key);
}

// The database state of every command that reads or writes it; a call before the database is
// open fails with the missing-state text naming "db".
const Db& required_db(const CallContext& ctx);

// A shared state object registered at set-up; `param` names it in the failure text.
template <class T>
std::shared_ptr<T> required_state(const CallContext& ctx, std::string_view param) {
  auto s = ctx.app.state<T>();
  if (!s) throw ArgError(missing_state_message(ctx.command, param));
  return s;
}

}  // namespace quillo
