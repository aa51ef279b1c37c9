/*
 * Stands in for a chat model by registering one handler on a loopback HTTP server and pointing the
 * app's OpenAI-style endpoint at it. The handler runs on a server thread, so it shares the answer
 * queue and the pending failure status with the setters under one mutex. Call counts and prompt
 * texts are read back from the server's request log.
 */
#include "fakes/fake_model.hpp"

#include <gtest/gtest.h>

#include "ai/config.hpp"
#include "db/settings.hpp"
#include "model/json.hpp"

namespace quillo::testing {

FakeModel::FakeModel(App& app) : store_(std::make_shared<FakeCredentialStore>()), app_(app) {
  app.manage<platform::CredentialStore>(store_);
  ai::Endpoints e;
  e.openai_base = server_.url("/v1");
  app.manage(std::make_shared<ai::Endpoints>(e));
  server_.on("/v1/chat/completions", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mu_);
    // std::exchange resets the status, so just one request fails, and the early return leaves the
    // scripted answer queued for the next one.
    if (fail_status_ != 0) {
      FakeHttpServer::json(res, std::exchange(fail_status_, 0), R"({"error":{"message":"busy"}})");
      return;
    }
    std::string text = answers_.front();
    // The last answer stays queued so front() remains valid: "a", "b" answers a, b, b.
    if (answers_.size() > 1) answers_.pop_front();
    Json body = {{"choices", Json::array({{{"message", {{"role", "assistant"}, {"content", text}}}}})}};
    FakeHttpServer::json(res, 200, body.dump());
  });
  EXPECT_TRUE(settings_set(app.db, "ai.provider", "custom").ok());
  EXPECT_TRUE(settings_set(app.db, "ai.model", "").ok());
}

void FakeModel::answer(std::string text) { answers({std::move(text)}); }

void FakeModel::answers(std::vector<std::string> texts) {
  std::lock_guard lock(mu_);
  if (texts.empty()) texts.push_back("ok");
  answers_.assign(texts.begin(), texts.end());
}

void FakeModel::fail_next(int status) {
  std::lock_guard lock(mu_);
  fail_status_ = status;
}

int FakeModel::calls() const { return static_cast<int>(server_.requests().size()); }

std::string FakeModel::system(std::size_t i) const {
  return Json::parse(server_.requests().at(i).body)["messages"][0]["content"].get<std::string>();
}

std::string FakeModel::user(std::size_t i) const {
  return Json::parse(server_.requests().at(i).body)["messages"][1]["content"].get<std::string>();
}

void FakeModel::unconfigure() { EXPECT_TRUE(settings_set(app_.db, "ai.provider", "gemini").ok()); }

}  // namespace quillo::testing
