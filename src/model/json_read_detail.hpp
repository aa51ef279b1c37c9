/*
 * Converts JSON to typed C++ values by compile-time dispatch. Conv<T> holds the rule for T; lists
 * and optional wrappers pass their content on to the Conv of the inner type, and a type without a
 * rule goes to read_record, which walks the record's description and calls Conv for each member.
 * The two views offer the same calls, so one set of templates serves both, and errors leave
 * through the view's fail(). Views only point at their source, which must outlive them.
 * json_read.hpp includes this header at its end, once the declarations needed here exist.
 */
#pragma once
// The reading machinery behind json_read.hpp, shared by the record readers. Records are read
// through a "view" of either an in-memory Json value or a node parsed from text; the text nodes
// keep positions (errors then end in " at line L column C") and repeated member names.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/json_read.hpp"
#include "model/json_text.hpp"
#include "model/record_description.hpp"
#include "model/utf8.hpp"

namespace quillo::json_detail {

std::string describe(Kind k, bool b, std::uint64_t u, std::int64_t i, double d, const std::string& s);
std::string format_float(double d);

// Callers test kind() before using an accessor: boolean() and str() throw nlohmann's own type
// error, not JsonReadError, on a value of another type.
class JsonView {
public:
  explicit JsonView(const Json& j) : j_(&j) {}
  Kind kind() const {
    switch (j_->type()) {
      case Json::value_t::boolean: return Kind::Bool;
      case Json::value_t::number_unsigned: return Kind::Unsigned;
      case Json::value_t::number_integer: return Kind::Signed;
      case Json::value_t::number_float: return Kind::Float;
      case Json::value_t::string: return Kind::String;
      case Json::value_t::array: return Kind::Array;
      case Json::value_t::object: return Kind::Object;
      // Takes in null, and also nlohmann's binary and discarded types.
      default: return Kind::Null;
    }
  }
  bool boolean() const { return j_->get<bool>(); }
  std::uint64_t u64() const { return j_->get<std::uint64_t>(); }
  std::int64_t i64() const { return j_->get<std::int64_t>(); }
  double f64() const { return j_->get<double>(); }
  const std::string& str() const { return j_->get_ref<const std::string&>(); }
  std::size_t size() const { return j_->size(); }
  // The index is not checked, so it must be below size().
  JsonView at(std::size_t i) const { return JsonView((*j_)[i]); }
  // A parsed argument object holds each name once; members are taken in byte order of names.
  template <class F>
  void each_member(F&& f) const {
    // Pointers are sorted, so no member is copied. The order decides which error is seen: if "b"
    // and "a" are both bad, "a" is reported, however the object stores them.
    std::vector<const std::pair<const std::string, Json>*> ms;
    ms.reserve(j_->size());
    for (const auto& m : j_->get_ref<const Json::object_t&>()) ms.push_back(&m);
    std::sort(ms.begin(), ms.end(), [](auto* a, auto* b) { return a->first < b->first; });
    for (auto* m : ms) f(std::string_view(m->first), JsonView(m->second));
  }
  Json to_json() const { return *j_; }
  std::string describe() const { return describe_json_value(*j_); }
  [[noreturn]] void fail(const std::string& msg) const { throw JsonReadError(msg); }

private:
  const Json* j_;
};

// Scalars are read straight from the node, while everything that looks inside an array or object
// calls descend() first.
class TextView {
public:
  explicit TextView(const TextNode& n) : n_(&n) {}
  Kind kind() const { return n_->kind; }
  bool boolean() const { return n_->boolean; }
  std::uint64_t u64() const { return n_->u; }
  std::int64_t i64() const { return n_->i; }
  double f64() const { return n_->d; }
  const std::string& str() const { return n_->str; }
  std::size_t size() const {
    descend();
    return n_->items.size();
  }
  TextView at(std::size_t i) const {
    descend();
    return TextView(n_->items[i]);
  }
  // Members come in the order written, repeats included; read_record needs to see both to report a
  // duplicate.
  template <class F>
  void each_member(F&& f) const {
    descend();
    for (const auto& [k, v] : n_->members) f(std::string_view(k), TextView(v));
  }
  Json to_json() const {
    descend();
    return text_node_to_json(*n_);
  }
  std::string describe() const {
    return json_detail::describe(n_->kind, n_->boolean, n_->u, n_->i, n_->d, n_->str);
  }
  [[noreturn]] void fail(const std::string& msg) const {
    throw JsonReadError(msg + " at line " + std::to_string(n_->line) + " column " +
                        std::to_string(n_->column));
  }

private:
  // A too_deep node knows its kind but holds no content. It is refused only when a reader looks
  // inside, so a record can still ignore an unknown member that nests too far.
  void descend() const {
    if (n_->too_deep) fail("recursion limit exceeded");
  }
  const TextNode* n_;
};

// Never returns, which is why conversions can end with this call and need no return value after
// it.
template <class V>
[[noreturn]] void invalid_type(const V& v, std::string_view expected) {
  v.fail("invalid type: " + v.describe() + ", expected " + std::string(expected));
}

// ---- member conversions -------------------------------------------------------------------

// Each kind of member has a Conv<T> with `template <class V> static T read(const V&)`.
// Anything without its own is a record read by read_record (its RecordDescription must be visible).
template <class R, class V>
R read_record(const V& v);

template <class T>
struct Conv {
  template <class V>
  static T read(const V& v) {
    return read_record<T>(v);
  }
};

template <>
struct Conv<std::string> {
  template <class V>
  static std::string read(const V& v) {
    if (v.kind() != Kind::String) invalid_type(v, "a string");
    return v.str();
  }
};

template <>
struct Conv<bool> {
  template <class V>
  static bool read(const V& v) {
    if (v.kind() != Kind::Bool) invalid_type(v, "a boolean");
    return v.boolean();
  }
};

// Anything not listed is named "u8", so a further integer width needs its own branch.
template <class T>
constexpr const char* int_name() {
  if constexpr (std::is_same_v<T, std::int64_t>) return "i64";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  else return "u8";
}

// A number of the wrong kind, such as 2.0, is an "invalid type"; an integer outside T's range is
// an "invalid value".
template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct Conv<T> {
  template <class V>
  static T read(const V& v) {
    using L = std::numeric_limits<T>;
    if (v.kind() == Kind::Unsigned) {
      std::uint64_t u = v.u64();
      // Compared at 64 bits before narrowing: 300 for a u8 fails against 255, where a cast first
      // would have turned it into 44.
      if (u > static_cast<std::uint64_t>(L::max()))
        v.fail("invalid value: integer `" + std::to_string(u) + "`, expected " + int_name<T>());
      return static_cast<T>(u);
    }
    if (v.kind() == Kind::Signed) {
      std::int64_t i = v.i64();
      bool ok;
      // For an unsigned T the sign is tested first, as -1 cast to 64 unsigned bits would be a huge
      // positive number. A Signed value may also be zero or more, because in-memory values can be
      // built from signed integers.
      if constexpr (std::is_signed_v<T>)
        ok = i >= static_cast<std::int64_t>(L::min()) && i <= static_cast<std::int64_t>(L::max());
      else
        ok = i >= 0 && static_cast<std::uint64_t>(i) <= static_cast<std::uint64_t>(L::max());
      if (!ok) v.fail("invalid value: integer `" + std::to_string(i) + "`, expected " + int_name<T>());
      return static_cast<T>(i);
    }
    invalid_type(v, int_name<T>());
  }
};

// Nearest 32-bit float; beyond the range an infinity of the value's sign.
float to_f32(double d);

// Integers are welcome where a float is expected. Above 2^53 they round to the nearest double:
// 9007199254740993 becomes 9007199254740992.
template <class V>
double number_as_f64(const V& v, const char* expected) {
  switch (v.kind()) {
    case Kind::Unsigned: return static_cast<double>(v.u64());
    case Kind::Signed: return static_cast<double>(v.i64());
    case Kind::Float: return v.f64();
    default: invalid_type(v, expected);
  }
}

template <>
struct Conv<double> {
  template <class V>
  static double read(const V& v) {
    return number_as_f64(v, "f64");
  }
};

template <>
struct Conv<float> {
  template <class V>
  static float read(const V& v) {
    // Integers go to float in one step, because passing through double could round twice. 2^60 +
    // 2^36 + 1 lies just above the midpoint of two floats and rounds up; as a double it loses the
    // 1, becomes a tie and would round down to 2^60.
    if (v.kind() == Kind::Unsigned) return static_cast<float>(v.u64());
    if (v.kind() == Kind::Signed) return static_cast<float>(v.i64());
    return to_f32(number_as_f64(v, "f32"));
  }
};

// Takes any value, null included. As a record member it is still required, so null must be written
// out.
template <>
struct Conv<Json> {
  template <class V>
  static Json read(const V& v) {
    return v.to_json();
  }
};

template <class T>
struct Conv<std::optional<T>> {
  template <class V>
  static std::optional<T> read(const V& v) {
    // Null is tested before T's rule sees the value, since that rule may reject it.
    if (v.kind() == Kind::Null) return std::nullopt;
    return Conv<T>::read(v);
  }
};

template <class T>
struct Conv<std::vector<T>> {
  template <class V>
  static std::vector<T> read(const V& v) {
    if (v.kind() != Kind::Array) invalid_type(v, "a sequence");
    std::vector<T> out;
    const std::size_t n = v.size();
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(Conv<T>::read(v.at(i)));
    return out;
  }
};

// A missing member never gets here: read_record leaves it as R{} made it. Only a written null
// clears.
template <class T>
struct Conv<Clearable<T>> {
  template <class V>
  static Clearable<T> read(const V& v) {
    if (v.kind() == Kind::Null) return Clearable<T>::clear();
    return Clearable<T>::set(Conv<T>::read(v));
  }
};

// ---- records ------------------------------------------------------------------------------

template <class M>
struct IsRequired : std::true_type {};
// Optional and Clearable members may be missing from an object; all other types must be there. The
// array form does not ask this, so there a null has to hold their place.
template <class T>
struct IsRequired<std::optional<T>> : std::false_type {};
template <class T>
struct IsRequired<Clearable<T>> : std::false_type {};

// Calls f(index, member) for each member of R's description, in order.
template <class R, class F>
void for_each_indexed_member(F&& f) {
  // The index is the member's place in the description. It must be the same on every walk, because
  // read_record sets seen[i] in one walk and tests it in another.
  std::size_t i = 0;
  for_each_member<R>([&](const auto& m) { f(i++, m); });
}

template <class R, class V>
R read_record(const V& v) {
  using D = RecordDescription<R>;
  constexpr std::size_t N = described_member_count<R>;
  // Value-initialised, so optional members that are absent keep the record's own defaults.
  R r{};
  if (v.kind() == Kind::Object) {
    std::array<bool, N> seen{};
    std::unordered_set<std::string_view> names;  // only text can repeat a name
    v.each_member([&](std::string_view key, const V& val) {
      if constexpr (std::is_same_v<V, TextView>) {
        // Runs before the name is matched, so a repeated unknown name fails too. The error carries
        // the position of the second value.
        if (!names.insert(key).second) val.fail("duplicate field `" + utf8::echo(key) + "`");
      }
      for_each_indexed_member<R>([&](std::size_t i, const auto& m) {
        // Leaves only this member's callback; the walk goes on. A name that matches no member
        // falls through and its value is never converted.
        if (key != m.key) return;
        seen[i] = true;
        using M = typename std::decay_t<decltype(m)>::Type;
        // A bad value throws here, before the check for missing members, so it is the error
        // reported when a record has both problems.
        r.*(m.member) = Conv<M>::read(val);
      });
    });
    // Members in declaration order: the first missing one is reported.
    for_each_indexed_member<R>([&](std::size_t i, const auto& m) {
      using M = typename std::decay_t<decltype(m)>::Type;
      if constexpr (IsRequired<M>::value) {
        if (!seen[i]) v.fail("missing field `" + std::string(m.key) + "`");
      }
    });
    return r;
  }
  if (v.kind() == Kind::Array) {
    const std::size_t n = v.size();
    for_each_indexed_member<R>([&](std::size_t i, const auto& m) {
      // Elements are converted as the walk goes, so with 2 elements for 3 members the first two
      // are read, and may fail, before the length error.
      if (i >= n)
        v.fail("invalid length " + std::to_string(n) + ", expected struct " + D::name + " with " + std::to_string(N) +
               " elements");
      using M = typename std::decay_t<decltype(m)>::Type;
      r.*(m.member) = Conv<M>::read(v.at(i));
    });
    // Extra elements are noticed only after all N members have been read.
    if (n > N) v.fail("invalid length " + std::to_string(n) + ", expected fewer elements in array");
    return r;
  }
  invalid_type(v, std::string("struct ") + D::name);
}

}  // namespace quillo::json_detail

namespace quillo {

template <Described R>
R JsonRead<R>::read(const Json& v) {
  return json_detail::Conv<R>::read(json_detail::JsonView(v));
}

}  // namespace quillo
