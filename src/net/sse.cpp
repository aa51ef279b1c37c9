/*
 * Cuts a byte stream into lines and takes the payload out of "data:" lines. feed keeps an
 * unfinished tail in buffer_ for the next piece, and finish hands over what is left.
 */
#include "net/sse.hpp"

namespace quillo::net {

namespace {

std::string_view strip_cr(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

void SseLineSplitter::feed(std::string_view bytes, const LineFn& on_line) {
  buffer_.append(bytes);
  std::size_t start = 0;
  for (std::size_t lf; (lf = buffer_.find('\n', start)) != std::string::npos; start = lf + 1) {
    // The view points into buffer_, so on_line must copy what it keeps and must not feed this
    // splitter.
    on_line(strip_cr(std::string_view(buffer_).substr(start, lf - start)));
  }
  buffer_.erase(0, start);
}

void SseLineSplitter::finish(const LineFn& on_line) {
  if (!buffer_.empty()) {
    std::string last = std::move(buffer_);
    buffer_.clear();
    on_line(strip_cr(last));
  }
}

// A bare "data:" gives an empty string, not nullopt.
std::optional<std::string> sse_data_payload(std::string_view line) {
  std::string_view rest;
  if (line.starts_with("data: ")) rest = line.substr(6);
  else if (line.starts_with("data:")) rest = line.substr(5);
  else return std::nullopt;
  while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && is_space(rest.back())) rest.remove_suffix(1);
  return std::string(rest);
}

}  // namespace quillo::net
