#pragma once
// The free room a rebuild needs beside "db.sqlite": weighed before it writes anything, and what
// to ask the user to free when the disk filled while it wrote.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "db/repair/attempt.hpp"
#include "db/repair/reading.hpp"
#include "model/error.hpp"

namespace quillo {

// What the rebuild needs beside the file: the text read from it and the new file (about the
// damaged file's size each, its indexes included), and a copy where its header is written again.
std::uint64_t room_for_rebuild(const std::filesystem::path& file);
// The free room in a folder, for this user; none when it cannot be asked. Tests stand in a
// small disk with `set_free_room_reader` (an empty one asks the file system again).
using FreeRoomReader = std::function<std::optional<std::uint64_t>(const std::filesystem::path& folder)>;
void set_free_room_reader(FreeRoomReader reader);

}  // namespace quillo

namespace quillo::repair {

std::uint64_t room_needed(const std::filesystem::path& file, Reading reading);
std::optional<std::uint64_t> free_room_in(const std::filesystem::path& folder);
// Short of `need`: the attempt fails ShortOfRoom, with its figures.
Status check_room(Attempt& attempt, std::uint64_t need);
// Whether the folder's disk has next to no room left (a step that failed then failed of it); the
// file system's own answer, whatever reader stands in for the room check.
bool disk_nearly_full(const std::filesystem::path& folder);
// The figures of a disk that filled while the rebuild wrote, once its files are gone: it needs at
// least half again what it had written (`written`) when it filled, and no less than `estimate`.
void weigh_room_after_full_disk(Attempt& attempt, std::uint64_t estimate, std::uint64_t written);

}  // namespace quillo::repair
