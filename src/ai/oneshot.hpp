#pragma once
// The one-shot AI requests of the page's buttons: their fixed system texts, the user texts built
// from their arguments, and the reading of the model's reply into what the page expects.
#include <string>
#include <string_view>
#include <vector>

#include "model/records.hpp"

namespace quillo::ai {

namespace prompts {
extern const char* const why_stuck;
extern const char* const whats_next;
extern const char* const weekly_digest;
extern const char* const extract_actions;
extern const char* const break_down;
extern const char* const format_note;
extern const char* const short_title;
extern const char* const summarize;
}  // namespace prompts

// Five lines: the task's title, estimate (0 when none), priority, creation text and notes.
std::string why_stuck_user_text(const Task& task);
std::string break_down_user_text(const std::string& title, const std::string* notes);

// The reply without a surrounding Markdown code fence (```lang ... ```), trimmed.
std::string strip_code_fence(std::string_view reply);
// Sub-task titles from a reply: one per line, trimmed, leading '-' and '*' removed, empty lines
// and lines of 200 bytes or more dropped, at most 8.
std::vector<std::string> break_down_titles(std::string_view reply);
// Trimmed of white space and of quotes wrapped around the whole title.
std::string clean_title(std::string_view reply);

}  // namespace quillo::ai
