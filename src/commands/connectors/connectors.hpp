#pragma once
// Connectors: outside web apps (Slack, Gmail, ...) in windows of their own, one per account, each
// with its own web storage. The providers and the accounts are in registry.hpp, the accounts file
// in accounts.hpp; the commands are here.
#include "commands/connectors/accounts.hpp"
#include "commands/connectors/registry.hpp"

namespace quillo {

class CommandTable;

void register_connector_commands(CommandTable& table);

}  // namespace quillo
