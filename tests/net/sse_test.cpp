/*
 * Checks that a stream gives the same lines however it arrives in pieces, and that payloads are
 * taken from data lines alone. The helpers feed all pieces in order to one SseLineSplitter, which
 * keeps an unfinished line between calls, and then call finish to get a last line without a line
 * feed. Splitting and payload reading are tested apart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/sse.hpp"

namespace quillo::net {
namespace {

std::vector<std::string> split_lines(const std::vector<std::string>& pieces) {
  SseLineSplitter splitter;
  std::vector<std::string> lines;
  auto collect = [&](std::string_view line) { lines.emplace_back(line); };
  for (const auto& p : pieces) splitter.feed(p, collect);
  // Needed for an unended last line, which would otherwise stay in the splitter. After a closing
  // line feed it adds nothing: "data: a\n" gives one line, not two.
  splitter.finish(collect);
  return lines;
}

// Cuts `stream` at the given offsets.
std::vector<std::string> cut_at(const std::string& stream, std::vector<std::size_t> cuts) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (auto c : cuts) {
    // The cuts must ascend and lie within the stream: c - start is unsigned and would wrap for a
    // cut before the last one. Cuts 2 and 5 of 8 bytes give pieces of 2, 3 and 3.
    out.push_back(stream.substr(start, c - start));
    start = c;
  }
  out.push_back(stream.substr(start));
  return out;
}

TEST(SseLineSplitter, OneStreamGivesTheSameLinesHoweverItIsCut) {
  // "é" is two bytes and "€" three: both get split by some of the cuts below.
  const std::string stream = "event: x\r\ndata: {\"t\":\"caf\xC3\xA9\"}\r\n\r\ndata:{\"t\":\"\xE2\x82\xAC\"}\n: c\ndata: last";
  const std::vector<std::string> expected = {"event: x", "data: {\"t\":\"caf\xC3\xA9\"}", "", "data:{\"t\":\"\xE2\x82\xAC\"}",
                                             ": c", "data: last"};
  std::vector<std::vector<std::string>> splittings;
  splittings.push_back({stream});
  std::vector<std::string> bytes;
  for (char c : stream) bytes.emplace_back(1, c);
  splittings.push_back(bytes);
  // Finds the first match, so the needle with a blank after the colon picks the first data line
  // and the one without picks the second.
  auto at = [&](std::string_view needle, std::size_t offset) { return stream.find(needle) + offset; };
  splittings.push_back(cut_at(stream, {at("data: {", 2), at("data:{", 4)}));        // inside "data:"
  splittings.push_back(cut_at(stream, {at("\r\n", 1), at("\r\n\r\n", 3)}));           // between CR and LF
  splittings.push_back(cut_at(stream, {at("\xC3\xA9", 1), at("\xE2\x82\xAC", 2)}));  // inside a character
  for (const auto& pieces : splittings) EXPECT_EQ(split_lines(pieces), expected) << pieces.size() << " pieces";
}

TEST(SseLineSplitter, ALastLineWithoutLineFeedIsRead) {
  EXPECT_EQ(split_lines({"data: a\n", "data: b"}), (std::vector<std::string>{"data: a", "data: b"}));
  EXPECT_EQ(split_lines({"data: a\n"}), (std::vector<std::string>{"data: a"}));
  EXPECT_TRUE(split_lines({}).empty());
}

TEST(SseDataPayload, OnlyDataLinesTrimmed) {
  struct Case {
    const char* line;
    std::optional<std::string> payload;
  };
  // An empty data line gives an empty payload, which is not the same as nullopt for a line of
  // another kind. Blanks are trimmed around the payload, but one before "data:" disqualifies the
  // line.
  for (const auto& c : {Case{"data: {\"a\":1}", "{\"a\":1}"}, Case{"data:{\"a\":1}", "{\"a\":1}"},
                        Case{"data:   [DONE]  ", "[DONE]"}, Case{"data:", ""}, Case{"event: message", std::nullopt},
                        Case{": keep-alive", std::nullopt}, Case{"", std::nullopt}, Case{" data: x", std::nullopt},
                        Case{"id: 3", std::nullopt}}) {
    EXPECT_EQ(sse_data_payload(c.line), c.payload) << c.line;
  }
}

}  // namespace
}  // namespace quillo::net
