#pragma once
// A connection of the rebuild's own, outside the pool: to the new file, which is not in place yet,
// or to the damaged one, to count what it still holds. With the rebuild's attempt, a quit
// interrupts its statements, and a full disk is told as such.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "db/repair/attempt.hpp"
#include "model/error.hpp"

struct sqlite3;

namespace quillo::repair {

class RawFile {
public:
  explicit RawFile(const std::filesystem::path& path, bool read_only = false, Attempt* attempt = nullptr);
  ~RawFile();
  RawFile(const RawFile&) = delete;
  RawFile& operator=(const RawFile&) = delete;
  sqlite3* handle() const { return h_; }
  const std::string& error() const { return error_; }

  Status exec(const std::string& sql);
  Result<std::vector<std::string>> texts(const std::string& sql);
  Result<std::int64_t> scalar(const std::string& sql);

private:
  AppError failed(int rc);

  sqlite3* h_ = nullptr;
  Attempt* attempt_ = nullptr;
  std::string error_;
};

std::string quote_identifier(const std::string& name);
std::string quote_literal(const std::string& text);

}  // namespace quillo::repair
