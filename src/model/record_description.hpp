#pragma once
// One description per record: its members in order, each with its place in the struct, the SQL
// column it is read from and the JSON key it is written and read under. The row decoder
// (db/rows.hpp), the JSON writer (json_forms.hpp) and the JSON reader (json_read.hpp) all work
// from it, so a new member is one line of its description, and a struct member that the
// description lacks fails the build.
#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>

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

// QUILLO_DESCRIBE(Task, QUILLO_MEMBER(Task, id), QUILLO_MEMBER(Task, title), ...); a struct member
// that the list lacks fails the build.
#define QUILLO_DESCRIBE(R, ...)                                   \
  template <>                                                     \
  struct RecordDescription<R> {                                   \
    static constexpr const char* name = #R;                       \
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
