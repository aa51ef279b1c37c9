/*
 * Stores command rows in the order they are added and finds them by a linear scan over their
 * names.
 */
#include "ipc/table.hpp"

#include <cstring>
#include <stdexcept>

namespace quillo {

CommandEntry& CommandTable::add(std::string name, RunMode mode, CommandHandler handler, ErrorForm errors) {
  if (find(name)) throw std::logic_error("command registered twice: " + name);
  entries_.push_back({std::move(name), mode, std::move(handler), errors});
  // Refers into the vector, whose next push_back may move the rows; pointers from find are bound
  // by the same rule.
  return entries_.back();
}

CommandEntry& CommandTable::add_secret(std::string name, RunMode mode, CommandHandler handler) {
  CommandEntry& e = add(std::move(name), mode, std::move(handler));
  e.secret = true;
  return e;
}

const CommandEntry* CommandTable::find(std::string_view name) const {
  for (const auto& e : entries_) {
    if (e.name.size() == name.size() && std::memcmp(e.name.data(), name.data(), name.size()) == 0) return &e;
  }
  return nullptr;
}

}  // namespace quillo
