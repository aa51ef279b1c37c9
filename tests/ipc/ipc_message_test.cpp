/*
 * Checks how the text of an IPC message becomes a command name with JSON arguments, or is turned
 * away with a reason. Tests pass a text and the expected token to decode_ipc_message, then look at
 * the result: call is set on success, and refusal carries the reason otherwise. Binary data
 * travels beside the text as base64 runs, which the decoder puts into the arguments at the places
 * the message lists, where ArgsReader can read them as bytes. Refusal wording is compared as text,
 * so rewording one in the decoder means changing it here too.
 */
#include "ipc/ipc_message.hpp"
#include "model/base64.hpp"

#include <gtest/gtest.h>

#include "ipc/args_reader.hpp"

namespace quillo {
namespace {

// Several tests below spell this value out inside raw JSON literals, so changing it here alone
// would turn their expected results into token refusals.
constexpr const char* kMessageToken = "0123456789abcdef";

// The parts are pasted in without escaping, so cmd must need none and args_json must be complete
// JSON. A non-empty extra adds members after the token and has to bring its own leading comma.
std::string message(const std::string& cmd, const std::string& args_json, const std::string& extra = "") {
  return R"({"cmd":")" + cmd + R"(","args":)" + args_json + R"(,"token":")" + kMessageToken + "\"" + extra + "}";
}

// Gives bare arrays, so nested(3) is [[[]]]. Zero levels would give an empty string, which is not
// a JSON value.
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(IpcMessage, DecodesNameAndArguments) {
  auto d = decode_ipc_message(message("create_task", R"({"input":{"title":"x"}})"), kMessageToken);
  ASSERT_TRUE(d.call) << d.refusal;
  EXPECT_EQ(d.call->cmd, "create_task");
  EXPECT_EQ(d.call->args, Json::parse(R"({"input":{"title":"x"}})"));

  // A missing args and an explicit null both come out as an empty object, so a command without
  // arguments looks the same either way.
  for (const char* absent : {R"({"cmd":"x","token":"0123456789abcdef"})",
                             R"({"cmd":"x","args":null,"token":"0123456789abcdef"})"}) {
    auto a = decode_ipc_message(absent, kMessageToken);
    ASSERT_TRUE(a.call) << a.refusal;
    EXPECT_EQ(a.call->args, Json::object());
  }
}

// The array case has neither a token nor a command and gets the token refusal, so the token is
// checked first. Byte positions count from 1 and may point just past the end: the cut-off text is
// 11 bytes long and fails at byte 12, the empty one at byte 1.
TEST(IpcMessage, RefusesWhatIsNotAWellFormedCallFromOurScript) {
  struct Case {
    std::string text;
    std::string refusal;
  } cases[] = {
      {R"({"cmd":"x","args":{}})", "IPC call refused: not from the top frame"},
      {R"({"cmd":"x","args":{},"token":"0123456789abcdeF"})", "IPC call refused: not from the top frame"},
      {R"({"cmd":"x","args":{},"token":7})", "IPC call refused: not from the top frame"},
      {R"(["0123456789abcdef"])", "IPC call refused: not from the top frame"},
      {R"({"args":{},"token":"0123456789abcdef"})", "IPC call refused: no command name"},
      {R"({"cmd":5,"token":"0123456789abcdef"})", "IPC call refused: no command name"},
      {"", "IPC call refused: the message is not valid JSON (byte 1)"},
      {R"({"cmd":"x",)", "IPC call refused: the message is not valid JSON (byte 12)"},
      {"{\"cmd\":\"\xff\"}", "IPC call refused: the message is not valid JSON (byte 9)"},
  };
  for (const auto& c : cases) {
    auto d = decode_ipc_message(c.text, kMessageToken);
    EXPECT_FALSE(d.call) << c.text;
    EXPECT_EQ(d.refusal, c.refusal) << c.text;
  }
}

TEST(IpcMessage, NestingIsLimitedWithoutRecursion) {
  // The message's own object is the first level.
  auto at_limit = decode_ipc_message(message("x", "{\"a\":" + nested(kMaxIpcDepth - 2) + "}"), kMessageToken);
  // The message object, the args object and 254 arrays make exactly 256 levels. The next case adds
  // one array and is refused at 257.
  EXPECT_TRUE(at_limit.call) << at_limit.refusal;

  auto over = decode_ipc_message(message("x", "{\"a\":" + nested(kMaxIpcDepth - 1) + "}"), kMessageToken);
  EXPECT_FALSE(over.call);
  EXPECT_EQ(over.refusal, "IPC call refused: the message nests deeper than 256 levels");

  // Deep enough to overflow any recursive reader, and refused before the token is looked at.
  auto huge = decode_ipc_message(message("x", nested(100000)), "another token");
  EXPECT_EQ(huge.refusal, "IPC call refused: the message nests deeper than 256 levels");

  // Brackets inside strings are text.
  auto quoted = decode_ipc_message(message("x", "{\"s\":\"" + std::string(1000, '[') + "\\\"]\"}"), kMessageToken);
  // The escaped quote is followed by a closing bracket that still belongs to the string. A scan
  // that took that quote for the end of the string would count the bracket as structure.
  ASSERT_TRUE(quoted.call) << quoted.refusal;
  // 1000 opening brackets, one quote and one closing bracket; the backslash is gone after parsing.
  EXPECT_EQ(quoted.call->args["s"].get<std::string>().size(), 1002u);
}

TEST(IpcMessage, SizeIsCapped) {
  IpcLimits limits;
  limits.max_bytes = 100;
  // The wrapper counts towards the limit too: with 20 letters the whole message is 74 bytes, with
  // 100 it is 154.
  auto fits = decode_ipc_message(message("x", "{\"s\":\"" + std::string(20, 'a') + "\"}"), kMessageToken, limits);
  EXPECT_TRUE(fits.call) << fits.refusal;
  std::string big = message("x", "{\"s\":\"" + std::string(100, 'a') + "\"}");
  auto over = decode_ipc_message(big, kMessageToken, limits);
  EXPECT_FALSE(over.call);
  EXPECT_EQ(over.refusal, "IPC call refused: the message is " + std::to_string(big.size()) +
                              " bytes, more than the 100 allowed");
}

TEST(IpcMessage, LoneSurrogatesBecomeReplacementCharacters) {
  struct Case {
    std::string escaped;   // as JSON.stringify writes the string
    // The first value is written as two literals because b is a hex digit and would otherwise be
    // read as part of the \xBD escape.
    std::string expected;  // UTF-8
  } cases[] = {
      {R"(a\ud800b)", "a\xEF\xBF\xBD" "b"},
      {R"(\udc00)", "\xEF\xBF\xBD"},
      {R"(\uD83D)", "\xEF\xBF\xBD"},
      {R"(x\ud83d)", "x\xEF\xBF\xBD"},
      {R"(\ud83d\ud83d\ude00)", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},  // a lone high, then a pair
      {R"(\ude00\ud83d)", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},  // a pair stays what it is
      {R"(\\ud800)", "\\ud800"},                // an escaped backslash, then text
      {R"(\u00e9)", "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    // Each escaped text is used twice, as the value of v and as a member name, since both have to
    // be repaired.
    auto d = decode_ipc_message(message("x", "{\"v\":\"" + c.escaped + "\",\"" + c.escaped + "\":1}"), kMessageToken);
    ASSERT_TRUE(d.call) << c.escaped << ": " << d.refusal;
    EXPECT_EQ(d.call->args["v"], c.expected) << c.escaped;
    EXPECT_TRUE(d.call->args.contains(c.expected)) << c.escaped;  // in member names too
  }
}

TEST(IpcMessage, ByteRunsArriveAsBinaryThatReadsLikeANumberArray) {
  // Runs and places pair up by position, and each place is a JSON pointer to a null in args. AH//
  // decodes to 0, 127, 255 and goes to /data, while the empty run goes to the b inside the array.
  auto d = decode_ipc_message(message("upload", R"({"noteId":"n","data":null,"more":[{"b":null}]})",
                                      R"(,"bytes":["/data","/more/0/b"])"),
                              {"AH//", ""}, kMessageToken);
  ASSERT_TRUE(d.call) << d.refusal;
  ASSERT_TRUE(d.call->args["data"].is_binary());
  std::string name = "upload";
  ArgsReader reader(name, d.call->args);
  EXPECT_EQ(reader.required<std::vector<std::uint8_t>>("data"), (std::vector<std::uint8_t>{0, 127, 255}));
  // An empty run still replaces the null, with binary of length zero.
  EXPECT_TRUE(d.call->args["more"][0]["b"].get_binary().empty());

  // The plain form reads the same.
  Json plain = Json::parse(R"({"data":[0,127,255]})");
  EXPECT_EQ(ArgsReader(name, plain).required<std::vector<std::uint8_t>>("data"),
            (std::vector<std::uint8_t>{0, 127, 255}));

  // The bytes count towards the size.
  IpcLimits limits;
  // The text alone is 82 bytes and would fit, so only the 200 characters of the run can push it
  // over.
  limits.max_bytes = 200;
  auto big = decode_ipc_message(message("upload", R"({"data":null})", R"(,"bytes":["/data"])"),
                                {std::string(200, 'A')}, kMessageToken, limits);
  EXPECT_FALSE(big.call);
  EXPECT_TRUE(big.refusal.starts_with("IPC call refused: the message is 2")) << big.refusal;

  struct Case {
    std::string args, places;
    // How many copies of the run are sent, whatever number of places the message lists.
    std::size_t runs;
    std::string refusal;
  } bad[] = {
      {R"({"data":null})", R"(["/data"])", 1, R"(IPC call refused: the bytes at "/data" are not base64)"},
      {R"({"data":null})", R"(["/other"])", 1, R"(IPC call refused: no place for the bytes at "/other")"},
      {R"({"data":[1]})", R"(["/data"])", 1, R"(IPC call refused: no place for the bytes at "/data")"},
      {R"({"data":null})", R"(["data"])", 1, R"(IPC call refused: no place for the bytes at "data")"},
      {R"({"data":null})", R"([""])", 1, "IPC call refused: the byte runs do not match the message"},
      {R"({"data":null})", R"([5])", 1, "IPC call refused: the byte runs do not match the message"},
      {R"({"data":null})", R"(["/data"])", 2, "IPC call refused: the byte runs do not match the message"},
      {R"({"data":null})", R"(["/data"])", 0, "IPC call refused: the byte runs do not match the message"},
      {R"({"data":null})", R"({"/data":0})", 1, "IPC call refused: the byte runs do not match the message"},
      {R"({"data":null})", "", 1, "IPC call refused: the byte runs do not match the message"},
  };
  for (const auto& c : bad) {
    // Empty places leaves the bytes member out altogether, which must not pass while a run is
    // waiting.
    std::string extra = c.places.empty() ? "" : ",\"bytes\":" + c.places;
    // AA= is one character short of valid base64. Only the first case reports that; the others are
    // refused for their count or place, so those checks come before decoding.
    auto r = decode_ipc_message(message("upload", c.args, extra), IpcByteRuns(c.runs, "AA="), kMessageToken);
    EXPECT_FALSE(r.call) << c.places;
    EXPECT_EQ(r.refusal, c.refusal) << c.places;
  }
}

TEST(IpcMessage, Base64) {
  struct Case {
    std::string text;
    // nullopt means the text must be refused, which is different from the empty string that empty
    // input decodes to.
    std::optional<std::string> bytes;
  } cases[] = {
      {"", std::string()},
      {"Zg==", std::string("f")},
      {"Zm8=", std::string("fo")},
      {"Zm9v", std::string("foo")},
      {"Zm9vYmFy", std::string("foobar")},
      {"Zm9vYmE=", std::string("fooba")},
      {"AP8A+/+/", std::string("\0\xff\0\xfb\xff\xbf", 6)},
      {"Zg=", std::nullopt},
      {"Zg", std::nullopt},
      {"Z===", std::nullopt},
      {"====", std::nullopt},
      {"Zg==Zg==", std::nullopt},
      {"Zm9v\n", std::nullopt},
      {"Zm-v", std::nullopt},
      {"Zm9v Zm9v", std::nullopt},
      {std::string("Zm\0v", 4), std::nullopt},
  };
  // Padding is required and may stand only at the end, and line breaks, spaces, zero bytes and the
  // URL-style minus sign are refused rather than skipped. Cases holding zero bytes give their
  // length, as the literal would otherwise stop at the first one.
  for (const auto& c : cases) {
    auto r = base64_decode_bytes(c.text);
    if (!c.bytes) {
      EXPECT_FALSE(r) << c.text;
      continue;
    }
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(std::string(r->begin(), r->end()), *c.bytes) << c.text;
  }
}

}  // namespace
}  // namespace quillo
