#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace quillo {

// Records keep their member order on the wire.
using Json = nlohmann::ordered_json;

// Text from the database can hold anything: invalid UTF-8 is replaced, never thrown.
inline std::string dump_json(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace quillo
