#include "ipc/ipc_message.hpp"

#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "model/base64.hpp"

namespace quillo {

namespace {

IpcDecoded refuse(std::string text) { return IpcDecoded{std::nullopt, std::move(text)}; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape starting at `at`, or -1.
long escaped_unit(const std::string& text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  long v = 0;
  for (std::size_t k = at + 2; k < at + 6; ++k) {
    int h = hex_value(text[k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

bool is_high(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// One pass over JSON text, without recursion: answers the deepest nesting of arrays and objects
// (stopping once past `limit`), and rewrites each escaped surrogate that lacks its partner as
// \uFFFD, in place (the same six bytes). Malformed text is left for the parser to refuse.
int scan(std::string& text, int limit) {
  int depth = 0, deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '"') {
        in_string = false;
      } else if (c == '\\' && i + 1 < text.size()) {
        if (text[i + 1] != 'u') {
          ++i;  // a one-letter escape, \" and \\ included
          continue;
        }
        long unit = escaped_unit(text, i);
        if (unit < 0) continue;  // the parser says what is wrong with it
        if (is_high(unit) && is_low(escaped_unit(text, i + 6))) {
          i += 11;  // a whole pair
          continue;
        }
        if (is_high(unit) || is_low(unit)) text.replace(i, 6, "\\ufffd");
        i += 5;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// Compares without stopping at the first difference, so the time says nothing about the token.
bool same_token(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Moves each byte run into the place its pointer names in `args`. Empty text on success.
std::string place_bytes(Json& args, const Json& places, IpcByteRuns& bytes) {
  if (!places.is_array() || places.size() != bytes.size())
    return "IPC call refused: the byte runs do not match the message";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const Json& place = places[i];
    if (!place.is_string() || place.get_ref<const std::string&>().empty())
      return "IPC call refused: the byte runs do not match the message";
    const std::string& pointer = place.get_ref<const std::string&>();
    Json* target = nullptr;
    try {
      Json::json_pointer at(pointer);
      if (args.contains(at)) target = &args.at(at);
    } catch (const Json::exception&) {
    }
    if (!target || !target->is_null())
      return fmt::format("IPC call refused: no place for the bytes at \"{}\"", pointer);
    auto decoded = base64_decode_bytes(bytes[i]);
    if (!decoded) return fmt::format("IPC call refused: the bytes at \"{}\" are not base64", pointer);
    std::string().swap(bytes[i]);
    *target = Json::binary(std::move(*decoded));
  }
  return {};
}

}  // namespace

IpcDecoded decode_ipc_message(std::string text, std::string_view token, const IpcLimits& limits) {
  return decode_ipc_message(std::move(text), {}, token, limits);
}

std::optional<std::string> ipc_size_refusal(std::size_t size, const IpcLimits& limits) {
  if (size <= limits.max_bytes) return std::nullopt;
  return fmt::format("IPC call refused: the message is {} bytes, more than the {} allowed", size, limits.max_bytes);
}

IpcDecoded decode_ipc_message(std::string text, IpcByteRuns bytes, std::string_view token, const IpcLimits& limits) {
  std::size_t size = text.size();
  for (const auto& run : bytes) size += run.size();
  if (auto too_big = ipc_size_refusal(size, limits)) return refuse(std::move(*too_big));
  if (scan(text, limits.max_depth) > limits.max_depth)
    return refuse(fmt::format("IPC call refused: the message nests deeper than {} levels", limits.max_depth));

  Json msg;
  try {
    msg = Json::parse(text);
  } catch (const Json::parse_error& e) {
    return refuse(fmt::format("IPC call refused: the message is not valid JSON (byte {})", e.byte));
  }
  std::string().swap(text);

  // Only the script injected into our top frames knows the token.
  if (!msg.is_object()) return refuse(kIpcNotFromTopFrame);
  auto token_it = msg.find("token");
  if (token_it == msg.end() || !token_it->is_string() ||
      !same_token(token_it->get_ref<const std::string&>(), token))
    return refuse(kIpcNotFromTopFrame);

  auto cmd_it = msg.find("cmd");
  if (cmd_it == msg.end() || !cmd_it->is_string()) return refuse("IPC call refused: no command name");

  IpcCall call;
  call.cmd = std::move(cmd_it->get_ref<std::string&>());
  if (auto args_it = msg.find("args"); args_it != msg.end() && !args_it->is_null())
    call.args = std::move(*args_it);
  else
    call.args = Json::object();
  if (auto places = msg.find("bytes"); places != msg.end() || !bytes.empty()) {
    if (auto bad = place_bytes(call.args, places != msg.end() ? *places : Json(), bytes); !bad.empty())
      return refuse(std::move(bad));
  }
  return IpcDecoded{std::move(call), {}};
}

}  // namespace quillo
