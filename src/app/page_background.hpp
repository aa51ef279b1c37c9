#pragma once
// The colour the page's windows show before their page has drawn: the page's own background as
// it was at the last start, kept in a small file beside the database. Without it the window is
// drawn in the toolkit's grey, then WebKit's white, then the page's background, before any content.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillo {

struct PageBackground {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const PageBackground&) const = default;
};

// The default theme's dark page, for the first start.
inline constexpr PageBackground kFirstStartBackground{0x22, 0x22, 0x2b};
inline constexpr std::string_view kPageBackgroundFile = "page-background";

// "#rrggbb" or a computed style's "rgb(r, g, b)" / "rgba(r, g, b, 1)"; nothing for anything else,
// a colour that is not opaque included.
std::optional<PageBackground> parse_page_background(std::string_view text);
// "#rrggbb".
std::string page_background_text(PageBackground colour);

// The kept colour in `data_dir`, or the first start's when none (or an unreadable one) is kept.
PageBackground read_page_background(const std::filesystem::path& data_dir);
// Keeps `colour` for the next start; false when it could not be written.
bool write_page_background(const std::filesystem::path& data_dir, PageBackground colour);

}  // namespace quillo
