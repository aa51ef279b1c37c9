#pragma once
// The one error type of the back end, and the Result every fallible operation returns.
#include <string>
#include <utility>
#include <variant>

namespace quillo {

class AppError {
public:
  // Order matters: it is the order of the wire kinds and of the display prefixes.
  enum class Kind { Db, Migrate, NotFound, BadInput, Ai, Io, Keychain, Net, Json, Internal, Unsupported };

  AppError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  static AppError db(std::string cause) { return {Kind::Db, std::move(cause)}; }
  static AppError migrate(std::string cause) { return {Kind::Migrate, std::move(cause)}; }
  static AppError not_found() { return {Kind::NotFound, {}}; }
  static AppError bad_input(std::string reason) { return {Kind::BadInput, std::move(reason)}; }
  static AppError ai(std::string reason) { return {Kind::Ai, std::move(reason)}; }
  static AppError io(std::string cause) { return {Kind::Io, std::move(cause)}; }
  static AppError keychain(std::string reason) { return {Kind::Keychain, std::move(reason)}; }
  static AppError net(std::string cause) { return {Kind::Net, std::move(cause)}; }
  static AppError json(std::string cause) { return {Kind::Json, std::move(cause)}; }
  static AppError internal(std::string reason) { return {Kind::Internal, std::move(reason)}; }
  // What this system cannot do at all (a bus that refuses monitoring).
  static AppError unsupported(std::string reason) { return {Kind::Unsupported, std::move(reason)}; }

  Kind kind() const { return kind_; }
  // The cause's own text or the reason (empty for NotFound).
  const std::string& detail() const { return detail_; }

  // Display text: "bad input: x", "not found", ...
  std::string to_string() const;
  // Debug form: NotFound, BadInput("x"), Db(...).
  std::string debug() const;
  // Wire kind: "db", "not_found", ...
  const char* wire_kind() const;
  const char* variant_name() const;

  bool operator==(const AppError&) const = default;

private:
  Kind kind_;
  std::string detail_;
};

template <class T>
class [[nodiscard]] Result {
public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(AppError error) : v_(std::in_place_index<1>, std::move(error)) {}
  template <class U>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::decay_t<U>, T> &&
             !std::is_same_v<std::decay_t<U>, AppError> && !std::is_same_v<std::decay_t<U>, Result>)
  Result(U&& value) : v_(std::in_place_index<0>, T(std::forward<U>(value))) {}
  // A result of another type whose value converts: the converted value, or the same error.
  template <class U>
    requires(!std::is_same_v<U, T> && std::is_constructible_v<T, U &&>)
  Result(Result<U>&& other)
      : v_(other.ok() ? std::variant<T, AppError>(std::in_place_index<0>, T(std::move(other).value()))
                      : std::variant<T, AppError>(std::in_place_index<1>, std::move(other).error())) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  T& operator*() & { return std::get<0>(v_); }
  const AppError& error() const& { return std::get<1>(v_); }
  AppError&& error() && { return std::get<1>(std::move(v_)); }

private:
  std::variant<T, AppError> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
  Result() = default;
  Result(AppError error) : err_(std::move(error)), failed_(true) {}
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  void value() const {}
  const AppError& error() const& { return err_; }
  AppError&& error() && { return std::move(err_); }

private:
  AppError err_{AppError::Kind::Internal, {}};
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace quillo

// Unwraps a Result or returns its error from the enclosing function (which must return a Result).
#define QTRY(...)                                           \
  ({                                                        \
    auto&& quillo_try_result_ = (__VA_ARGS__);              \
    if (!quillo_try_result_.ok())                           \
      return std::move(quillo_try_result_).error();         \
    std::move(quillo_try_result_).value();                  \
  })
