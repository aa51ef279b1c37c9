#pragma once
// The command table: every IPC command the dispatcher knows, the shell's own ones included, in
// the order names are compared, each with who may call it. Each area adds its own rows from its
// own file (register_*_commands), listed with the handlers in commands/all_commands.cpp: this
// layer knows rows, not what they do. The permission table is derived from the rows.
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ipc/command.hpp"
#include "ipc/dispatch.hpp"
#include "model/record_description.hpp"

namespace quillo {

// How a handler's AppError reaches the page: as the {kind, message} record, or (the voice
// commands) as a bare JSON string holding the error's detail text.
enum class ErrorForm { Record, Text };

// Who may call a command: the app's page windows (main, capture, result) from the app's own
// pages, or the connector web views from their sites.
enum class Callers { PageWindows, ConnectorViews };

struct CommandEntry {
  std::string name;
  RunMode mode;
  CommandHandler handler;
  ErrorForm errors;
  // Its arguments carry a secret (a PIN, a key, a setting's value): argument errors reach the
  // page without the values, and nothing a handler throws is logged with its text.
  bool secret = false;
  Callers callers = Callers::PageWindows;
  // What it answers, as the page's contract writes types ("Task[]", "Project", "null"); empty
  // where the row does not say.
  std::string answer = {};
  // What it reads, as an object type ("{ id: string; patch: TaskPatch }", "{}" for nothing);
  // empty where the row does not say.
  std::string arguments = {};

  template <class T>
  CommandEntry& answers() {
    answer = contract_type_text<T>();
    return *this;
  }
  // The argument object its handler reads whole (read_call_args), or no arguments at all.
  template <class A = void>
  CommandEntry& takes() {
    if constexpr (std::is_void_v<A>) arguments = "{}";
    else arguments = call_arguments_text<A>();
    return *this;
  }
};

class CommandTable {
public:
  // Throws std::logic_error on a duplicate name: two rows can never share one. The row may be
  // changed until the next add.
  CommandEntry& add(std::string name, RunMode mode, CommandHandler handler, ErrorForm errors = ErrorForm::Record);
  // A row whose arguments carry a secret.
  CommandEntry& add_secret(std::string name, RunMode mode, CommandHandler handler);
  // Exact match, length first, then bytes; no case folding, no trimming.
  const CommandEntry* find(std::string_view name) const;
  const std::vector<CommandEntry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }

private:
  std::vector<CommandEntry> entries_;
};

// Every area's rows (commands/all_commands.cpp).
CommandTable build_command_table();
// The process's table, built on first use and never destroyed (tasks point into it).
const CommandTable& command_table();

}  // namespace quillo
