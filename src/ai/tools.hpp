#pragma once
// The tools the co-pilot chat offers the model, in the service's declaration form:
// [{"functionDeclarations": [ {name, description?, parameters}, ... ]}]. Every call builds a new,
// equal value owned by the caller.
#include "ai/provider.hpp"

namespace quillo::ai {

SortedJson build_tool_declarations();

}  // namespace quillo::ai
