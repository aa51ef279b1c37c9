#pragma once
// An in-memory credential store for tests, with switches for the store's failures.
#include <map>
#include <mutex>
#include <string>

#include "platform/secrets.hpp"

namespace quillo::testing {

class FakeCredentialStore final : public platform::CredentialStore {
public:
  bool unavailable = false;      // every call fails as a locked or missing keyring does
  bool reads_back_other = false;  // writes are kept, but a read gives another text

  Result<std::optional<std::string>> read(const std::string& entry) override {
    std::lock_guard lock(mu_);
    if (unavailable) return AppError::keychain("the keyring is not available");
    auto it = entries_.find(entry);
    if (it == entries_.end()) return std::optional<std::string>();
    return std::optional<std::string>(reads_back_other ? it->second + "?" : it->second);
  }
  Status write(const std::string& entry, const std::string& secret) override {
    std::lock_guard lock(mu_);
    if (unavailable) return AppError::keychain("the keyring is not available");
    entries_[entry] = secret;
    return {};
  }
  Status erase(const std::string& entry) override {
    std::lock_guard lock(mu_);
    if (unavailable) return AppError::keychain("the keyring is not available");
    entries_.erase(entry);
    return {};
  }
  std::map<std::string, std::string> entries() const {
    std::lock_guard lock(mu_);
    return entries_;
  }

private:
  mutable std::mutex mu_;
  std::map<std::string, std::string> entries_;
};

}  // namespace quillo::testing
