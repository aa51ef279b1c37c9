/*
 * Runs the HTTP client against a local fake server and checks what is sent, what comes back and
 * how failures are worded. Tests that expect an answer register handlers by path, send a request
 * and then look at the answer or at the requests the server recorded. An error status such as 401
 * is still an ok result carrying that status, while a refused address, a cut transfer, a timeout
 * or a cancel gives an error. Stalling handlers watch a stop flag that the test sets once the
 * client has returned.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fakes/http_fake.hpp"
#include "net/http.hpp"
#include "test_support.hpp"

namespace quillo::net {
namespace {

using testing::FakeHttpServer;

// Sets only the address; method, headers and body stay at the defaults of Request.
Request get(std::string url) {
  Request r;
  r.url = std::move(url);
  return r;
}

TEST(HttpStatusText, StandardPhraseOrUnknown) {
  struct Case {
    long status;
    const char* text;
  };
  // 299 and 529 fall in known classes but have no standard phrase, so the text has to depend on
  // the whole code and not on its first digit.
  for (auto c : {Case{200, "200 OK"}, Case{401, "401 Unauthorized"}, Case{404, "404 Not Found"},
                 Case{429, "429 Too Many Requests"}, Case{503, "503 Service Unavailable"},
                 Case{529, "529 <unknown status code>"}, Case{299, "299 <unknown status code>"}}) {
    EXPECT_EQ(status_text(c.status), c.text);
  }
}

TEST(HttpClient, SendsMethodHeadersAndBodyAndReadsTheAnswer) {
  FakeHttpServer server;
  server.on("/echo", [](const httplib::Request&, httplib::Response& res) { FakeHttpServer::json(res, 201, R"({"a":1})"); });
  Request r;
  r.method = "POST";
  r.url = server.url("/echo?x=1");
  r.headers = {{"Content-Type", "application/json"}};
  // The é takes more than one byte, so a length counted in characters would cut the body short and
  // fail the comparison at the server.
  r.body = R"({"q":"é"})";
  auto answer = Client().send(r);
  ASSERT_TRUE(answer.ok()) << answer.error().to_string();
  EXPECT_EQ(answer->status, 201);
  EXPECT_EQ(answer->body, R"({"a":1})");
  EXPECT_EQ(answer->content_type, "application/json");
  auto seen = server.last();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/echo?x=1");
  EXPECT_EQ(seen.body, R"({"q":"é"})");
  EXPECT_EQ(seen.header("Content-Type"), "application/json");
  // An Expect header asks the server for a go-ahead before the body is sent, which can hold up a
  // request when the server doesn't reply to it.
  EXPECT_FALSE(seen.has_header("Expect"));
}

TEST(HttpClient, RefusesControlCharactersInHeadersWithoutSendingOrEchoing) {
  FakeHttpServer server;
  // The value with a NUL states its length, 3, because a string built from the bare literal would
  // end at the k and hold no control character.
  for (std::string value : {std::string("key\r\nX-Injected: 1"), std::string("k\ney"), std::string("k\0y", 3),
                            std::string("k\x7fy")}) {
    Request r = get(server.url("/x"));
    r.headers = {{"Authorization", "Bearer " + value}};
    auto answer = Client().send(r);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().kind(), AppError::Kind::Net);
    // Header values can be credentials, so the message must not repeat them.
    EXPECT_EQ(answer.error().to_string().find("key"), std::string::npos) << answer.error().to_string();
  }
  // Checked after all the rounds: the refusal has to come before anything reaches the server.
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, OnlyHttpAndHttpsAddresses) {
  EXPECT_TRUE(allowed_url("http://127.0.0.1/"));
  EXPECT_TRUE(allowed_url("HTTPS://example.test/"));
  // A bare host with a port has no scheme, and http:/x lacks the second slash, so starting with
  // the right letters is not enough. Sending to each of these has to fail too, not just the check.
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/", "gopher://x", "127.0.0.1:80", "", "http:/x"}) {
    EXPECT_FALSE(allowed_url(url)) << url;
    auto answer = Client().send(get(url));
    ASSERT_FALSE(answer.ok()) << url;
    EXPECT_EQ(answer.error().kind(), AppError::Kind::Net);
  }
}

TEST(HttpClient, RedirectsAreNotFollowedUnlessAsked) {
  FakeHttpServer server;
  server.on("/from", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(server.url("/to")); });
  server.on("/to", [](const httplib::Request&, httplib::Response& res) { FakeHttpServer::json(res, 200, "\"there\""); });

  auto plain = Client().send(get(server.url("/from")));
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->status, 302);
  // One recorded request means /to was never visited; the 302 itself is handed to the caller as an
  // ok answer.
  EXPECT_EQ(server.requests().size(), 1u);

  Options follow;
  follow.follow_redirects = true;
  auto followed = Client(follow).send(get(server.url("/from")));
  ASSERT_TRUE(followed.ok());
  EXPECT_EQ(followed->status, 200);
  EXPECT_EQ(followed->body, "\"there\"");
}

TEST(HttpClient, ARefusedConnectionNamesNoAddress) {
  int port = testing::refused_port();
  auto answer = Client().send(get("http://127.0.0.1:" + std::to_string(port) + "/secret-path?key=abc"));
  ASSERT_FALSE(answer.ok());
  const std::string text = answer.error().to_string();
  EXPECT_EQ(answer.error().kind(), AppError::Kind::Net);
  EXPECT_TRUE(text.starts_with("network: ")) << text;
  // A query can carry a key, so host, port, path and query value are each searched for in the
  // message.
  for (const std::string& leak : {std::string("127.0.0.1"), std::to_string(port), std::string("secret-path"),
                                  std::string("abc")})
    EXPECT_EQ(text.find(leak), std::string::npos) << text;
}

TEST(HttpClient, AStalledServerIsAbandonedByTheLowSpeedLimit) {
  FakeHttpServer server;
  // The flag is declared after the server and so is destroyed first; the handler's own shared copy
  // keeps it alive for as long as the server may use it.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  server.on("/slow", [stop](const httplib::Request&, httplib::Response& res) { FakeHttpServer::stall(res, stop); });
  Options quick;
  // The handler stalls until the flag is set, and that happens after send returns, so this limit
  // is what has to end the request.
  quick.low_speed_time = std::chrono::seconds(1);
  auto answer = Client(quick).send(get(server.url("/slow")));
  // Set before the assertion, which leaves the test on failure and would otherwise leave the
  // handler stalling while the server is destroyed.
  stop->store(true);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().to_string(), "network: the server stopped answering (timed out)");
}

TEST(HttpClient, ACancelledRequestStops) {
  FakeHttpServer server;
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto arrived = std::make_shared<std::atomic<bool>>(false);
  server.on("/slow", [stop, arrived](const httplib::Request&, httplib::Response& res) {
    *arrived = true;
    FakeHttpServer::stall(res, stop);
  });
  Options opts;
  opts.cancel = std::make_shared<CancelToken>();
  // Cancelled once the server has the request and stalls on it.
  std::thread canceller([arrived, token = opts.cancel] {
    // EXPECT and not ASSERT: even if the request never arrives, the cancel below still runs, so
    // that send and then the join can end.
    EXPECT_TRUE(testing::eventually([&] { return arrived->load(); }, std::chrono::seconds(30))) << "the request at the server";
    token->cancel();
  });
  auto answer = Client(opts).send(get(server.url("/slow")));
  // Joined before any ASSERT can leave the test, since destroying a thread that is still joinable
  // terminates the program.
  canceller.join();
  stop->store(true);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().to_string(), "network: request cancelled");

  // A token cancelled beforehand sends nothing at all.
  auto again = Client(opts).send(get(server.url("/slow")));
  ASSERT_FALSE(again.ok());
  // Still the one request from the first send; the token stays cancelled when a new client is
  // given the same options.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpClientStream, DeliversPiecesOfA2xxBodyAndCollectsOtherBodies) {
  FakeHttpServer server;
  server.on("/ok", [](const httplib::Request&, httplib::Response& res) { FakeHttpServer::sse(res, {"ab", "c\xC3", "\xA9"}); });
  server.on("/bad", [](const httplib::Request&, httplib::Response& res) { FakeHttpServer::json(res, 401, "nope"); });
  std::string got;
  auto ok = Client().stream(get(server.url("/ok")), [&](std::string_view piece) {
    // The server writes the two bytes of é in separate pieces, so a reader must join raw bytes and
    // not expect whole characters in a piece.
    got.append(piece);
    return true;
  });
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(got, "abc\xC3\xA9");
  // A body goes to one place only: to the callback for a 2xx status, leaving this empty, or into
  // body for the 401 below, without calling the reader.
  EXPECT_TRUE(ok->body.empty());

  bool called = false;
  // The assignment records the call and also returns true, which asks for more.
  auto bad = Client().stream(get(server.url("/bad")), [&](std::string_view) { return called = true; });
  ASSERT_TRUE(bad.ok());
  EXPECT_EQ(bad->status, 401);
  EXPECT_EQ(bad->body, "nope");
  EXPECT_FALSE(called);
}

TEST(HttpClientStream, ACutStreamFailsAfterWhatArrivedAndAReaderMayStopEarly) {
  FakeHttpServer server;
  server.on("/cut", [](const httplib::Request&, httplib::Response& res) { FakeHttpServer::cut(res, "partial", 100); });
  server.on("/long", [](const httplib::Request&, httplib::Response& res) {
    FakeHttpServer::sse(res, {"one\n", "two\n", "three\n"});
  });
  std::string got;
  auto cut = Client().stream(get(server.url("/cut")), [&](std::string_view piece) {
    got.append(piece);
    return true;
  });
  // The error doesn't take back what was delivered: the reader already holds the first bytes when
  // the call fails, so it must be ready for an incomplete text.
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().kind(), AppError::Kind::Net);
  EXPECT_EQ(got, "partial");

  int pieces = 0;
  // On the first piece this is 1 < 1, so the reader returns false and the transfer ends there. A
  // stop asked for by the reader counts as success, unlike a cut connection.
  auto stopped = Client().stream(get(server.url("/long")), [&](std::string_view) { return ++pieces < 1; });
  ASSERT_TRUE(stopped.ok()) << stopped.error().to_string();
  EXPECT_EQ(pieces, 1);
}

}  // namespace
}  // namespace quillo::net
