#pragma once
// What a failure of the database layer says to the person using the app. SQLite's own texts
// ("error returned from database: (11) database disk image is malformed") and the layer's ("pool
// timed out …") are for the log; a screen shows these words instead.
#include <optional>
#include <string>

#include "model/error.hpp"

namespace quillo {

inline constexpr const char* kDamagedFileWords = "The data file is damaged; Quillo repairs it when you restart";

// The words for the detail of an AppError::Db, or none when the detail is already written for the
// user (the refusals of a start, by file and folder).
std::optional<std::string> db_error_user_words(const std::string& detail);
// The error with those words in place of the layer's; any other error as it is.
AppError in_user_words(const AppError& error);

}  // namespace quillo
