/*
 * Checks how a page's background colour is parsed from text, stored in a folder and read back for
 * the next start. The parser runs over a table of accepted and refused texts, then writing and
 * reading are tried together on a temporary folder, where kFirstStartBackground is the answer if
 * the file is absent or unreadable.
 */
#include "app/page_background.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "test_support.hpp"

namespace quillo {
namespace {

using testing::TempDir;

TEST(PageBackground, ReadsThePageColourAsComputedOrWritten) {
  struct Case {
    const char* text;
    std::optional<PageBackground> colour;
  };
  // A refused text gives nullopt, not a clamped or partial colour: 256 is one above a channel's
  // top value, and #22222 is one digit short. An alpha of 1 passes, 0 and 0.5 do not.
  const Case cases[] = {
      {"rgb(34, 34, 43)", PageBackground{34, 34, 43}},
      {" rgb(255,255,255) ", PageBackground{255, 255, 255}},
      {"rgba(1, 2, 3, 1)", PageBackground{1, 2, 3}},
      {"#22222B", PageBackground{0x22, 0x22, 0x2b}},
      {"#f6faf7\n", PageBackground{0xf6, 0xfa, 0xf7}},
      {"rgba(0, 0, 0, 0)", std::nullopt},  // transparent
      {"rgba(0, 0, 0, 0.5)", std::nullopt},
      {"rgb(256, 0, 0)", std::nullopt},
      {"rgb(1, 2)", std::nullopt},
      {"rgb(1, 2, 3", std::nullopt},
      {"rgb(-1, 2, 3)", std::nullopt},
      {"#22222", std::nullopt},
      {"#zz2222", std::nullopt},
      {"white", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_page_background(c.text), c.colour) << c.text;
}

TEST(PageBackground, KeepsTheColourForTheNextStart) {
  TempDir dir;
  EXPECT_EQ(read_page_background(dir.path()), kFirstStartBackground);
  ASSERT_TRUE(write_page_background(dir.path(), {0xfb, 0xf7, 0xee}));
  EXPECT_EQ(read_page_background(dir.path()), (PageBackground{0xfb, 0xf7, 0xee}));
  ASSERT_TRUE(write_page_background(dir.path(), {1, 2, 3}));
  EXPECT_EQ(read_page_background(dir.path()), (PageBackground{1, 2, 3}));
}

TEST(PageBackground, AnUnreadableFileFallsBackToTheFirstStartColour) {
  TempDir dir;
  std::ofstream(dir.path() / kPageBackgroundFile) << "not a colour\n";
  EXPECT_EQ(read_page_background(dir.path()), kFirstStartBackground);
  // Writing does not create the folder, so a missing one makes it return false.
  EXPECT_FALSE(write_page_background(dir.path() / "missing-folder", {1, 2, 3}));
}

}  // namespace
}  // namespace quillo
