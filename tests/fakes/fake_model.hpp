#pragma once
// A scripted model for command tests: an OpenAI-style chat endpoint on 127.0.0.1 that the app
// reaches through the "custom" provider. Each request takes the next scripted answer (the last
// one repeats), and every request's system and user texts are kept.
//
//   FakeModel model(h.app());
//   model.answer("[{\"key\":\"k\",\"actionable\":true}]");
//   h.ok("ai_triage_notifications", ...);
//   EXPECT_EQ(model.calls(), 1);  EXPECT_EQ(model.user(0), "PROJECTS:\n...");
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "fakes/credential_store.hpp"
#include "fakes/http_fake.hpp"

namespace quillo::testing {

class FakeModel {
public:
  explicit FakeModel(App& app);

  // Every later request answers `text`.
  void answer(std::string text);
  // The next requests answer these in order; the last stays for every request after them.
  void answers(std::vector<std::string> texts);
  // The next request answers this HTTP status instead.
  void fail_next(int status);
  // Requests the model received.
  int calls() const;
  std::string system(std::size_t i) const;
  std::string user(std::size_t i) const;
  // Makes the configured provider one that needs a key that is not stored.
  void unconfigure();

private:
  FakeHttpServer server_;
  std::shared_ptr<FakeCredentialStore> store_;
  App& app_;
  mutable std::mutex mu_;
  std::deque<std::string> answers_{"ok"};  // never empty
  int fail_status_ = 0;
};

}  // namespace quillo::testing
