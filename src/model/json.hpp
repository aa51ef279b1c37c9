#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "model/record_description.hpp"

namespace quillo {

// Records keep their member order on the wire.
using Json = nlohmann::ordered_json;

// A value passed on as it is, which the contract does not describe.
template <>
struct ContractKind<Json> {
  static std::string kind() { return "unknown"; }
  static constexpr bool nullable = false;
};

// Text from the database can hold anything: invalid UTF-8 is replaced, never thrown.
inline std::string dump_json(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// An optional text as the wire has it: the text, or null.
inline Json json_or_null(const std::optional<std::string>& v) { return v ? Json(*v) : Json(); }

}  // namespace quillo
