#pragma once
// One description per record: its members in order, each with its place in the struct, the SQL
// column it is read from and the JSON key it is written and read under. The row decoder
// (db/rows.hpp), the JSON writer (json_forms.hpp) and the JSON reader (json_read.hpp) all work
// from it, so a new member is one line of its description, and a struct member that the
// description lacks fails the build.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillo {

template <class R, class M>
struct RecordMember {
  using Type = M;
  M R::*member;
  const char* column;  // the SQL column of a stored record
  const char* key;     // the JSON key
};

// A member whose column and key are both its name, as for every record so far.
template <class R, class M>
constexpr RecordMember<R, M> record_member(M R::*member, const char* name) {
  return {member, name, name};
}

#define QUILLO_MEMBER(R, m) ::quillo::record_member(&R::m, #m)
// A call's argument under its camelCase key.
#define QUILLO_ARG(R, m, key) ::quillo::RecordMember<R, decltype(R::m)>{&R::m, #m, key}

// A member the JSON writer leaves out when it has no value (the page reads it as `key?: T`).
template <class T>
struct Omittable {
  std::optional<T> value;
};

// A call's argument its handler reads itself after checks of its own (a size before it decodes
// the bytes): read_call_args leaves it, the row still names it with its type.
template <class T>
struct ReadByHand {};
template <class T>
struct IsReadByHand : std::false_type {};
template <class T>
struct IsReadByHand<ReadByHand<T>> : std::true_type {};

// Specialised for each described record, through QUILLO_DESCRIBE:
//   static constexpr const char* name;  (as read errors name it: "struct Task")
//   static constexpr auto members;      (a tuple of RecordMember, in order)
template <class R>
struct RecordDescription;

// QUILLO_DESCRIBE(Task, QUILLO_MEMBER(Task, id), QUILLO_MEMBER(Task, title), ...) for a record the
// back end sends; QUILLO_DESCRIBE_ARGUMENT for one the page sends. A struct member that the list
// lacks fails the build; each description lists itself in described_record_list().
// QUILLO_DESCRIBE_AS(platform::CpuInfo, CpuInfo, ...) names a record of another namespace as the
// page's type does. QUILLO_DESCRIBE_CALL describes a command's own argument object (its members
// under camelCase keys, through QUILLO_ARG): it is not a record of its own, so it is not listed;
// its row writes it out whole (call_arguments_text).
#define QUILLO_DESCRIBE_NAMED(R, Name, by_page, ...)              \
  template <>                                                     \
  struct RecordDescription<R> {                                   \
    static constexpr const char* name = #Name;                    \
    static constexpr bool sent_by_page = by_page;                 \
    static constexpr bool call = false;                           \
    static constexpr auto members = std::make_tuple(__VA_ARGS__); \
  };                                                              \
  QUILLO_DESCRIBES_ALL(R);                                        \
  inline const bool quillo_listed_##Name = ::quillo::list_described_record<R>()
#define QUILLO_DESCRIBE_SENT(R, by_page, ...) QUILLO_DESCRIBE_NAMED(R, R, by_page, __VA_ARGS__)
#define QUILLO_DESCRIBE(R, ...) QUILLO_DESCRIBE_SENT(R, false, __VA_ARGS__)
#define QUILLO_DESCRIBE_AS(R, Name, ...) QUILLO_DESCRIBE_NAMED(R, Name, false, __VA_ARGS__)
#define QUILLO_DESCRIBE_ARGUMENT(R, ...) QUILLO_DESCRIBE_SENT(R, true, __VA_ARGS__)
#define QUILLO_DESCRIBE_CALL(R, ...)                              \
  template <>                                                     \
  struct RecordDescription<R> {                                   \
    static constexpr const char* name = #R;                       \
    static constexpr bool sent_by_page = true;                    \
    static constexpr bool call = true;                            \
    static constexpr auto members = std::make_tuple(__VA_ARGS__); \
  };                                                              \
  QUILLO_DESCRIBES_ALL(R)

template <class R>
concept Described = requires { RecordDescription<R>::members; };

// Calls f(member) for each member of R's description, in order.
template <class R, class F>
constexpr void for_each_member(F&& f) {
  std::apply([&](const auto&... m) { (f(m), ...); }, RecordDescription<R>::members);
}

// The kind of a member as the contract with the page writes it: "string", "boolean", "integer",
// "number", a record by its name, "X[]" for a list, "[A, B]" for a pair; whether it may be null
// (an optional, a patch member that null clears: its header adds the specialisations, or a
// floating-point figure, written null when it is not finite); whether it may be left out.
template <class T>
struct ContractKind;
template <class T>
std::string contract_type_text();
template <class T>
struct MayBeAbsent : std::false_type {};
template <class T>
struct MayBeAbsent<Omittable<T>> : std::true_type {};
template <>
struct ContractKind<std::nullptr_t> {
  static std::string kind() { return "null"; }
  static constexpr bool nullable = false;
};
template <>
struct ContractKind<std::string> {
  static std::string kind() { return "string"; }
  static constexpr bool nullable = false;
};
template <>
struct ContractKind<std::string_view> : ContractKind<std::string> {};
template <>
struct ContractKind<bool> {
  static std::string kind() { return "boolean"; }
  static constexpr bool nullable = false;
};
template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct ContractKind<T> {
  static std::string kind() { return "integer"; }
  static constexpr bool nullable = false;
};
template <class T>
  requires std::is_floating_point_v<T>
struct ContractKind<T> {
  static std::string kind() { return "number"; }
  static constexpr bool nullable = true;
};
template <Described R>
struct ContractKind<R> {
  static std::string kind() { return RecordDescription<R>::name; }
  static constexpr bool nullable = false;
};
template <class T>
struct ContractKind<std::vector<T>> {
  static std::string kind() { return ContractKind<T>::kind() + "[]"; }
  static constexpr bool nullable = false;
};
template <class T>
struct ContractKind<std::optional<T>> {
  static std::string kind() { return ContractKind<T>::kind(); }
  static constexpr bool nullable = true;
};
template <class T>
struct ContractKind<Omittable<T>> {
  static std::string kind() { return ContractKind<T>::kind(); }
  static constexpr bool nullable = ContractKind<T>::nullable;
};
template <class T>
struct ContractKind<ReadByHand<T>> : ContractKind<T> {};
template <class V>
struct ContractKind<std::map<std::string, V>> {
  static std::string kind() { return "Record<string, " + contract_type_text<V>() + ">"; }
  static constexpr bool nullable = false;
};
template <class A, class B>
struct ContractKind<std::pair<A, B>> {
  static std::string kind() { return "[" + contract_type_text<A>() + ", " + contract_type_text<B>() + "]"; }
  static constexpr bool nullable = false;
};
template <class A, class... More>
struct ContractKind<std::tuple<A, More...>> {
  static std::string kind() { return "[" + contract_type_text<A>() + ((", " + contract_type_text<More>()) + ... + "]"); }
  static constexpr bool nullable = false;
};

// A type as the page's contract writes it: its kind, and " | null" when it may be null.
template <class T>
std::string contract_type_text() {
  return ContractKind<T>::kind() + (ContractKind<T>::nullable ? " | null" : "");
}

// A command's argument object as a TypeScript object type: `{ id: string; limit?: integer | null }`.
// A member it may be called without (an optional, or any JSON value) is written optional, an
// optional also nullable.
template <class A>
std::string call_arguments_text();

struct DescribedMember {
  const char* key;
  std::string kind;
  bool nullable;
  bool absent = false;  // may be left out
};

struct DescribedRecord {
  const char* name;
  bool sent_by_page;
  std::vector<DescribedMember> (*members)();
};

// Every described record of the program, each listed once by its own description.
inline std::vector<DescribedRecord>& described_record_list() {
  static std::vector<DescribedRecord> list;
  return list;
}

template <class R>
std::vector<DescribedMember> described_members() {
  std::vector<DescribedMember> out;
  for_each_member<R>([&](const auto& m) {
    using M = typename std::decay_t<decltype(m)>::Type;
    out.push_back({m.key, ContractKind<M>::kind(), ContractKind<M>::nullable, MayBeAbsent<M>::value});
  });
  return out;
}

template <class A>
std::string call_arguments_text() {
  std::string out = "{";
  for (const auto& m : described_members<A>())
    out += std::string(out.size() > 1 ? ";" : "") + " " + m.key + (m.nullable || m.kind == "unknown" ? "?: " : ": ") +
           m.kind + (m.nullable ? " | null" : "");
  return out + (out.size() > 1 ? " }" : "}");
}

template <class R>
bool list_described_record() {
  described_record_list().push_back({RecordDescription<R>::name, RecordDescription<R>::sent_by_page, &described_members<R>});
  return true;
}

template <class R>
inline constexpr std::size_t described_member_count =
    std::tuple_size_v<std::decay_t<decltype(RecordDescription<R>::members)>>;

namespace record_detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Converts to any member type (optionals through their own converting constructor), so that
// R{AnyMember{}, ...} compiles for exactly as many values as R has members.
struct AnyMember {
  template <class T>
    requires(!IsOptional<T>::value)
  operator T() const;
};

template <class R, class... Seen>
constexpr std::size_t aggregate_member_count() {
  if constexpr (requires { R{Seen{}..., AnyMember{}}; }) return aggregate_member_count<R, Seen..., AnyMember>();
  else return sizeof...(Seen);
}

}  // namespace record_detail

#define QUILLO_DESCRIBES_ALL(R)                                                                              \
  static_assert(::quillo::record_detail::aggregate_member_count<R>() == ::quillo::described_member_count<R>, \
                "the description of " #R " must name every member")

}  // namespace quillo
