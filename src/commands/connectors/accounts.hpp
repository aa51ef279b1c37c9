#pragma once
// The accounts file: "connectors/accounts.json" under the data folder, the connector accounts as
// they outlive a restart.
#include <chrono>
#include <filesystem>
#include <memory>

#include "commands/connectors/registry.hpp"
#include "model/error.hpp"

namespace quillo {

std::filesystem::path connector_accounts_path(const std::filesystem::path& data_dir);

// Reads the accounts file. A missing file is no accounts; a file that cannot be read as accounts
// is moved aside ("accounts.json.corrupt-<stamp>"), logged, and the registry starts empty.
std::shared_ptr<ConnectorsState> load_connectors_state(const std::filesystem::path& data_dir,
                                                       std::chrono::system_clock::time_point now);

// Rewrites the accounts file from the registry: a temporary file, flushed to disk, renamed over.
// The copy it writes is taken inside the one rewrite at a time, so a later save never loses to
// an earlier one.
Status save_connector_accounts(ConnectorsState& state);

}  // namespace quillo
