/*
 * Reads in-memory JSON values as scalars and byte lists, and words the reasons given when a value
 * does not fit. The scalar readers wrap the value in a view and leave the rules to the conversion
 * templates, so parsed text and in-memory values are judged alike. Every description of a bad
 * value ends in one function that takes plain fields, which lets both kinds of view share its
 * wording.
 */
#include "model/json_read.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "model/json_read_detail.hpp"
#include "model/utf8.hpp"

namespace quillo {
namespace json_detail {

// ---- describing values in errors ----------------------------------------------------------

std::string format_float(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[400];
  // Fixed notation never uses an exponent, so 1e300 takes 301 characters; the buffer holds the
  // longest double. A whole number comes out bare, and 2 becomes "2.0" below so that it cannot be
  // mistaken for an integer.
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  std::string s(buf, res.ptr);
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

std::string describe(Kind k, bool b, std::uint64_t u, std::int64_t i, double d, const std::string& s) {
  switch (k) {
    case Kind::Null: return "null";
    case Kind::Bool: return std::string("boolean `") + (b ? "true" : "false") + "`";
    case Kind::Unsigned: return "integer `" + std::to_string(u) + "`";
    case Kind::Signed: return "integer `" + std::to_string(i) + "`";
    case Kind::Float: return "floating point `" + utf8::echo(format_float(d)) + "`";
    case Kind::String: return "string " + dump_json(Json(utf8::echo(s)));
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  return "null";
}

float to_f32(double d) {
  // Halfway between the largest float and the next power of two: from there on it rounds to inf.
  constexpr double limit = 0x1.ffffffp127;
  // Tested before the cast because converting a double beyond float's range is undefined. NaN
  // fails both comparisons and passes through the cast.
  if (d >= limit) return std::numeric_limits<float>::infinity();
  if (d <= -limit) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

[[noreturn]] void throw_sequence_expected(const Json& v) { throw_invalid_type(v, "a sequence"); }

}  // namespace json_detail

std::string describe_json_value(const Json& v) {
  using json_detail::Kind;
  json_detail::JsonView view(v);
  const Kind k = view.kind();
  // Each accessor is called only for its own kind, since nlohmann throws its own type error
  // otherwise.
  return json_detail::describe(k, k == Kind::Bool && view.boolean(), k == Kind::Unsigned ? view.u64() : 0,
                               k == Kind::Signed ? view.i64() : 0, k == Kind::Float ? view.f64() : 0,
                               k == Kind::String ? view.str() : std::string());
}

void throw_invalid_type(const Json& v, std::string_view expected) {
  throw JsonReadError("invalid type: " + describe_json_value(v) + ", expected " + std::string(expected));
}

// Every type declared with QUILLO_JSON_READER needs a line here, or its read() will not link.
#define QUILLO_CONV_READER(T) \
  T JsonRead<T>::read(const Json& v) { return json_detail::Conv<T>::read(json_detail::JsonView(v)); }

QUILLO_CONV_READER(std::string)
QUILLO_CONV_READER(bool)
QUILLO_CONV_READER(std::int64_t)
QUILLO_CONV_READER(std::int32_t)
QUILLO_CONV_READER(std::uint64_t)
QUILLO_CONV_READER(std::uint32_t)
QUILLO_CONV_READER(std::uint16_t)
QUILLO_CONV_READER(std::uint8_t)
QUILLO_CONV_READER(double)
QUILLO_CONV_READER(float)
QUILLO_CONV_READER(Json)
#undef QUILLO_CONV_READER

std::vector<std::uint8_t> JsonRead<std::vector<std::uint8_t>>::read(const Json& v) {
  // Checked on the value itself, because a view has no kind for binary and reports Null.
  if (v.is_binary()) {
    const auto& bytes = v.get_binary();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }
  if (!v.is_array()) json_detail::throw_sequence_expected(v);
  std::vector<std::uint8_t> out;
  out.reserve(v.size());
  // The u8 rule limits each element: 256 ends the read with "invalid value".
  for (const auto& e : v) out.push_back(JsonRead<std::uint8_t>::read(e));
  return out;
}

}  // namespace quillo
