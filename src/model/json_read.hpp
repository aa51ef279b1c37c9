#pragma once
// Strict readers of JSON values into records and argument records (the text parser they share
// is json_text.hpp).
//
// Every reader throws JsonReadError whose message is the reason alone ("missing field `title`",
// "invalid type: floating point `2.0`, expected i64", ...); callers put their own context around it.
// Object form: members by exact name, unknown members ignored, required members checked after the
// last member in declaration order. Array form: one element per member, in declaration order.
// Integers accept only numbers written without fraction or exponent (and not -0).
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/args.hpp"
#include "model/json.hpp"
#include "model/json_text.hpp"
#include "model/records.hpp"

namespace quillo {

// Per-type reader; use read_json<T>() rather than this directly.
template <class T>
struct JsonRead;

template <class T>
T read_json(const Json& v) {
  return JsonRead<T>::read(v);
}

#define QUILLO_JSON_READER(T)        \
  template <>                        \
  struct JsonRead<T> {               \
    static T read(const Json& v);    \
  }

QUILLO_JSON_READER(std::string);
QUILLO_JSON_READER(bool);
QUILLO_JSON_READER(std::int64_t);
QUILLO_JSON_READER(std::int32_t);
QUILLO_JSON_READER(std::uint64_t);
QUILLO_JSON_READER(std::uint32_t);
QUILLO_JSON_READER(std::uint16_t);
QUILLO_JSON_READER(std::uint8_t);
QUILLO_JSON_READER(double);
QUILLO_JSON_READER(float);
QUILLO_JSON_READER(Json);

// Every described record (the stored records, the argument records, the side records), by its
// description; the definition is at the end of this file.
template <Described R>
struct JsonRead<R> {
  static R read(const Json& v);
};

// null -> nothing, anything else by T's rule.
template <class T>
struct JsonRead<std::optional<T>> {
  static std::optional<T> read(const Json& v) {
    if (v.is_null()) return std::nullopt;
    return JsonRead<T>::read(v);
  }
};

// An array whose every element is read by T's rule; the first bad element ends the read.
template <class T>
struct JsonRead<std::vector<T>> {
  static std::vector<T> read(const Json& v);
};

// Bytes: an array of numbers 0-255, or a binary value (bytes the page's bridge sent compactly).
template <>
struct JsonRead<std::vector<std::uint8_t>> {
  static std::vector<std::uint8_t> read(const Json& v);
};

// Missing member keeps; null clears; anything else sets by T's rule.
template <class T>
struct JsonRead<Clearable<T>> {
  static Clearable<T> read(const Json& v) {
    if (v.is_null()) return Clearable<T>::clear();
    return Clearable<T>::set(JsonRead<T>::read(v));
  }
};

template <class T>
Clearable<T> read_clearable(const Json* member) {
  if (member == nullptr) return Clearable<T>::keep();
  return JsonRead<Clearable<T>>::read(*member);
}

#undef QUILLO_JSON_READER

// The named readers of the stored records.
inline Task read_task_json(const Json& v) { return read_json<Task>(v); }
inline RecurringRule read_recurring_rule_json(const Json& v) { return read_json<RecurringRule>(v); }
inline Project read_project_json(const Json& v) { return read_json<Project>(v); }

// How read errors describe a value: "null", "boolean `true`", "integer `5`",
// "floating point `2.0`", "string \"x\"", "sequence", "map".
std::string describe_json_value(const Json& v);

// "invalid type: {what}, expected {expected}"
[[noreturn]] void throw_invalid_type(const Json& v, std::string_view expected);

namespace json_detail {
[[noreturn]] void throw_sequence_expected(const Json& v);
}

template <class T>
std::vector<T> JsonRead<std::vector<T>>::read(const Json& v) {
  if (!v.is_array()) json_detail::throw_sequence_expected(v);
  std::vector<T> out;
  out.reserve(v.size());
  for (const auto& e : v) out.push_back(JsonRead<T>::read(e));
  return out;
}

}  // namespace quillo

// The record readers' machinery, and JsonRead<R>::read for every described record.
#include "model/json_read_detail.hpp"
