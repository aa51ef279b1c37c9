#pragma once
// How long the texts of a command's arguments may be. A title of 60 MiB is no title: held by
// every list, every search and the page's DOM it stalls the windows for minutes. Every text is a
// single line (titles, names, ids, choices, times) with a limit a person never reaches by typing,
// unless its member is one that holds prose (notes, prompts, descriptions, bodies) or an address;
// byte payloads sent as base64 text are left to the message cap.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/error.hpp"
#include "model/json.hpp"

namespace quillo {

inline constexpr std::size_t kMaxLineChars = 1000;
inline constexpr std::size_t kMaxLongTextChars = 1'000'000;
// Addresses copied from a browser run past a line now and then (signed links, long queries).
inline constexpr std::size_t kMaxUrlChars = 8192;

// The limit for a text found under `key` (the nearest object member above it), or none.
std::optional<std::size_t> text_limit_for_key(std::string_view key);

// A bad_input error naming the first text over its limit, anywhere in the arguments. `payload`,
// when given, gets the bytes of the texts and byte values read on the way. The co-pilot's tool
// arguments are checked by the same rule before they become a proposal.
std::optional<AppError> check_text_lengths(const Json& args, std::size_t* payload = nullptr);
std::optional<AppError> check_text_lengths(const nlohmann::json& args);

// The name of a copy: the original's followed by " (copy)", its start cut so that the whole stays
// within a line and the copy can be saved again as it is.
std::string name_of_copy(std::string_view name);

}  // namespace quillo
