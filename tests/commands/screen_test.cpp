/*
 * Checks screen capture from two sides: the PNG encoder is called directly and its output decoded
 * with libpng, and the display and message commands run through a harness with a fake capture
 * shell. No real display is needed, since the displays are whatever the fake is told to report.
 */
#include <gtest/gtest.h>
#include <png.h>

#include "command_harness.hpp"
#include "fakes/capture_fakes.hpp"
#include "model/base64.hpp"
#include "platform/screen_grab.hpp"

namespace quillo {
namespace {

using testing::CommandHarness;
using testing::FakeCaptureShell;

TEST(ScreenGrab, EncodesRgbAsAPngThatDecodesToTheSamePixels) {
  std::string rgb;
  // Each channel follows its own formula, so pixel 1 is 10, 21, 199, and swapped channels or rows
  // would not compare equal.
  for (int i = 0; i < 3 * 2; ++i) rgb += {char(10 * i), char(20 + i), char(200 - i)};
  auto png = platform::encode_png_rgb(rgb, 3, 2);
  ASSERT_TRUE(png.ok()) << png.error().to_string();
  png_image image{};
  // libpng refuses to read into an image whose version field is not set first.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.value().data(), png.value().size()));
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
  // The format must be chosen between the two read calls, because PNG_IMAGE_SIZE depends on it: 3
  // by 2 pixels of 3 bytes give 18.
  image.format = PNG_FORMAT_RGB;
  std::string back(PNG_IMAGE_SIZE(image), '\0');
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
  EXPECT_EQ(back, rgb);

  EXPECT_FALSE(platform::encode_png_rgb("", 0, 0).ok());
  // A 2 by 2 image needs 12 bytes and gets 3, so a buffer that does not match its size is an
  // error.
  EXPECT_FALSE(platform::encode_png_rgb("abc", 2, 2).ok());
}

TEST(ScreenCommands, WithoutDisplaysCaptureFailsAndTheListIsEmpty) {
  CommandHarness h;
  auto shell = std::make_shared<FakeCaptureShell>();
  h.app().manage<CaptureShell>(shell);
  EXPECT_TRUE(h.ok("list_displays").empty());
  EXPECT_EQ(h.err("capture_screen"), (Json{{"kind", "unsupported"}, {"message", "unsupported: no displays detected"}}));

  // The test keeps its own pointer to the managed shell, so this change is seen by the commands
  // that follow.
  shell->set_displays({{"A", 0, 0, 800, 600, 1.0, false}, {"B", 800, 0, 640, 480, 1.0, true}});
  Json list = h.ok("list_displays");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(dump_json(list[1]),
            R"({"index":1,"name":"B","x":800,"y":0,"width":640,"height":480,"scale_factor":1.0,"is_primary":true})");
  // Indexes count from 0, so with two displays 2 is the first one past the end.
  EXPECT_EQ(h.err("capture_screen", {{"displayIndex", 2}})["kind"], "bad_input");
}

TEST(ScreenCommands, MessagesAreUnsupportedHere) {
  CommandHarness h;
  Json e = h.err("list_recent_imessages", {{"limit", 5}});
  EXPECT_EQ(e["kind"], "unsupported");
  EXPECT_EQ(e["message"], "unsupported: reading Messages is unsupported on this system");
}

}  // namespace
}  // namespace quillo
