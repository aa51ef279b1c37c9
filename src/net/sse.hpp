#pragma once
// Server-sent events read as bytes: the body arrives in pieces that split anywhere (inside a
// line, inside "data:", inside a UTF-8 character); lines are cut on LF before any decoding, so
// a character split across pieces stays whole.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillo::net {

class SseLineSplitter {
public:
  using LineFn = std::function<void(std::string_view line)>;

  // Hands every complete line (without its LF and trailing CRs) to `on_line`.
  void feed(std::string_view bytes, const LineFn& on_line);
  // The end of the stream: a last line without LF is still a line.
  void finish(const LineFn& on_line);

private:
  std::string buffer_;
};

// The payload of a "data:" line ("data: x" or "data:x"), trimmed of white space at both ends;
// none for any other line (event names, ids, comments, blank lines).
std::optional<std::string> sse_data_payload(std::string_view line);

}  // namespace quillo::net
