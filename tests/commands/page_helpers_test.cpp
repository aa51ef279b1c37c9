/*
 * Exercises the commands that fetch a page title, turn a remote image into a data URL and save
 * text to a downloads folder, plus the functions html_title and user_download_dir. The fetch tests
 * talk to a local FakeHttpServer whose handlers read the test's variables on each request, so a
 * test changes body, type or status and fetches again. Fetch limits and the target folder are
 * replaced by managing an options object in the harness app. Steps within a test often build on
 * the state left by earlier ones, so their order matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>

#include "command_harness.hpp"
#include "commands/page_helpers.hpp"
#include "fakes/http_fake.hpp"
#include "model/base64.hpp"
#include "test_support.hpp"

namespace quillo::testing {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- fetch_page_title

class PageTitle : public ::testing::Test {
protected:
  void SetUp() override {
    // Capturing `this` makes the handler use the fields as they are at request time, not as they
    // were during SetUp.
    fake.on("/page", [this](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, type);
    });
    fake.on("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/page"); });
    fake.on("/slow", [this](const httplib::Request&, httplib::Response& res) { FakeHttpServer::stall(res, stop); });
  }
  // TearDown runs before the fixture's members are destroyed, so the flag given to stall() is
  // raised while the server still exists.
  void TearDown() override { stop->store(true); }
  Json title(const std::string& path) { return h.ok("fetch_page_title", {{"url", fake.url(path)}}); }

  CommandHarness h;
  FakeHttpServer fake;
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  int status = 200;
  // Combines an upper-case tag, an attribute, an entity, brackets and mixed whitespace. The
  // expected result shows runs of whitespace collapsed to one space, the ends trimmed, and the
  // brackets escaped for use as Markdown link text.
  std::string body = "<html><head><TITLE lang=en>\n  Plans &amp; [notes]  for\tnow </title></head></html>";
  std::string type = "text/html; charset=utf-8";
};

TEST_F(PageTitle, ReadsTheFirstTitleForAMarkdownLink) {
  EXPECT_EQ(title("/page"), "Plans & \\[notes\\] for now");
  EXPECT_EQ(title("/moved"), "Plans & \\[notes\\] for now");
  body = "<title>caf\xe9</title>";  // not UTF-8: read as Latin-1
  EXPECT_EQ(title("/page"), "caf\u00e9");
  // The first title decides even when it is empty; the second is not a fallback.
  body = "<title></title><title>second</title>";
  EXPECT_TRUE(title("/page").is_null());
  body = "<html>no title</html>";
  EXPECT_TRUE(title("/page").is_null());
  body = "<title>Missing</title>";
  // An error status gives null although the body holds a usable title.
  status = 404;
  EXPECT_TRUE(title("/page").is_null());
  // Restored so that the content type alone accounts for the next null.
  status = 200;
  type = "image/png";
  EXPECT_TRUE(title("/page").is_null());
  type = "text/html";
  // 600 KiB of padding puts the title beyond the part that is kept.
  body = std::string(600 * 1024, ' ') + "<title>far away</title>";
  EXPECT_TRUE(title("/page").is_null());  // only the first 512 KiB are read
  // A page well over the limit is cut, not refused, so a title near the start is still found.
  body = "<title>near</title>" + std::string(3 * 1024 * 1024, ' ');
  EXPECT_EQ(title("/page"), "near");
}

TEST_F(PageTitle, OnlyWebAddressesAreFetched) {
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "javascript:alert(1)", "httpx://a", "http:/a",
                          "127.0.0.1/page", ""}) {
    Json error = h.err("fetch_page_title", {{"url", url}});
    EXPECT_EQ(error["kind"], "bad_input") << url;
  }
  // The scheme is matched without regard to case.
  EXPECT_EQ(h.ok("fetch_page_title", {{"url", "HTTP://127.0.0.1:" + std::to_string(fake.port()) + "/page"}}),
            "Plans & \\[notes\\] for now");
  // A refused connection is an error with a message, unlike a 404, which answers null.
  std::string message = h.err("fetch_page_title", {{"url", "http://127.0.0.1:" + std::to_string(refused_port())}})["message"];
  EXPECT_FALSE(message.empty());
}

TEST_F(PageTitle, AStalledPageEndsTheCall) {
  PageFetchOptions quick;
  // Shortens the limit so that the stalled request gives up after about a second.
  quick.http.total_timeout = std::chrono::seconds(1);
  h.app().manage(std::make_shared<PageFetchOptions>(quick));
  // Released after 30 s at the latest, the page would answer and the call succeed with null.
  EXPECT_TRUE(h.call("fetch_page_title", {{"url", fake.url("/slow")}}).contains("err"));
  // Checked on fresh objects, because the call above ran with an override.
  EXPECT_EQ(PageFetchOptions{}.http.total_timeout, std::chrono::seconds(5));
  EXPECT_EQ(PageFetchOptions{}.keep_bytes, 512u * 1024);
}

// ---------------------------------------------------------------- fetch_remote_image

TEST(RemoteImage, AnswersTheImageAsADataUrlAndRefusesAnythingElse) {
  CommandHarness h;
  FakeHttpServer fake;
  std::atomic<int> asked{0};
  // A PNG signature followed by plain text is no decodable image, yet it is accepted: the declared
  // type decides, not the bytes.
  std::string body = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";
  std::string type = "image/png";
  int status = 200;
  fake.on("/img", [&](const httplib::Request&, httplib::Response& res) {
    ++asked;
    res.status = status;
    res.set_content(body, type);
  });
  fake.on("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/img"); });
  auto fetch = [&](const std::string& url) { return h.call("fetch_remote_image", {{"url", url}}); };

  EXPECT_EQ(fetch(fake.url("/img"))["ok"], "data:image/png;base64," + base64_encode(body));
  EXPECT_EQ(fetch(fake.url("/moved"))["ok"], "data:image/png;base64," + base64_encode(body));
  // The charset parameter must not appear in the data URL; just the media type is kept.
  type = "image/svg+xml; charset=utf-8";
  body = "<svg/>";
  EXPECT_EQ(fetch(fake.url("/img"))["ok"], "data:image/svg+xml;base64," + base64_encode(body));
  // Direct, redirected and SVG fetches reach this handler once each, so no fetch asks for the
  // image twice.
  EXPECT_EQ(asked.load(), 3);

  struct Case {
    std::string what;
    std::function<void()> set;
    std::string kind;
  };
  // The cases run in order and share state. The 404 case first puts back a valid type, and the
  // last one puts back status 200, so each fails for its own reason. The last body is one byte
  // over the limit.
  const Case cases[] = {
      {"not an image", [&] { type = "text/html"; }, "bad_input"},
      {"a type that could break out of the address", [&] { type = "image/png,\"x"; }, "bad_input"},
      {"no type", [&] { type = ""; }, "bad_input"},
      {"an error status", [&] { type = "image/png", status = 404; }, "net"},
      {"too large", [&] { status = 200, body = std::string(RemoteImageOptions{}.max_bytes + 1, 'x'); }, "bad_input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    EXPECT_EQ(fetch(fake.url("/img"))["err"]["kind"], c.kind);
  }
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "data:image/png;base64,AAAA", ""})
    EXPECT_EQ(fetch(url)["err"]["kind"], "bad_input") << url;
}

// Known entities are decoded, so "&#x41;&#66;" becomes "AB", while an unknown name or one without
// its semicolon stays as written. Code point zero and the surrogate D800 become U+FFFD.
// Backslashes are escaped along with brackets, since a bare one could escape the character after
// it in Markdown. "<titles>" must not pass for a title tag.
TEST(HtmlTitle, DecodesEntitiesAndEscapesLinkText) {
  struct Case {
    const char* html;
    std::optional<std::string> title;
  } cases[] = {
      {"<title>A &lt;b&gt; &quot;c&quot; &#39;d&#39; &#x41;&#66; &mdash; &hellip;</title>",
       "A <b> \"c\" 'd' AB \u2014 \u2026"},
      {"<title>&unknown; &amp &#0; &#xD800;</title>", "&unknown; &amp \ufffd \ufffd"},
      {"<title>back\\slash ]end</title>", "back\\\\slash \\]end"},
      {"<titles>no</titles><title>yes</title>", "yes"},
      {"<title>   </title>", std::nullopt},
      {"<title>never closed", std::nullopt},
      {"<title/>", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(html_title(c.html), c.title) << c.html;
}

// ---------------------------------------------------------------- save_to_downloads

TEST(SaveToDownloads, NeverOverwritesAndTakesBaseNamesOnly) {
  CommandHarness h;
  // The test creates neither "dl" nor "nested", so the first save has to.
  fs::path folder = h.dir() / "dl" / "nested";
  h.app().manage(std::make_shared<DownloadsFolder>(DownloadsFolder{folder}));
  auto save = [&](const std::string& name, const std::string& content) {
    return h.ok("save_to_downloads", {{"filename", name}, {"content", content}});
  };
  const std::string name = "quillo-export-2025-01-02.json";
  EXPECT_EQ(save(name, "{}"), (folder / name).string());
  // The counter goes before the extension and rises until a free name is found: " (1)", then "
  // (2)".
  EXPECT_EQ(save(name, "second"), (folder / "quillo-export-2025-01-02 (1).json").string());
  EXPECT_EQ(save(name, "third"), (folder / "quillo-export-2025-01-02 (2).json").string());
  EXPECT_EQ(read_file(folder / name), "{}");
  EXPECT_EQ(read_file(folder / "quillo-export-2025-01-02 (1).json"), "second");
  EXPECT_EQ(save(".hidden", "a"), (folder / ".hidden").string());
  // A leading dot does not start an extension, so the counter goes at the end.
  EXPECT_EQ(save(".hidden", "b"), (folder / ".hidden (1)").string());
  EXPECT_EQ(save("plain", "a"), (folder / "plain").string());
  EXPECT_EQ(save("plain", "b"), (folder / "plain (1)").string());

  // Names with a path are refused, not cut down to their last part. The explicit length of 3 keeps
  // the NUL inside the last string, which would otherwise end at "a".
  for (const std::string& bad : std::vector<std::string>{"../x", "a/b", "/etc/passwd", "", ".", "..", "a\\b", std::string("a\0b", 3)}) {
    Json error = h.err("save_to_downloads", {{"filename", bad}, {"content", "x"}});
    EXPECT_EQ(error["kind"], "bad_input") << bad;
    EXPECT_EQ(error["message"], "bad input: invalid filename: " + bad);
  }
  // This is where "../x" would land if it were joined to the nested folder.
  EXPECT_FALSE(fs::exists(h.dir() / "dl" / "x"));
  // With an argument missing, the error is a plain string, not an object with a kind.
  EXPECT_TRUE(h.err("save_to_downloads", {{"filename", "f"}}).is_string());
}

TEST(SaveToDownloads, FindsTheUsersDownloadFolder) {
  TempDir dir;
  fs::path home = dir.path() / "home", config = dir.path() / "config";
  fs::create_directories(config);
  // The config folder exists but holds no user-dirs.dirs yet, so the default under home applies.
  EXPECT_EQ(user_download_dir(home.c_str(), config.c_str()), home / "Downloads");
  EXPECT_EQ(user_download_dir(home.c_str(), nullptr), home / "Downloads");
  // Without a home the result is an empty path, even though a config folder is given.
  EXPECT_EQ(user_download_dir(nullptr, config.c_str()), fs::path());
  // "$HOME" is expanded and leading spaces are allowed; a relative path or a commented line falls
  // back to the default.
  struct Case {
    std::string line;
    fs::path want;
  } cases[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/T\u00e9l\u00e9chargements\"", home / "T\u00e9l\u00e9chargements"},
      {"  XDG_DOWNLOAD_DIR=\"/data/dl\"", "/data/dl"},
      {"XDG_DOWNLOAD_DIR=\"$HOME\"", home},
      {"XDG_DOWNLOAD_DIR=\"relative\"", home / "Downloads"},
      {"# XDG_DOWNLOAD_DIR=\"/commented\"", home / "Downloads"},
  };
  for (const auto& c : cases) {
    // The temporary stream closes at the end of the statement, so the text is on disk before it is
    // read, and opening it again truncates the previous case. The desktop line comes first to show
    // that other keys are skipped.
    std::ofstream(config / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n" << c.line << "\n";
    EXPECT_EQ(user_download_dir(home.c_str(), config.c_str()), c.want) << c.line;
  }
}

}  // namespace
}  // namespace quillo::testing
