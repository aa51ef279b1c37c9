#pragma once
// How long the texts of a command's arguments may be. A title of 60 MiB is no title: held by
// every list, every search and the page's DOM it stalls the windows for minutes. Single-line texts
// (titles, names) get a limit a person never reaches by typing; every other text (notes, prompts,
// descriptions) a larger one; byte payloads sent as base64 text are left to the message cap.
#include <cstddef>
#include <optional>

#include "model/error.hpp"
#include "model/json.hpp"

namespace quillo {

inline constexpr std::size_t kMaxLineChars = 1000;
inline constexpr std::size_t kMaxLongTextChars = 1'000'000;

// The limit for a text found under `key` (the nearest object member above it), or none.
std::optional<std::size_t> text_limit_for_key(std::string_view key);

// A bad_input error naming the first text over its limit, anywhere in the arguments. `payload`,
// when given, gets the bytes of the texts and byte values read on the way.
std::optional<AppError> check_text_lengths(const Json& args, std::size_t* payload = nullptr);

}  // namespace quillo
