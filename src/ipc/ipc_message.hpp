#pragma once
// One IPC message as the page's bridge script posts it: the text
//   {"cmd": name, "args": {...}, "token": t, "bytes": ["/data", ...]}
// and, beside it, one run of bytes as base64 text for each JSON pointer in "bytes" (a Uint8Array in
// the page, where the arguments hold a null in its place). Bytes so travel compactly, not as a
// JSON array of numbers, and never pass through the JSON parser; they arrive in "args" as binary
// values, which the byte-array readers take like an array of numbers: a command's arguments keep
// their shape.
//
// Decoding is display-free and runs on any thread: the shell decodes off the main thread. A
// message is refused with a text the page gets as it stands ("IPC call refused: ...").
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.hpp"

namespace quillo {

// The largest file one upload takes.
inline constexpr std::size_t kMaxAttachmentBytes = std::size_t(25) << 20;
// The largest message a page needs is one such upload, its bytes as base64 beside the text; the
// second MiB is room for the rest of it. Texts stay far below (see ipc/text_limits.hpp).
inline constexpr std::size_t kMaxIpcMessageBytes = (kMaxAttachmentBytes + 2) / 3 * 4 + (std::size_t(1) << 20);
// Levels of arrays and objects, the message's own object included.
inline constexpr int kMaxIpcDepth = 256;

// The refusal of a message without the token of our top-frame script.
inline constexpr const char* kIpcNotFromTopFrame = "IPC call refused: not from the top frame";

struct IpcLimits {
  std::size_t max_bytes = kMaxIpcMessageBytes;
  int max_depth = kMaxIpcDepth;
};

struct IpcCall {
  std::string cmd;
  Json args;  // an object unless the page sent something else; absent and null give {}
};

struct IpcDecoded {
  std::optional<IpcCall> call;
  std::string refusal;  // set when there is no call
};

// Base64 text, one run per place named in "bytes".
using IpcByteRuns = std::vector<std::string>;

// Checks the size (text and bytes together), the nesting depth and the token, then parses and
// puts each byte run, decoded, in its place. A lone UTF-16 surrogate (which the page's JSON text
// carries as a \uD800-style escape) becomes U+FFFD. Taken by value: the text is rewritten in
// place, and each run is freed once decoded.
IpcDecoded decode_ipc_message(std::string text, IpcByteRuns bytes, std::string_view token,
                              const IpcLimits& limits = {});
// The refusal of a message of `size` bytes (text and bytes), if it is too big.
std::optional<std::string> ipc_size_refusal(std::size_t size, const IpcLimits& limits = {});

// A message without bytes beside it.
IpcDecoded decode_ipc_message(std::string text, std::string_view token, const IpcLimits& limits = {});

}  // namespace quillo
