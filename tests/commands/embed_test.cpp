#include <gtest/gtest.h>

#include "command_harness.hpp"
#include "ai/config.hpp"
#include "commands/embed.hpp"
#include "db/settings.hpp"
#include "fakes/http_fake.hpp"

namespace quillo::testing {
namespace {

class Embed : public ::testing::Test {
protected:
  void SetUp() override {
    fake.on("/api/embed", [this](const httplib::Request&, httplib::Response& res) {
      FakeHttpServer::json(res, status, reply);
    });
    set("ai.provider", "ollama");
    set("ai.base_url", fake.url());
  }
  void set(const std::string& key, const std::string& value) { ASSERT_TRUE(settings_set(h.app().db, key, value).ok()); }
  Json embed(Json args) { return h.ok("ollama_embed", std::move(args)); }

  CommandHarness h;
  FakeHttpServer fake;
  int status = 200;
  std::string reply = R"({"embeddings":[[0.1,0.2],[0.3,0.4]]})";
};

TEST_F(Embed, NoInputsAskNothing) {
  EXPECT_EQ(embed({{"inputs", Json::array()}}), Json::parse(R"({"model":"","embeddings":[]})"));
  EXPECT_EQ(embed({{"inputs", Json::array()}, {"model", "  "}}), Json::parse(R"({"model":"  ","embeddings":[]})"));
  EXPECT_TRUE(fake.requests().empty());
  EXPECT_TRUE(h.err("ollama_embed", Json::object()).is_string());
  EXPECT_TRUE(h.err("ollama_embed", {{"inputs", {1}}}).is_string());
}

TEST_F(Embed, SendsTheTextsAndTheChosenModel) {
  set("ai.base_url", fake.url("///"));
  Json answer = embed({{"inputs", {"a", "b"}}});
  EXPECT_EQ(fake.last().target, "/api/embed");
  EXPECT_EQ(fake.last().body, R"({"input":["a","b"],"model":"nomic-embed-text"})");
  EXPECT_EQ(fake.last().header("Content-Type"), "application/json");
  EXPECT_EQ(answer.dump(), R"({"model":"nomic-embed-text","embeddings":[[0.1,0.2],[0.3,0.4]],"address":")" + fake.url() + "\"}");

  set("ai.embed_model", "mxbai");
  EXPECT_EQ(embed({{"inputs", {"a"}}, {"model", " \u3000"}})["model"], "mxbai");
  EXPECT_EQ(embed({{"inputs", {"a"}}, {"model", " own "}})["model"], " own ");
  EXPECT_EQ(fake.last().body, R"({"input":["a"],"model":" own "})");
  set("ai.embed_model", "\t");
  EXPECT_EQ(embed({{"inputs", {"a"}}, {"model", nullptr}})["model"], "nomic-embed-text");
}

TEST_F(Embed, ReadsBothReplyShapes) {
  struct Case {
    const char* reply;
    const char* embeddings;
  } cases[] = {
      {R"({"embedding":[0.5,0.6]})", "[[0.5,0.6]]"},
      {R"({"embeddings":[],"embedding":[0.5]})", "[[0.5]]"},
      {R"({"embeddings":[[1]],"embedding":[0.5],"extra":true})", "[[1.0]]"},
      {"{}", "[]"},
      {R"({"embedding":null})", "[]"},
  };
  for (const auto& c : cases) {
    reply = c.reply;
    EXPECT_EQ(embed({{"inputs", {"x"}}})["embeddings"], Json::parse(c.embeddings)) << c.reply;
  }
}

TEST_F(Embed, FailuresAreAiErrors) {
  status = 404;
  reply = "model \"x\" not found";
  const std::string where = " (Ollama at " + fake.url() + ")";
  EXPECT_EQ(h.err("ollama_embed", {{"inputs", {"x"}}}),
            Json({{"kind", "ai"}, {"message", "ai error: Ollama embed HTTP 404 Not Found: model \"x\" not found" + where}}));
  status = 200;
  for (const char* bad : {"{", R"({"embeddings":null})", R"({"embeddings":[[1]]} x)", "", R"({"embedding":["a"]})"}) {
    reply = bad;
    EXPECT_EQ(h.err("ollama_embed", {{"inputs", {"x"}}}),
              Json({{"kind", "ai"}, {"message", "ai error: Ollama embed parse: error decoding response body" + where}}))
        << bad;
  }
  const std::string refused = "http://127.0.0.1:" + std::to_string(refused_port());
  set("ai.base_url", refused);
  std::string message = h.err("ollama_embed", {{"inputs", {"x"}}})["message"];
  EXPECT_EQ(message.rfind("ai error: Ollama embed request: ", 0), 0u) << message;
  EXPECT_TRUE(message.ends_with(" (Ollama at " + refused + ")")) << message;
  set("ai.base_url", "file:///etc/passwd");
  EXPECT_EQ(h.err("ollama_embed", {{"inputs", {"x"}}})["kind"], "ai");
}

TEST_F(Embed, BlankBaseUrlMeansTheLocalDefault) {
  set("ai.base_url", " \n ");
  // Whatever listens on the default port (normally nothing), the request did not come here.
  (void)h.call("ollama_embed", {{"inputs", {"x"}}});
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(Embed, AStalledServerEndsTheCall) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  fake.on("/slow/api/embed", [stop](const httplib::Request&, httplib::Response& res) { FakeHttpServer::stall(res, stop); });
  set("ai.base_url", fake.url("/slow"));
  EmbedRequestOptions quick;
  quick.http.low_speed_time = std::chrono::seconds(1);
  h.app().manage(std::make_shared<EmbedRequestOptions>(quick));
  Json error = h.err("ollama_embed", {{"inputs", {"x"}}});
  stop->store(true);
  // Had the stall not ended it, the released empty reply would fail as a parse error instead.
  EXPECT_EQ(error, Json({{"kind", "ai"},
                         {"message", "ai error: Ollama embed request: the server stopped answering (timed out) (Ollama at " +
                                         fake.url("/slow") + ")"}}));
}

TEST_F(Embed, WithAnotherChatProviderTheLocalOllamaIsAskedNeverTheChatBase) {
  FakeHttpServer local;
  local.on("/api/embed", [](const httplib::Request&, httplib::Response& res) {
    FakeHttpServer::json(res, 200, R"({"embeddings":[[1]]})");
  });
  h.app().manage(std::make_shared<ai::Endpoints>(ai::Endpoints{.ollama_base = local.url()}));
  for (const char* provider : {"custom", "openai", "gemini", "anthropic"}) {
    set("ai.provider", provider);
    set("ai.base_url", fake.url("/v1"));
    Json answer = embed({{"inputs", {"ping"}}});
    EXPECT_EQ(answer["address"], local.url()) << provider;
  }
  EXPECT_TRUE(fake.requests().empty());
  EXPECT_EQ(local.requests().size(), 4u);
  // The address shown never carries a password.
  set("ai.provider", "ollama");
  set("ai.base_url", "http://me:secret@127.0.0.1:" + std::to_string(refused_port()) + "/");
  std::string message = h.err("ollama_embed", {{"inputs", {"x"}}})["message"];
  EXPECT_EQ(message.find("secret"), std::string::npos) << message;
  EXPECT_NE(message.find("(Ollama at http://127.0.0.1:"), std::string::npos) << message;
}

}  // namespace
}  // namespace quillo::testing
