/*
 * Keeps the connector accounts across restarts. Loading parses the file and fills the state's two
 * maps: the accounts as stored, and beside each a blank live status, since live status is not
 * saved. Saving goes the other way: it copies the accounts under `accounts_mu`, turns them into
 * text without that lock, and replaces the file through a temporary one. A save that fails before
 * the rename leaves the previous file as it was.
 */
#include "commands/connectors/accounts.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "log/log.hpp"
#include "model/ids.hpp"
#include "model/json_forms.hpp"

namespace quillo {

namespace {

constexpr const char* kAccountsFileTarget = "quillo_lib::connectors";

// One write may take only part of the data, so the loop drops what was taken and goes on: of 10
// bytes with 4 written, the next round offers 6. A call interrupted by a signal is tried again.
Status write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return AppError::io(std::strerror(errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

std::filesystem::path connector_accounts_path(const std::filesystem::path& data_dir) {
  return data_dir / "connectors" / "accounts.json";
}

std::shared_ptr<ConnectorsState> load_connectors_state(const std::filesystem::path& data_dir,
                                                       std::chrono::system_clock::time_point now) {
  auto state = std::make_shared<ConnectorsState>();
  state->file = connector_accounts_path(data_dir);
  std::ifstream in(state->file, std::ios::binary);
  if (!in) return state;
  std::stringstream text;
  text << in.rdbuf();
  std::vector<ConnectorAccount> accounts;
  try {
    accounts = read_connector_accounts(text.str());
  } catch (const std::exception& e) {
    // Never overwritten: the next save would lose whatever the file still holds.
    std::string aside = state->file.string() + ".corrupt-" + format_file_stamp(now);
    std::error_code ec;
    std::filesystem::rename(state->file, aside, ec);
    log::error(kAccountsFileTarget, "the connector accounts file could not be read; kept aside, starting with no accounts",
               {{"file", state->file.string()}, {"kept_as", ec ? std::string("(not moved)") : aside}, {"error", e.what()}});
    return state;
  }
  // Both maps get the same keys. If the file lists an id twice, the later entry wins.
  for (auto& a : accounts) {
    state->runtime[a.id] = fresh_runtime(a);
    state->accounts[a.id] = std::move(a);
  }
  return state;
}

Status save_connector_accounts(ConnectorsState& state) {
  // Held from the copy to the rename: a copy made before another save's change is never the
  // last one written.
  std::lock_guard write(state.write_mu);
  std::vector<ConnectorAccount> accounts;
  {
    std::lock_guard lock(state.accounts_mu);
    for (const auto& [_, a] : state.accounts) accounts.push_back(a);
  }
  if (state.after_copy_for_tests) state.after_copy_for_tests();
  std::string text = connector_accounts_file_text(accounts);
  std::error_code ec;
  // A failure here is not checked, because the open below then fails and reports it.
  std::filesystem::create_directories(state.file.parent_path(), ec);
  std::string temp = state.file.string() + ".part";
  // Truncation clears what an interrupted save left behind. A newly created file is readable by
  // its owner only.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return AppError::io(std::strerror(errno));
  Status st = write_all(fd, text);
  // Flushed before the rename, so that the new name does not reach the disk ahead of its contents.
  // The close below runs even after a failure, and the first error is the one kept.
  if (st.ok() && ::fsync(fd) != 0) st = AppError::io(std::strerror(errno));
  if (::close(fd) != 0 && st.ok()) st = AppError::io(std::strerror(errno));
  if (st.ok() && ::rename(temp.c_str(), state.file.c_str()) != 0) st = AppError::io(std::strerror(errno));
  if (!st.ok()) {
    ::unlink(temp.c_str());
    log::error(kAccountsFileTarget, "the connector accounts file could not be written", {{"error", st.error().detail()}});
    return st;
  }
  // The rename reaches the disk with its folder.
  if (int dir = ::open(state.file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace quillo
