/*
 * Checks how files built into the program are looked up by key, decompressed from Brotli and
 * served, against a small table defined here. Serving tries the requested path first, then other
 * keys, and falls back to the page at "/index.html" when nothing closer exists. The byte arrays
 * feed the table, and the tests only read both, so they can run in any order. The last two tests
 * cover the preload links and the query that tells the main window's requests from the others.
 */
#include "config/assets.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillo {
namespace {

// Brotli streams (22-bit window) made with the brotli tool.
const std::uint8_t kPage[] = {27,  35,  0,   248, 141, 148, 170, 219, 163, 126, 137, 74,  171, 147, 108,
                              60,  111, 89,  8,   47,  194, 228, 3,   24,  168, 112, 57,  30,  7};
const std::string kPageText = "<!doctype html><title>Quillo</title>";
const std::uint8_t kScript[] = {11,  9,   128, 101, 120, 112, 111, 114, 116, 32,  99,  111,
                                110, 115, 116, 32,  120, 32,  61,  32,  49,  59,  3};
const std::uint8_t kIcon[] = {27,  40,  0,   248, 69,  79,  150, 250, 215, 249, 168, 104, 213, 186, 205,
                              97,  3,   78,  132, 146, 192, 226, 81,  238, 24,  116, 233, 38,  38,  95,
                              247, 123, 238, 105, 116, 142, 36,  83,  10,  5,   73,  71,  248, 0};
const std::uint8_t kHelp[] = {139, 7, 128, 60, 112, 62, 104, 101, 108, 112, 32, 112, 97, 103, 101, 60, 47, 112, 62, 3};
// An entry that is listed but cannot be decoded, so the tests can tell a damaged body from an
// absent key and see both end as a miss.
const std::uint8_t kGarbage[] = {1, 2, 3, 4, 5};

// "/assets/start-data-Ab.js", "/assets/radix-Cd.js", a blank line, "/assets/bad name.js",
// "/elsewhere/x.js", "/assets/x.css" and "/assets/ok_1-Z.js", a line each.
const std::uint8_t kPreloads[] = {27,  113, 0,   8,   196, 242, 214, 165, 254, 127, 19,  162, 41,  77,  177, 135,
                                  128, 96,  115, 194, 187, 141, 129, 203, 113, 191, 67,  232, 180, 102, 208, 44,
                                  90,  63,  240, 132, 37,  33,  194, 226, 195, 23,  140, 156, 159, 160, 33,  241,
                                  72,  106, 186, 25,  48,  140, 103, 99,  185, 228, 209, 44,  54,  61,  132, 196,
                                  193, 130, 235, 38,  125, 174, 157, 182, 221, 83,  163, 20,  6};

// The last number in a row is the length after decompression, such as 19 for "export const x =
// 1;". The first row calls kPageText.size() while the program starts, so kPageText must stay
// defined above this table: objects in one source file are initialised in the order they are
// written.
const EmbeddedAsset kTable[] = {
    {"/index.html", "text/html", kPage, sizeof kPage, kPageText.size()},
    {"/assets/index-Ab12Cd34.js", "text/javascript", kScript, sizeof kScript, 19},
    {"/favicon.svg", "image/svg+xml", kIcon, sizeof kIcon, 41},
    {"/help.html", "text/html", kHelp, sizeof kHelp, 16},
    {"/broken.js", "text/javascript", kGarbage, sizeof kGarbage, 10},
};

std::string text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

TEST(Assets, DecompressesAnEntry) {
  auto body = get_embedded_asset(kTable, "/assets/index-Ab12Cd34.js");
  ASSERT_TRUE(body);
  EXPECT_EQ(text(*body), "export const x = 1;");
  EXPECT_FALSE(get_embedded_asset(kTable, "/nope.js"));
  EXPECT_FALSE(get_embedded_asset(kTable, "/broken.js"));  // does not decompress
}

// Escapes are decoded before the key is compared: "%41%2f%42" gives "A/B", so an encoded slash
// becomes a real one. "%zz" is not hexadecimal and stays as written, while the lone byte 0xFF is
// not valid UTF-8 and turns into the replacement character, EF BF BD.
TEST(Assets, NormalisesRequestPaths) {
  struct Case {
    const char* in;
    const char* key;
  } cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/x.js/", "/assets/x.js"},
      {"assets/x.js", "/assets/x.js"},
      {"/assets\\x.js", "/assets/x.js"},
      {"//assets///x.js", "/assets/x.js"},
      {"/a%20b.txt", "/a b.txt"},
      {"/%41%2f%42", "/A/B"},
      {"/bad%zz", "/bad%zz"},
      {"/%ff", "/\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_asset_path(c.in), c.key) << c.in;
}

TEST(Assets, ServesWithFallbacks) {
  struct Case {
    const char* path;
    const char* key;
    const char* type;
  } cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/assets/index-Ab12Cd34.js", "/assets/index-Ab12Cd34.js", "text/javascript"},
      {"/favicon.svg", "/favicon.svg", "image/svg+xml"},
      {"/help", "/help.html", "text/html"},            // path + ".html"
      {"/some/route", "/index.html", "text/html"},     // names no file: the page
      {"/broken.js", "/index.html", "text/html"},      // does not decompress: counts as missing
      {"/assets/missing.js", "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    auto served = serve_asset(kTable, c.path);
    // Stops the test at the first path without an answer, since the lines below dereference it.
    ASSERT_TRUE(served) << c.path;
    EXPECT_EQ(served->key, c.key) << c.path;
    EXPECT_EQ(served->content_type, c.type) << c.path;
  }
  EXPECT_EQ(text(serve_asset(kTable, "/")->body), kPageText);
}

// The flag in each logged pair marks an error. Fallbacks that still reach the page log three lines
// for "/x"; with no page to end on there is a fourth, and that last one is the error.
TEST(Assets, LogsFallbacksAndTheFinalMiss) {
  std::vector<std::pair<bool, std::string>> lines;
  auto log = [&](bool err, const std::string& m) { lines.emplace_back(err, m); };

  ASSERT_TRUE(serve_asset(kTable, "/index.html", log));
  EXPECT_TRUE(lines.empty());  // found directly, no fallback

  ASSERT_TRUE(serve_asset(kTable, "/x", log));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_FALSE(lines[0].first);
  EXPECT_NE(lines[0].second.find("/x"), std::string::npos);

  // The callback appends to the same vector, so without this the count below would include the
  // three earlier lines.
  lines.clear();
  // Holds only the script, so even the final fallback to "/index.html" finds nothing.
  const EmbeddedAsset no_page[] = {kTable[1]};
  EXPECT_FALSE(serve_asset(no_page, "/x", log));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines.back().first);
}

TEST(Assets, ContentTypesByExtension) {
  EXPECT_EQ(mime_for_path("/index.html"), "text/html");
  EXPECT_EQ(mime_for_path("/assets/index-1.js"), "text/javascript");
  EXPECT_EQ(mime_for_path("/assets/index-1.CSS"), "text/css");
  EXPECT_EQ(mime_for_path("/favicon.svg"), "image/svg+xml");
  EXPECT_EQ(mime_for_path("/icons/128x128.png"), "image/png");
  EXPECT_EQ(mime_for_path("/LICENSE"), "application/octet-stream");
  // The dot belongs to the folder, so the file itself has no extension and gets the generic type.
  EXPECT_EQ(mime_for_path("/dir.d/file"), "application/octet-stream");
}

TEST(Assets, ListsTheMainWindowsFirstModulesAsLinks) {
  // 114 is the decompressed length of the seven lines, each with its newline: 25 + 20 + 1 + 20 +
  // 16 + 14 + 18.
  const EmbeddedAsset with[] = {{kMainPreloadsKey, "text/plain", kPreloads, sizeof kPreloads, 114}};
  // Three of the seven lines become links, in their listed order. The blank line, the name with a
  // space, the path outside "/assets/" and the stylesheet are dropped.
  EXPECT_EQ(main_preload_links(with),
            "</assets/start-data-Ab.js>; rel=modulepreload; crossorigin, </assets/radix-Cd.js>; rel=modulepreload; "
            "crossorigin, </assets/ok_1-Z.js>; rel=modulepreload; crossorigin");
  EXPECT_EQ(main_preload_links(kTable), "");  // a build that lists none
}

// Only "capture" and "result" are told apart from the main window; a missing, empty or unknown "w"
// counts as main. The value is percent-decoded before the comparison, so "%63apture" is "capture".
TEST(Assets, TellsTheMainWindowsPageRequests) {
  struct Case {
    const char* query;
    bool main;
  } cases[] = {
      {"w=main", true},        {"", true},          {"w=", true},
      {"x=1&w=main", true},    {"w=other", true},   {"w=capture", false},
      {"w=result", false},     {"w=capture&x=1", false},
      {"x=1&w=result", false}, {"w=%63apture", false},
      {"w=capture&w=main", false},  // the first "w" counts, as the page reads it
  };
  for (const auto& c : cases) EXPECT_EQ(is_main_window_query(c.query), c.main) << c.query;
}

}  // namespace
}  // namespace quillo
