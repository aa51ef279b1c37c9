#include "ipc/text_limits.hpp"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "model/utf8.hpp"

namespace quillo {

namespace {

// Members whose text is prose or a document: what a person writes at length, or pastes.
constexpr std::array<std::string_view, 14> kLongTextKeys = {
    "notes", "content", "description", "keywords", "system_prompt", "body",    "message",
    "userMessage", "text", "result", "summaryInput", "context", "inputs", "filterJson"};

// Members that carry bytes as base64 text (chat images, recorded audio) or a log's data.
constexpr std::array<std::string_view, 2> kByteTextKeys = {"data", "audioBase64"};

template <class J>
std::optional<AppError> check_lengths(const J& args, std::size_t* payload) {
  std::size_t seen = 0;
  if (!payload) payload = &seen;
  // Without recursion: the arguments may nest as deep as the message cap lets them.
  std::vector<std::pair<const J*, std::string_view>> todo{{&args, std::string_view()}};
  while (!todo.empty()) {
    auto [value, key] = todo.back();
    todo.pop_back();
    if (value->is_object()) {
      for (auto it = value->begin(); it != value->end(); ++it) todo.emplace_back(&it.value(), it.key());
    } else if (value->is_array()) {
      *payload += value->size() * sizeof(J);  // a long array of numbers is large too
      for (const auto& item : *value)
        if (!item.is_primitive() || item.is_string() || item.is_binary()) todo.emplace_back(&item, key);
    } else if (value->is_binary()) {
      *payload += value->get_binary().size();
    } else if (value->is_string()) {
      const auto& text = value->template get_ref<const std::string&>();
      *payload += text.size();
      if (text.size() <= kMaxLineChars) continue;  // within every limit, whatever the key
      auto limit = text_limit_for_key(key);
      if (!limit || text.size() <= *limit || utf8::char_count(text) <= *limit) continue;
      std::string shown = key.empty() ? std::string("a text") : "`" + utf8::echo(key) + "`";
      return AppError::bad_input(fmt::format("{} is longer than {} characters", shown, *limit));
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> text_limit_for_key(std::string_view key) {
  for (auto k : kByteTextKeys)
    if (key == k) return std::nullopt;
  for (auto k : kLongTextKeys)
    if (key == k) return kMaxLongTextChars;
  if (key == "url") return kMaxUrlChars;
  return kMaxLineChars;
}

std::optional<AppError> check_text_lengths(const Json& args, std::size_t* payload) { return check_lengths(args, payload); }

std::optional<AppError> check_text_lengths(const nlohmann::json& args) { return check_lengths(args, nullptr); }

std::string name_of_copy(std::string_view name) {
  constexpr std::string_view kSuffix = " (copy)";
  const std::size_t keep = kMaxLineChars - kSuffix.size();
  std::size_t chars = 0, end = 0;
  for (; end < name.size(); ++end)
    if ((static_cast<unsigned char>(name[end]) & 0xC0) != 0x80 && chars++ == keep) break;
  std::string out(name.substr(0, end));
  out += kSuffix;
  return out;
}

}  // namespace quillo
