#pragma once
// What the user is told of a repair, from its outcome alone: the dialog of a rebuilt file, the
// dialog of a repair that put nothing in place, and the refusal of a start whose file could not be
// rebuilt. User words only: the detail of a failure goes to the log.
#include <cstdint>
#include <string>

#include "db/repair/outcome.hpp"

namespace quillo {

inline constexpr const char* kRepairedTitle = "Quillo repaired its data file";
inline constexpr const char* kNotRepairedTitle = "Quillo's data file is damaged";

// What came back, what may be missing (only tables whose rows may really be lost), and where the
// damaged file is kept.
std::string recovery_message(const RecoveryReport& report);
// A repair over the running program that put nothing in place (it goes on with the damaged file).
std::string failed_recovery_message(const RepairFailed& failed);
// A start refused because its file could not be opened and could not be rebuilt.
std::string refused_start_message(const RepairFailed& failed);

// The text with its first letter a capital, as a sentence of the messages begins.
std::string capitalized(std::string text);

// Megabytes as the messages give them ("12.5 MB", "310 MB").
std::string megabytes(std::uint64_t bytes);

}  // namespace quillo
