#pragma once
// One description per record: its members in order, each with its place in the struct, the SQL
// column it is read from and the JSON key it is written and read under. The row decoder
// (db/rows.hpp), the JSON writer (json_forms.hpp) and the JSON reader (json_read.hpp) all work
// from it, so a new member is one line of its description, and a struct member that the
// description lacks fails the build.
#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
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

// Specialised for each described record, through QUILLO_DESCRIBE:
//   static constexpr const char* name;  (as read errors name it: "struct Task")
//   static constexpr auto members;      (a tuple of RecordMember, in order)
template <class R>
struct RecordDescription;

// QUILLO_DESCRIBE(Task, QUILLO_MEMBER(Task, id), QUILLO_MEMBER(Task, title), ...) for a record the
// back end sends; QUILLO_DESCRIBE_ARGUMENT for one the page sends. A struct member that the list
// lacks fails the build; each description lists itself in described_record_list().
#define QUILLO_DESCRIBE_SENT(R, by_page, ...)                     \
  template <>                                                     \
  struct RecordDescription<R> {                                   \
    static constexpr const char* name = #R;                       \
    static constexpr bool sent_by_page = by_page;                 \
    static constexpr auto members = std::make_tuple(__VA_ARGS__); \
  };                                                              \
  QUILLO_DESCRIBES_ALL(R);                                        \
  inline const bool quillo_listed_##R = ::quillo::list_described_record<R>()
#define QUILLO_DESCRIBE(R, ...) QUILLO_DESCRIBE_SENT(R, false, __VA_ARGS__)
#define QUILLO_DESCRIBE_ARGUMENT(R, ...) QUILLO_DESCRIBE_SENT(R, true, __VA_ARGS__)

template <class R>
concept Described = requires { RecordDescription<R>::members; };

// Calls f(member) for each member of R's description, in order.
template <class R, class F>
constexpr void for_each_member(F&& f) {
  std::apply([&](const auto&... m) { (f(m), ...); }, RecordDescription<R>::members);
}

// The kind of a member as the contract with the page writes it: "string", "boolean", "integer",
// "number", a record by its name, "X[]" for a list; whether it may be null (an optional, or a
// patch member that null clears: its header adds the specialisations).
template <class T>
struct ContractKind;
template <>
struct ContractKind<std::string> {
  static std::string kind() { return "string"; }
  static constexpr bool nullable = false;
};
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
  static constexpr bool nullable = false;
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

// A type as the page's contract writes it: its kind, and " | null" when it may be null.
template <class T>
std::string contract_type_text() {
  return ContractKind<T>::kind() + (ContractKind<T>::nullable ? " | null" : "");
}

struct DescribedMember {
  const char* key;
  std::string kind;
  bool nullable;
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
    out.push_back({m.key, ContractKind<M>::kind(), ContractKind<M>::nullable});
  });
  return out;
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
