/*
 * Follows the choice of AI provider from stored settings to the request that leaves.
 * load_ai_config reads settings and keys into an AiConfig, build_provider turns that into a
 * provider or an error, and resolve_provider does both for a running app. The fixture puts a fake
 * credential store into a harness app. Settings stay in its database for the length of a test, so
 * later steps in a test build on the rows set before them.
 */
#include <gtest/gtest.h>

#include "ai/config.hpp"
#include "db/settings.hpp"
#include "fakes/credential_store.hpp"
#include "fakes/http_fake.hpp"
#include "command_harness.hpp"

namespace quillo::ai {
namespace {

using testing::FakeCredentialStore;
using testing::FakeHttpServer;

class AiConfigTest : public ::testing::Test {
protected:
  AiConfigTest() : store(std::make_shared<FakeCredentialStore>()) {
    // Registered under the interface type, because state is looked up by type; the fixture keeps
    // its own pointer to the fake for writing keys.
    app.manage<platform::CredentialStore>(store);
  }
  // A failed ASSERT in here leaves just this helper, not the test that called it.
  void set(std::string_view key, std::string_view value) { ASSERT_TRUE(settings_set(app.db, key, value).ok()); }

  // Declared before app, which is a reference into it: members are built in this order.
  testing::CommandHarness h;
  App& app = h.app();
  std::shared_ptr<FakeCredentialStore> store;
};

TEST_F(AiConfigTest, SettingsAndKeysAreRead) {
  ASSERT_TRUE(store->write("gemini_api_key", "g-key").ok());
  auto c = load_ai_config(app);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->provider, "gemini");
  EXPECT_EQ(c->model, "gemini-2.5-flash");  // as the migrations left it
  set("ai.model", "");
  EXPECT_EQ(load_ai_config(app).value().model, "gemini-3.1-flash-lite");
  // c still holds the first load; the check above read into a temporary.
  EXPECT_EQ(c->api_key, "g-key");
  EXPECT_FALSE(c->base_url);

  set("ai.provider", "openai");
  set("ai.model", "gemini-3-flash");  // retired: the provider's default
  set("ai.base_url", "  \t");
  c = load_ai_config(app);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->model, "gpt-5.4-mini");
  // The key stored so far is Gemini's, and it is not lent to another provider.
  EXPECT_FALSE(c->api_key);
  EXPECT_FALSE(c->base_url);

  set("ai.model", " my-model ");
  set("ai.base_url", "http://127.0.0.1:9/v1");
  set("secret.openai_api_key", "old-row");
  c = load_ai_config(app);
  ASSERT_TRUE(c.ok());
  // A model name is kept as typed, blanks included. Only when nothing but blanks is left, as for
  // ollama below, does the provider's default step in.
  EXPECT_EQ(c->model, " my-model ");
  EXPECT_EQ(c->base_url, "http://127.0.0.1:9/v1");
  // The credential store holds no OpenAI key, so the one in the settings row is used.
  EXPECT_EQ(c->api_key, "old-row");

  set("ai.provider", "ollama");
  set("ai.model", "   ");
  c = load_ai_config(app);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->model, "llama3.1");
  EXPECT_FALSE(c->api_key);

  set("ai.provider", "");
  c = load_ai_config(app);
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error().to_string(), "ai error: unknown provider: ");
}

TEST(BuildProvider, ByChoice) {
  struct Case {
    AiConfig config;
    const char* name;  // provider made, or the error text
  };
  // The fields are provider, model, key and base address. An address does not spare openai its
  // key, whereas custom is built without one and reports the name "openai". Provider names are
  // matched by case, so "Gemini" is unknown.
  const Case cases[] = {
      {{"gemini", "m", "k", std::nullopt}, "gemini"},
      {{"gemini", "m", std::nullopt, std::nullopt}, "ai error: no Gemini API key"},
      {{"openai", "m", "k", std::nullopt}, "openai"},
      {{"openai", "m", std::nullopt, "http://x"}, "ai error: no OpenAI API key"},
      {{"anthropic", "m", std::nullopt, std::nullopt}, "ai error: no Anthropic API key"},
      {{"anthropic", "m", "k", "http://x"}, "anthropic"},
      {{"ollama", "m", std::nullopt, std::nullopt}, "ollama"},
      {{"custom", "m", std::nullopt, std::nullopt}, "openai"},
      {{"Gemini", "m", "k", std::nullopt}, "ai error: unknown provider: Gemini"},
  };
  for (const auto& c : cases) {
    auto p = build_provider(c.config);
    EXPECT_EQ(p.ok() ? std::string((*p)->name()) : p.error().to_string(), c.name) << c.config.provider;
  }
}

TEST_F(AiConfigTest, TheBaseAddressCountsForCustomAndOllamaOnly) {
  FakeHttpServer official, other;
  // Both servers answer both kinds of request, so one sent to the wrong place still succeeds and
  // shows up in the request counts.
  for (auto* s : {&official, &other}) {
    s->on("/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
      FakeHttpServer::json(res, 200, R"({"choices":[{"message":{"content":"hi"}}]})");
    });
    s->on("/api/chat", [](const httplib::Request&, httplib::Response& res) {
      FakeHttpServer::json(res, 200, R"({"message":{"content":"hi"}})");
    });
  }
  // These take the place of the services' public addresses, so a provider that ignores
  // `ai.base_url` lands on the official fake.
  Endpoints endpoints;
  endpoints.openai_base = official.url("/v1");
  endpoints.ollama_base = official.url();
  app.manage(std::make_shared<Endpoints>(endpoints));
  ASSERT_TRUE(store->write("openai_api_key", "sk-secret").ok());
  set("ai.base_url", other.url("/v1"));

  set("ai.provider", "openai");  // a leftover address never sees the OpenAI key
  ASSERT_TRUE(resolve_provider(app).value()->complete("s", "u").ok());
  EXPECT_EQ(official.requests().size(), 1u);
  EXPECT_TRUE(other.requests().empty());

  set("ai.provider", "custom");
  ASSERT_TRUE(resolve_provider(app).value()->complete("s", "u").ok());
  ASSERT_EQ(other.requests().size(), 1u);
  // For custom the user's address is used, and the stored OpenAI key goes with it.
  EXPECT_EQ(other.last().header("Authorization"), "Bearer sk-secret");

  set("ai.provider", "ollama");
  set("ai.base_url", other.url("/"));
  ASSERT_TRUE(resolve_provider(app).value()->complete("s", "u").ok());
  // The address ends in a slash, which must not be doubled in front of "api/chat".
  EXPECT_EQ(other.last().target, "/api/chat");
}

TEST_F(AiConfigTest, ResolveRewordsEveryFailureAsAi) {
  auto p = resolve_provider(app);
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.error().kind(), AppError::Kind::Ai);
  // The prefix stands twice because the whole text of the first error, prefix included, becomes
  // the detail of a new Ai error.
  EXPECT_EQ(p.error().to_string(), "ai error: ai error: no Gemini API key");
  set("ai.provider", "mystery");
  EXPECT_EQ(resolve_provider(app).error().to_string(), "ai error: ai error: unknown provider: mystery");
}

}  // namespace
}  // namespace quillo::ai
