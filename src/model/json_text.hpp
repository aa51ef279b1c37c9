#pragma once
// The strict JSON text parser: one top-level value with only white space around it, nesting
// limited, every number kept as written (integer or float), positions kept for errors. The
// readers of json_read.hpp read records from its nodes as from parsed values.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/json.hpp"

namespace quillo {

// A read that failed; the message is the reason alone ("missing field `title`", "invalid type:
// floating point `2.0`, expected i64", ...), text positions included where there is text.
struct JsonReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses JSON text strictly into a value: one top-level value with only white space around it,
// at most 127 nested levels, "-0" kept as a float, the last of repeated member names kept.
// Errors carry the line and column.
Json parse_json(std::string_view text);

namespace json_detail {

enum class Kind { Null, Bool, Unsigned, Signed, Float, String, Array, Object };

struct TextNode {
  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double d = 0;
  std::string str;
  std::vector<TextNode> items;
  std::vector<std::pair<std::string, TextNode>> members;  // in text order, repeats kept
  bool too_deep = false;  // an array or object past the nesting limit, checked but not kept
  std::size_t line = 1;   // where the value ends
  std::size_t column = 0;
};

enum class DepthRule {
  Fail,      // a 128th level fails at once
  SkipDeep,  // deeper values are checked and skipped; reading into one fails
};

// One top-level value with only white space around it. Throws JsonReadError with the position.
TextNode parse_text(std::string_view text, DepthRule rule);

Json text_node_to_json(const TextNode& n);

}  // namespace json_detail

}  // namespace quillo
