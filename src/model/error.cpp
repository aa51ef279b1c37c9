/*
 * Turns an error's kind and detail into its texts: one for display, one for debugging, and the
 * fixed names of the kind. Each name comes from a switch over the kinds, so a new kind needs a
 * case in all three switches. NotFound is special, as its display and debug texts leave the detail
 * out.
 */
#include "model/error.hpp"

#include <nlohmann/json.hpp>

namespace quillo {

namespace {
// The switch has no default, so compilers that warn about unhandled enumerators can point out a
// kind added later. The return after it serves values outside the enumeration.
const char* prefix(AppError::Kind k) {
  switch (k) {
    case AppError::Kind::Db: return "database error: ";
    case AppError::Kind::Migrate: return "migration error: ";
    case AppError::Kind::NotFound: return "not found";
    case AppError::Kind::BadInput: return "bad input: ";
    case AppError::Kind::Ai: return "ai error: ";
    case AppError::Kind::Io: return "io: ";
    case AppError::Kind::Keychain: return "keychain: ";
    case AppError::Kind::Net: return "network: ";
    case AppError::Kind::Json: return "json: ";
    case AppError::Kind::Internal: return "internal: ";
    case AppError::Kind::Unsupported: return "unsupported: ";
  }
  return "internal: ";
}
}  // namespace

std::string AppError::to_string() const {
  // Returned before the join below, which would otherwise append whatever detail the error was
  // built with.
  if (kind_ == Kind::NotFound) return "not found";
  return prefix(kind_) + detail_;
}

const char* AppError::variant_name() const {
  switch (kind_) {
    case Kind::Db: return "Db";
    case Kind::Migrate: return "Migrate";
    case Kind::NotFound: return "NotFound";
    case Kind::BadInput: return "BadInput";
    case Kind::Ai: return "Ai";
    case Kind::Io: return "Io";
    case Kind::Keychain: return "Keychain";
    case Kind::Net: return "Net";
    case Kind::Json: return "Json";
    case Kind::Internal: return "Internal";
    case Kind::Unsupported: return "Unsupported";
  }
  return "Internal";
}

const char* AppError::wire_kind() const {
  switch (kind_) {
    case Kind::Db: return "db";
    case Kind::Migrate: return "migrate";
    case Kind::NotFound: return "not_found";
    case Kind::BadInput: return "bad_input";
    case Kind::Ai: return "ai";
    case Kind::Io: return "io";
    case Kind::Keychain: return "keychain";
    case Kind::Net: return "net";
    case Kind::Json: return "json";
    case Kind::Internal: return "internal";
    case Kind::Unsupported: return "unsupported";
  }
  return "internal";
}

std::string AppError::debug() const {
  if (kind_ == Kind::NotFound) return "NotFound";
  // Reason texts are written quoted and escaped; causes are our own text forms, quoted alike.
  nlohmann::json quoted = detail_;
  // The JSON writer does the quoting, so a detail of a"b comes out as BadInput("a\"b"). Invalid
  // UTF-8 is replaced, because the writer's default is to throw, and other non-ASCII text stays
  // readable.
  return std::string(variant_name()) + "(" +
         quoted.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")";
}

}  // namespace quillo
