/*
 * Holds the system texts of the one-shot requests and the string helpers around them: two build a
 * user text, three cut a model's reply down to its useful part. Prompts and readers go together:
 * break_down asks for one title per line and break_down_titles splits on newlines, while
 * short_title forbids quotes and clean_title removes them if they come anyway. The helpers keep no
 * state and report no errors; an unusable reply gives an empty or shorter result.
 */
#include "ai/oneshot.hpp"
#include "model/text.hpp"

#include <fmt/format.h>

namespace quillo::ai {

namespace prompts {

const char* const why_stuck =
    "You're a thoughtful productivity coach. The user has a task stuck on their list for several days. Suggest 2-3 "
    "concrete options to unblock it: break into smaller steps, snooze, delegate, drop, or reframe. Be terse - 4-6 "
    "bullet lines total.";

// The wording fixes the layout of the user message (bracketed id first, current time last), so the
// code that builds those lines has to change together with it.
const char* const whats_next =
    "You help the user decide what to work on right now. Each line of the user's message is one open task: its id in "
    "square brackets, its priority (P1 is the most urgent, P4 the least), its estimate in minutes, its project and "
    "its title; the current time follows. Pick the single task that is best to start now, weighing priority, "
    "deadlines, size and the time of day. Answer with exactly one line of the form TASK_ID|Reason in one sentence - "
    "the id as given, without brackets - and nothing else.";

const char* const weekly_digest =
    "You write the user's weekly review from the facts they give you. In short Markdown: what got done, where the "
    "time went, what slipped, and two or three concrete suggestions for next week. Be specific, warm and brief - "
    "under 200 words. Invent nothing that the facts do not say.";

const char* const extract_actions =
    "Find the action items in the user's text. Answer with a JSON array only - no prose, no code fence. Each element "
    "is an object {\"title\": a short imperative task title, \"priority\": 1 (urgent) to 4 (low), "
    "\"estimated_minutes\": a whole number or null, \"deadline\": an ISO 8601 date-time or null}. Answer [] when the "
    "text asks nothing of the user.";

const char* const break_down =
    "Break the user's task into 3 to 8 concrete sub-tasks, each small enough to finish in one sitting, in the order "
    "they should be done. Answer with one sub-task title per line - short and imperative, no numbering, no bullets, "
    "no other text.";

const char* const format_note =
    "Reformat the user's text as clean Markdown: headings, lists, emphasis and code blocks where they help. Keep every "
    "fact, the wording and the language; add and drop nothing. Answer with the Markdown only, without a surrounding "
    "code fence.";

const char* const short_title =
    "Write one task title of four to ten words that captures what the user's text asks for. Answer with the title "
    "only - no quotes, no trailing period.";

const char* const summarize =
    "Summarise the user's text as three to six short Markdown bullet points (\"- \"), keeping names, numbers and "
    "dates. Answer with the bullets only.";

}  // namespace prompts

std::string why_stuck_user_text(const Task& task) {
  return fmt::format("Task: {}\nEstimate: {} min\nPriority: P{}\nCreated: {}\nNotes: {}", task.title,
                     task.estimated_minutes.value_or(0), task.priority, task.created_at, task.notes.value_or(""));
}

std::string break_down_user_text(const std::string& title, const std::string* notes) {
  // A null pointer and blank notes count alike, so the model sees no empty "Notes:" label; other
  // notes go in untrimmed.
  if (!notes || trim_space(*notes).empty()) return "Task: " + title;
  return fmt::format("Task: {}\nNotes: {}", title, *notes);
}

std::string strip_code_fence(std::string_view reply) {
  std::string_view t = trim_space(reply);
  if (!t.starts_with("```")) return std::string(t);
  auto first_nl = t.find('\n');
  // The rest of the opening line is dropped as the language tag, so a fence without a newline has
  // no body to take out and comes back as it is.
  if (first_nl == std::string_view::npos) return std::string(t);
  std::string_view inner = t.substr(first_nl + 1);
  inner = trim_space(inner);
  // The closing fence is optional. "```json\n[1]\n```" becomes "[1]\n```" after the first line
  // goes, then "[1]" after the suffix and the last trim.
  if (inner.ends_with("```")) inner.remove_suffix(3);
  return std::string(trim_space(inner));
}

std::vector<std::string> break_down_titles(std::string_view reply) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // `start` may equal the size after a final newline: substr then gives an empty line, which is
  // dropped, and the loop ends. Dropped lines do not count towards the eight.
  while (start <= reply.size() && out.size() < 8) {
    auto nl = reply.find('\n', start);
    std::string_view line = reply.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    line = trim_space(line);
    while (!line.empty() && (line.front() == '-' || line.front() == '*')) line.remove_prefix(1);
    // Trimmed again because removing the marker leaves its space: "- Draft" is " Draft" at this
    // point.
    line = trim_space(line);
    if (!line.empty() && line.size() < 200) out.emplace_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

std::string clean_title(std::string_view reply) {
  std::string_view t = trim_space(reply);
  // The size check keeps a lone quote from matching itself at both ends, where size() - 2 would
  // wrap round. One pair is removed, so a title in double and then single quotes keeps the single
  // ones.
  if (t.size() >= 2 && ((t.front() == '"' && t.back() == '"') || (t.front() == '\'' && t.back() == '\'')))
    t = trim_space(t.substr(1, t.size() - 2));
  return std::string(t);
}

}  // namespace quillo::ai
