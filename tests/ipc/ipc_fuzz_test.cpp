// Seeded random IPC messages, as a hostile or broken page could post them, through the message
// decoder, the permission check and the real dispatcher with the real command table on a real
// database. The process must stay up, and every message must end as a refusal or as one
// well-formed answer: {"ok": value} or {"err": text-or-error-record}.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <set>

#include "command_harness.hpp"
#include "ipc/ipc_message.hpp"
#include "ipc/permissions.hpp"
#include "ipc/table.hpp"
#include "timer/session.hpp"

namespace quillo {
namespace {

constexpr const char* kToken = "f00dfeedf00dfeedf00dfeedf00dfeed";

// Commands that would reach beyond the test's temporary folder (the network, other programs, the
// desktop, the keyring) are left out; everything else in the table is fair game.
bool reaches_outside(const std::string& name) {
  for (const char* part : {"fetch", "download", "install", "voice", "whisper", "piper", "ai_", "open_", "update_app",
                           "connector", "webview", "screenshot", "capture_screen", "coffee", "jiggle", "api_key",
                           "vault_", "check_for_update", "restart_app", "chat_send"})
    if (name.find(part) != std::string::npos) return true;
  return false;
}

std::size_t env_number(const char* name, std::size_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

class Fuzzer {
public:
  Fuzzer(std::uint64_t seed, std::vector<std::string> names, std::vector<std::string> ids)
      : rng_(seed), names_(std::move(names)), ids_(std::move(ids)) {}

  std::uint64_t below(std::uint64_t n) { return n ? rng_() % n : 0; }
  bool chance(int percent) { return below(100) < std::uint64_t(percent); }
  template <class T>
  const T& pick(const std::vector<T>& from) { return from[below(from.size())]; }

  std::string name() {
    if (chance(70)) return pick(names_);
    std::string n = pick(names_);
    switch (below(6)) {
      case 0: return n + "_";
      case 1: return n.substr(0, below(n.size() + 1));
      case 2: n[below(n.size())] ^= 0x20; return n;  // one letter in the other case
      case 3: return "plugin:" + pick(std::vector<std::string>{"window|hide", "event|emit", "opener|open_url", "x"});
      case 4: return "";
      default: return random_text(below(40));
    }
  }

  std::string random_text(std::size_t n) {
    static const std::vector<std::string> pieces{"a", "Z", "0", " ", "-", "_", "é", "☃", "😀", "\n", "\"", "\\",
                                                 "\x7f", "%", "{", "[", "\xe2\x80\xa8", "\t", "/", ":"};
    std::string out;
    while (out.size() < std::min<std::size_t>(n, 64)) out += pick(pieces);
    // Long texts repeat their start: their length is what matters.
    while (out.size() < n) out += out.substr(0, n - out.size());
    return out;
  }

  Json value(int depth) {
    switch (below(depth > 5 ? 7 : 10)) {
      case 0: return nullptr;
      case 1: return chance(50);
      case 2: return pick(std::vector<Json>{0, -1, 1, 2, 255, 256, 1 << 30, -(1LL << 53), (1LL << 53) + 1,
                                            std::numeric_limits<std::int64_t>::min(),
                                            std::numeric_limits<std::uint64_t>::max(), 4294967295ULL, 4294967296LL});
      case 3: return pick(std::vector<Json>{0.5, -0.0, 1e308, -1e-308, 2.0, 59.999});
      case 4: return pick(std::vector<Json>{"", "today", "2025-01-02", "2024-02-30", "not-a-day", "2025-01-02T03:04:05Z",
                                            "todo", "in_progress", "done", "skipped", "garbage", "count_up", "pomodoro",
                                            "#7C5CFF", "info", "error", "main", "Inbox", "theme.mode",
                                            "timer.active.task_id", "1999-12-31", "2030-06-15"});
      case 5: return ids_.empty() || chance(30) ? Json(random_text(below(24))) : Json(pick(ids_));
      case 6: return random_text(depth <= 1 && chance(5) ? 1 + below(64 * 1024) : below(64));
      case 7: {
        // Long arrays hold scalars only, so a message stays within a few megabytes.
        const bool long_array = chance(3);
        Json a = Json::array();
        for (std::size_t i = 0, n = below(long_array ? 2000 : 6); i < n; ++i)
          a.push_back(value(long_array ? 6 : depth + 1));
        return a;
      }
      default: {
        Json o = Json::object();
        for (std::size_t i = 0, n = below(7); i < n; ++i) o[key()] = value(depth + 1);
        return o;
      }
    }
  }

  std::string key() {
    static const std::vector<std::string> keys{
        "id",         "taskId",       "projectId",        "noteId",     "input",         "patch",     "filter",
        "mode",       "date",         "start",            "end",        "ids",           "title",     "name",
        "status",     "priority",     "newPosition",      "scheduledForDate", "includeArchived", "secs", "mini",
        "level",      "scope",        "message",          "data",       "key",           "value",     "query",
        "limit",      "event",        "payload",          "label",      "url",           "project_id", "notes",
        "estimated_minutes", "scheduled_for_date", "color", "deadline", "parent_id",     "days",      "daysThreshold",
        "include_archived", "position", "archived",       "name\x01", ""};
    return chance(90) ? pick(keys) : random_text(below(12));
  }

  // The message text a page would post with any bytes beside it, sometimes broken on purpose.
  std::pair<std::string, IpcByteRuns> message() {
    if (chance(2)) {  // nesting around the limit and far past it
      int levels = chance(50) ? int(kMaxIpcDepth - 3 + below(6)) : int(300 + below(100000));
      return {R"({"cmd":")" + pick(names_) + R"(","token":")" + kToken + R"(","args":{"a":)" +
                  std::string(levels, '[') + std::string(levels, ']') + "}}",
              {}};
    }
    IpcByteRuns runs;
    Json msg = Json::object();
    if (!chance(3)) msg["cmd"] = chance(97) ? Json(name()) : value(4);
    if (!chance(5)) msg["args"] = chance(90) ? object_args() : value(3);
    if (!chance(4)) msg["token"] = chance(97) ? std::string(kToken) : random_text(32);
    if (chance(3) && (!msg.contains("args") || msg["args"].is_object())) {
      msg["args"]["data"] = nullptr;
      msg["bytes"] = pick(std::vector<Json>{Json::array({"/data"}), Json::array({"/data", "/x"}), Json::array({"data"}),
                                            Json::array(), Json::object(), "/data"});
      for (std::size_t i = 0, n = below(3); i < n; ++i)
        runs.push_back(pick(std::vector<std::string>{"", "AAEC", "AH//", "bad!", "AAE", std::string(800 * 1024, 'Q')}));
    }
    std::string text = dump_json(msg);
    if (chance(5)) text = text.substr(0, below(text.size() + 1));  // cut off
    if (chance(3) && !text.empty()) text[below(text.size())] = char(below(256));
    if (chance(4)) {
      auto at = text.find("\":\"");
      if (at != std::string::npos)
        text.insert(at + 3, pick(std::vector<std::string>{"\\ud800", "\\udfff", "\\ud83d\\ude00", "\\u0000"}));
    }
    return {text, std::move(runs)};
  }

  Json object_args() {
    Json o = Json::object();
    for (std::size_t i = 0, n = below(5); i < n; ++i) o[key()] = value(1);
    return o;
  }

private:
  std::mt19937_64 rng_;
  std::vector<std::string> names_;
  std::vector<std::string> ids_;
};

// One well-formed answer: an envelope with either a value or an error.
void expect_well_formed(const Json& env, const std::string& cmd) {
  static const std::set<std::string> kinds{"db",       "migrate", "not_found", "bad_input", "ai",
                                           "io",       "keychain", "net",      "json",      "internal",
                                           "unsupported"};
  ASSERT_TRUE(env.is_object() && env.size() == 1) << cmd << ": " << dump_json(env);
  if (env.contains("ok")) return;
  ASSERT_TRUE(env.contains("err")) << cmd << ": " << dump_json(env);
  const Json& err = env["err"];
  if (err.is_string()) return;
  ASSERT_TRUE(err.is_object()) << cmd << ": " << dump_json(env);
  ASSERT_TRUE(err.contains("kind") && err["kind"].is_string() && kinds.count(err["kind"].get<std::string>()))
      << cmd << ": " << dump_json(env);
  ASSERT_TRUE(err.contains("message") && err["message"].is_string()) << cmd << ": " << dump_json(env);
}

TEST(IpcFuzz, RandomMessagesEndAsRefusalsOrWellFormedAnswers) {
  const std::uint64_t seed = env_number("QUILLO_FUZZ_SEED", 20250102);
  const std::size_t calls = env_number("QUILLO_FUZZ_CALLS", 3000);

  testing::CommandHarness h;
  h.app().manage(std::make_shared<TimerHandle>());
  auto permissions = build_permission_table();
  ASSERT_TRUE(permissions.ok());

  std::vector<std::string> names;
  for (const auto& e : command_table().entries())
    if (!reaches_outside(e.name)) names.push_back(e.name);
  // Some rows to aim at: real ids make the calls go deeper than "not found".
  std::vector<std::string> ids;
  Json inbox = h.ok("list_projects", {{"includeArchived", false}});
  for (const auto& p : inbox) ids.push_back(p["id"]);
  for (int i = 0; i < 5; ++i) {
    Json t = h.ok("create_task", {{"input", {{"project_id", ids.front()}, {"title", "fuzz " + std::to_string(i)}}}});
    ids.push_back(t["id"]);
  }

  Fuzzer fuzz(seed, names, ids);
  // A cap the generated messages can reach now and then (the real one is tested on its own).
  IpcLimits limits;
  limits.max_bytes = std::size_t(1) << 20;
  std::size_t refused = 0, denied = 0, answered_ok = 0, answered_err = 0;
  for (std::size_t i = 0; i < calls; ++i) {
    auto [text, runs] = fuzz.message();
    IpcDecoded decoded = decode_ipc_message(std::move(text), std::move(runs), kToken, limits);
    if (!decoded.call) {
      ASSERT_TRUE(decoded.refusal.starts_with("IPC call refused: ")) << decoded.refusal;
      ++refused;
      continue;
    }
    IpcCall& call = *decoded.call;
    if (reaches_outside(call.cmd)) continue;
    const std::string window = fuzz.chance(80) ? "main" : "capture";
    auto access = check_command_access(permissions.value(), call.cmd, window, window, CallOrigin::app());
    if (!access.allowed) {
      ASSERT_EQ(access.refusal, "Command " + call.cmd + " not allowed by ACL");
      ++denied;
      continue;
    }
    Json env = h.call(call.cmd, std::move(call.args), window);
    expect_well_formed(env, call.cmd);
    if (::testing::Test::HasFatalFailure()) return;
    (env.contains("ok") ? answered_ok : answered_err)++;
  }
  // The database is still whole and answering.
  EXPECT_EQ(h.ok("list_projects", {{"includeArchived", true}}).empty(), false);
  std::cout << "ipc fuzz: seed " << seed << ", " << calls << " messages: " << refused << " refused, " << denied
            << " denied, " << answered_ok << " answered ok, " << answered_err << " answered with an error\n";
}

}  // namespace
}  // namespace quillo
