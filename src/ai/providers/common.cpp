#include "ai/providers/common.hpp"

#include <fmt/format.h>

namespace quillo::ai::providers {

std::string chat_role(const SortedJson& turn) {
  auto it = turn.is_object() ? turn.find("role") : turn.end();
  if (it == turn.end() || !it->is_string()) return "user";
  const auto& role = it->get_ref<const std::string&>();
  return role == "model" ? "assistant" : role;
}

std::string text_at(const SortedJson& value, const char* pointer) {
  SortedJson::json_pointer p(pointer);
  if (!value.contains(p)) return {};
  const auto& v = value.at(p);
  return v.is_string() ? v.get<std::string>() : std::string();
}

std::string first_part_text(const SortedJson& turn) {
  if (!turn.is_object()) return {};
  return text_at(turn, "/parts/0/text");
}

SortedJson message(std::string role, std::string content) {
  return SortedJson{{"role", std::move(role)}, {"content", std::move(content)}};
}

SortedJson plain_messages(const SortedJson& contents) {
  SortedJson out = SortedJson::array();
  if (!contents.is_array()) return out;
  for (const auto& turn : contents) out.push_back(message(chat_role(turn), first_part_text(turn)));
  return out;
}

std::string join_url(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::string out(base);
  out += '/';
  out += path;
  return out;
}

std::string service_error_text(const SortedJson& error) {
  if (error.is_object()) {
    auto it = error.find("message");
    if (it != error.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) return it->get<std::string>();
  }
  if (error.is_string() && !error.get_ref<const std::string&>().empty()) return error.get<std::string>();
  return error.dump(-1, ' ', false, SortedJson::error_handler_t::replace);
}

void parse_call_arguments(const std::string& text, FunctionCall& call) {
  call.args = nullptr;
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return;
  try {
    call.args = SortedJson::parse(text);
  } catch (const SortedJson::exception& e) {
    call.args_error = e.what();
  }
}

AppError http_status_error(std::string_view service, const net::Response& response) {
  return AppError::ai(fmt::format("{} HTTP {}: {}", service, net::status_text(response.status), response.body));
}

Result<SortedJson> parse_json_body(const net::Response& response) {
  try {
    return SortedJson::parse(response.body);
  } catch (const SortedJson::exception& e) {
    return AppError::net(fmt::format("error decoding response body: {}", e.what()));
  }
}

Result<net::Response> post_json(const net::Client& http, const std::string& url, const SortedJson& body,
                                std::vector<net::Header> headers) {
  net::Request request;
  request.method = "POST";
  request.url = url;
  request.headers.push_back({"Content-Type", "application/json"});
  for (auto& h : headers) request.headers.push_back(std::move(h));
  request.body = body.dump(-1, ' ', false, SortedJson::error_handler_t::replace);
  return http.send(request);
}

}  // namespace quillo::ai::providers

namespace quillo::ai::providers {

Status deliver_whole_answer(Result<std::string> answer, const char* no_content, const EventFn& on_event) {
  if (!answer) return std::move(answer).error();
  if (answer->empty()) on_event(ErrorEvent{no_content});
  else on_event(TextDelta{std::move(answer).value()});
  on_event(Done{});
  return {};
}

}  // namespace quillo::ai::providers
