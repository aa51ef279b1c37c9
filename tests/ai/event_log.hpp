#pragma once
// Stream events written as short texts, so a test compares a whole turn at once:
//   "text:Hello", "call:fc_0:create_task:{\"title\":\"x\"}:sig", "usage:12/0", "error:...", "done" (or "done:cut" at the token limit)
#include <string>
#include <vector>

#include "ai/provider.hpp"

namespace quillo::testing {

inline std::string describe(const ai::StreamEvent& ev) {
  struct V {
    std::string operator()(const ai::TextDelta& e) const { return "text:" + e.text; }
    std::string operator()(const ai::FunctionCall& e) const {
      return "call:" + e.id + ":" + e.name + ":" + e.args.dump() + (e.thought_signature ? ":" + *e.thought_signature : "");
    }
    std::string operator()(const ai::Usage& e) const {
      return "usage:" + std::to_string(e.prompt_tokens) + "/" + std::to_string(e.completion_tokens);
    }
    std::string operator()(const ai::Done& e) const { return e.cut ? "done:cut" : "done"; }
    std::string operator()(const ai::ErrorEvent& e) const { return "error:" + e.text; }
  };
  return std::visit(V{}, ev);
}

struct EventLog {
  std::vector<std::string> events;
  ai::EventFn fn() {
    return [this](ai::StreamEvent ev) { events.push_back(describe(ev)); };
  }
};

}  // namespace quillo::testing
