// Seeded random IPC messages, as a hostile or broken page could post them, through the message
// decoder, the permission check and the real dispatcher with the real command table on a real
// database. The process must stay up, every message must end as a refusal or as one well-formed
// answer ({"ok": value} or {"err": text-or-error-record}), no bad input may be answered as a fault
// of the program ("internal"), and nothing stored may break the rules of its member.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>

#include "command_harness.hpp"
#include "commands/connectors/connectors.hpp"
#include "desktop/coffee.hpp"
#include "fakes/capture_fakes.hpp"
#include "fakes/credential_store.hpp"
#include "fakes/dbus_fakes.hpp"
#include "fakes/window_fakes.hpp"
#include "ipc/ipc_message.hpp"
#include "ipc/permissions.hpp"
#include "ipc/table.hpp"
#include "ipc/text_limits.hpp"
#include "model/args.hpp"
#include "model/checks.hpp"
#include "model/record_description.hpp"
#include "model/weekdays.hpp"
#include "model/setting_rules.hpp"
#include "model/utf8.hpp"
#include "platform/keep_awake.hpp"
#include "timer/session.hpp"

namespace quillo {
namespace {

constexpr const char* kToken = "f00dfeedf00dfeedf00dfeedf00dfeed";
// Past every line's limit, within a long text's.
constexpr std::size_t kLongText = 1001;

// Commands that would reach beyond the test's temporary folder are left out: the network, other
// programs and the microphone, the user's download folder, a restart, and the chat's send, whose
// turn runs on after its answer. The desktop services, the windows and the keyring are fakes (see
// Desktop), so everything else in the table is fair game.
bool reaches_outside(const std::string& name) {
  for (const char* part : {"fetch", "download", "install", "voice", "whisper", "piper", "open_", "update_app",
                           "check_for_update", "restart_app", "chat_send"})
    if (name.find(part) != std::string::npos) return true;
  return false;
}

// The state the desktop commands need, as fakes, so that they run here too.
struct Desktop {
  testing::PrivateBus bus;  // no screen saver and no logind answer on it
  std::shared_ptr<testing::FakeConnectorWindows> windows = std::make_shared<testing::FakeConnectorWindows>();

  struct StillPointer : platform::PointerMover {
    bool move_by(int, int) override { return true; }
  };

  void install(App& app) {
    auto keyring = std::make_shared<testing::FakeCredentialStore>();
    keyring->unavailable = true;  // no key is ever stored, so no model service is ever asked
    app.manage<platform::CredentialStore>(keyring);
    app.manage(load_connectors_state(app.data_dir, app.now()));
    app.manage<ConnectorWindows>(windows);
    app.manage<CaptureShell>(std::make_shared<testing::FakeCaptureShell>());
    app.manage<GlobalShortcuts>(std::make_shared<testing::FakeShortcuts>());
    app.manage<WindowOps>(std::make_shared<testing::FakeOps>());
    app.manage(std::make_shared<TimerHandle>());
    if (!bus.address().empty()) {
      platform::KeepAwakeOptions o;
      o.session_bus = o.system_bus = bus.address();
      app.manage<CoffeeState>(
          std::make_shared<CoffeeState>(platform::make_dbus_keep_awake(o), std::make_shared<StillPointer>(), app.clock));
    }
  }
  // The coffee state goes before the bus it talks to.
  static void uninstall(App& app) { app.manage<CoffeeState>(std::shared_ptr<CoffeeState>()); }
};

// Every stored value that breaks the rule of its member, one line each: what the fuzzing must
// never leave behind.
std::vector<std::string> stored_rule_faults(const Db& db) {
  std::vector<std::string> faults;
  auto rows = [&](const char* sql) {
    auto r = db_fetch_all_rows(db, Stmt(sql));
    EXPECT_TRUE(r.ok()) << sql;
    return r.ok() ? std::move(r).value() : std::vector<Row>{};
  };
  auto fault = [&](const std::string& what, const Status& st) {
    if (!st.ok()) faults.push_back(what + ": " + st.error().to_string());
  };
  auto weekdays = [](const Row& r) -> OptIntList {
    auto t = r.opt_text("weekdays");
    if (!t || t->empty()) return std::nullopt;
    return split_weekdays(*t);
  };
  for (const auto& r : rows("SELECT key, value FROM settings")) {
    const std::string key = r.text("key");
    const SettingRule* rule = find_setting_rule(key);
    if (!rule) faults.push_back("settings: unknown key " + key);
    else if (rule->writer == SettingWriter::Page) fault("settings " + key, check_setting_value(*rule, key, r.text("value")));
  }
  for (const auto& r : rows("SELECT title FROM tasks")) fault("task", check_task_title(r.text("title")));
  for (const auto& r : rows("SELECT name, color FROM projects")) {
    fault("project", check_not_blank("name", r.text("name")));
    fault("project", check_color("color", r.text("color")));
  }
  for (const auto& r : rows("SELECT name, filter_json FROM saved_views"))
    fault("saved view", check_saved_view(r.text("name"), r.text("filter_json")));
  for (const auto& r : rows("SELECT name, color, frequency, weekdays FROM habits"))
    fault("habit", check_habit_create(HabitCreate{r.text("name"), r.text("color"), r.text("frequency"), weekdays(r)}));
  for (const auto& r : rows("SELECT * FROM recurring_rules")) {
    RecurringCreate c;
    c.title_template = r.text("title_template");
    c.freq = r.text("freq");
    c.weekdays = weekdays(r);
    c.day_of_month = r.opt_i64("day_of_month");
    c.time_of_day = r.opt_text("time_of_day");
    c.priority = r.i64("priority");
    c.estimated_minutes = r.opt_i64("estimated_minutes");
    c.start_date = r.text("next_spawn_date");
    fault("recurring rule", check_recurring_create(c));
  }
  // No stored text is longer than the member it came in by may be.
  for (const char* table : {"projects", "tasks", "recurring_rules", "habits", "saved_views", "notes", "note_tags",
                            "note_attachments", "skills"}) {
    for (const auto& column : rows(("SELECT name FROM pragma_table_info('" + std::string(table) + "')").c_str())) {
      const std::string name = column.text("name");
      auto limit = text_limit_for_key(name == "filter_json" ? "filterJson" : name);
      if (!limit) continue;
      auto over = db_fetch_scalar(db, Stmt("SELECT COUNT(*) FROM " + std::string(table) + " WHERE typeof(" + name +
                                           ") = 'text' AND length(" + name + ") > " + std::to_string(*limit)));
      if (!over.ok() || over.value() != 0) faults.push_back(std::string(table) + "." + name + ": texts over " + std::to_string(*limit));
    }
  }
  return faults;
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
                                            "timer.active.task_id", "1999-12-31", "2030-06-15", "daily", "weekly",
                                            "weekdays", "yearly", "23:59", "25:61", "{}", "{not json", "dark",
                                            "ultraviolet", "true", "60", "86401", "http://127.0.0.1:1/",
                                            "file:///etc/passwd", "slack", "Slack", "X", "Return", "F5",
                                            "Ctrl+Alt+K", " ", "\xE3\x80\x80"});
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
        "include_archived", "position", "archived",       "name\x01", "",
        "freq",       "weekdays",     "day_of_month",     "time_of_day", "frequency",  "title_template", "filterJson",
        "accountId",  "providerId",   "accelerator",      "durationSecs", "intervalSecs", "habitId",  "notifKey",
        "theme.mode", "ai.base_url",  "pomo.focus_secs",  "quiet.start", "user.name",   "no.such.key", "icon"};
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

// One well-formed answer: an envelope with either a value or an error, and no error that blames
// the program or its database for what the call sent.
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
  // Nothing here makes the program or the database fail: either kind would blame them for the call.
  ASSERT_NE(err["kind"], "internal") << cmd << ": " << dump_json(env);
  ASSERT_NE(err["kind"], "db") << cmd << ": " << dump_json(env);
}

// What a refusal repeats of the call is a short prefix of it: never a long text whole, nor a
// number of hundreds of digits.
void expect_short_echoes(const Json& env, const std::string& cmd) {
  if (!env.contains("err")) return;
  const Json& err = env["err"];
  const std::string text = err.is_string() ? err.get<std::string>() : err.value("message", std::string());
  EXPECT_EQ(text.find(std::string(100, 'w')), std::string::npos) << cmd << ": " << text.substr(0, 300);
  std::size_t run = 0, digits = 0;
  for (char c : text) digits = std::max(digits, run = (c >= '0' && c <= '9') ? run + 1 : 0);
  EXPECT_LE(digits, 70u) << cmd << ": " << text.substr(0, 300);
}

TEST(IpcFuzz, RandomMessagesEndAsRefusalsOrWellFormedAnswers) {
  const std::uint64_t seed = env_number("QUILLO_FUZZ_SEED", 20250102);
  const std::size_t calls = env_number("QUILLO_FUZZ_CALLS", 3000);

  Desktop desktop;
  testing::CommandHarness h;
  desktop.install(h.app());
  auto permissions = build_permission_table();
  ASSERT_TRUE(permissions.ok());

  std::vector<std::string> names;
  for (const auto& e : command_table().entries())
    if (!reaches_outside(e.name)) names.push_back(e.name);
  // A project whose id the fuzzing never learns: whatever it deletes, this one stays.
  const Json kept = h.ok("create_project", {{"input", {{"name", "kept"}}}});
  // Some rows to aim at: real ids make the calls go deeper than "not found".
  std::vector<std::string> ids;
  Json inbox = h.ok("list_projects", {{"includeArchived", false}});
  for (const auto& p : inbox)
    if (p["id"] != kept["id"]) ids.push_back(p["id"]);
  for (int i = 0; i < 5; ++i) {
    Json t = h.ok("create_task", {{"input", {{"project_id", ids.front()}, {"title", "fuzz " + std::to_string(i)}}}});
    ids.push_back(t["id"]);
  }
  for (const char* provider : {"slack", "gmail"})
    ids.push_back(h.ok("connector_add_account", {{"providerId", provider}, {"label", provider}})["id"]);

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
      ASSERT_EQ(access.refusal, "Command " + utf8::echo(call.cmd) + " not allowed by ACL");
      ++denied;
      continue;
    }
    const std::string sent = dump_json(call.args).substr(0, 300);
    Json env = h.call(call.cmd, std::move(call.args), window);
    expect_well_formed(env, call.cmd + " " + sent);
    if (::testing::Test::HasFatalFailure()) return;
    (env.contains("ok") ? answered_ok : answered_err)++;
  }
  // The database is still whole and answering, and holds nothing outside its rules.
  EXPECT_EQ(h.ok("list_projects", {{"includeArchived", true}}).empty(), false);
  EXPECT_EQ(db_fetch_text_column(h.app().db, Stmt("PRAGMA integrity_check")).value(), std::vector<std::string>{"ok"});
  EXPECT_EQ(stored_rule_faults(h.app().db), std::vector<std::string>{});
  Desktop::uninstall(h.app());
  std::cout << "ipc fuzz: seed " << seed << ", " << calls << " messages: " << refused << " refused, " << denied
            << " denied, " << answered_ok << " answered ok, " << answered_err << " answered with an error\n";
}

// ---- every argument of every command, with values of every wrong type

// A value of the kind a reader said it expected ("a string", "i64", "a boolean", "struct X").
Json value_of_kind(std::string_view expected) {
  if (expected.starts_with("a string")) return "x";
  if (expected.starts_with("a boolean")) return true;
  if (expected.starts_with("a sequence")) return Json::array();
  if (expected.starts_with("a map") || expected.starts_with("struct")) return Json::object();
  if (expected.starts_with("f32") || expected.starts_with("f64")) return 1.5;
  if (expected.starts_with("i") || expected.starts_with("u")) return 1;
  return nullptr;
}

// What a refusal says about the arguments: the member it names and what was missing or expected.
struct Complaint {
  std::string key;         // the top-level member the text names
  std::string field;       // a missing member of the record under it, if that is what was said
  std::string expected;    // the kind the reader wanted, if that is what was said
};

std::optional<Complaint> complaint_of(const Json& err) {
  if (!err.is_string()) return std::nullopt;
  const std::string text = err.get<std::string>();
  if (!text.starts_with("invalid args `")) return std::nullopt;
  Complaint c;
  c.key = text.substr(14, text.find('`', 14) - 14);
  const std::size_t reason = text.find(": ");
  if (reason == std::string::npos) return c;
  const std::string why = text.substr(reason + 2);
  if (auto at = why.find("missing field `"); at != std::string::npos)
    c.field = why.substr(at + 15, why.find('`', at + 15) - at - 15);
  else if (auto exp = why.find(", expected "); exp != std::string::npos)
    c.expected = why.substr(exp + 11);
  else if (why.find("missing required key") == std::string::npos)
    return std::nullopt;
  return c;
}

// Finds the members a command reads by calling it and reading its refusals: each missing member
// gets a value, each value of the wrong kind the kind asked for, until the call gets past its
// arguments. Answers the paths found (a top-level member, or one inside a record), with the
// arguments that reached furthest.
std::pair<std::vector<std::vector<std::string>>, Json> learn_arguments(testing::CommandHarness& h, const std::string& cmd) {
  std::vector<std::vector<std::string>> paths;
  Json args = Json::object();
  std::vector<std::string> last;
  for (int step = 0; step < 24; ++step) {
    Json env = h.call(cmd, args);
    expect_well_formed(env, cmd + " " + dump_json(args));
    if (!env.contains("err")) break;
    auto c = complaint_of(env["err"]);
    if (!c) break;
    if (!c->field.empty()) {
      if (!args[c->key].is_object()) args[c->key] = Json::object();
      args[c->key][c->field] = "x";
      last = {c->key, c->field};
    } else if (!c->expected.empty()) {
      Json value = value_of_kind(c->expected);
      // The member named, or the record member set last when the record is the one named.
      if (last.size() == 2 && last[0] == c->key && args.contains(c->key) && args[c->key].is_object() &&
          !value.is_object())
        args[c->key][last[1]] = value;
      else
        args[c->key] = value, last = {c->key};
    } else {
      args[c->key] = "x";
      last = {c->key};
    }
    if (std::find(paths.begin(), paths.end(), last) == paths.end()) paths.push_back(last);
  }
  return {paths, args};
}

// Members a call may leave out: found by sending each with a value of a wrong kind and seeing the
// refusal name it. Records are tried with every member an argument record has.
const std::vector<std::string>& optional_keys() {
  static const std::vector<std::string> keys{
      "limit",  "offset", "withinSecs", "durationSecs", "intervalSecs", "displayIndex", "opts",   "images",
      "after",  "tag",    "query",      "scope",        "projectId",    "threadId",     "language", "model",
      "sinceRowid", "daysThreshold", "date", "label", "providerId", "includeArchived", "data", "body", "secs"};
  return keys;
}

template <class... R>
std::vector<std::string> member_names() {
  std::vector<std::string> out;
  auto add = [&](const auto& m) {
    if (std::find(out.begin(), out.end(), m.key) == out.end()) out.emplace_back(m.key);
  };
  (for_each_member<R>(add), ...);
  return out;
}

const std::vector<std::string>& record_member_names() {
  static const auto names = member_names<TaskCreate, TaskPatch, TaskFilter, ProjectCreate, ProjectPatch, RecurringCreate,
                                         RecurringPatch, HabitCreate, HabitPatch, NoteCreate, NotePatch, SkillCreate,
                                         SkillPatch, VaultEntryInput, VaultEntryPatch, PiperSynthOptions>();
  return names;
}

// Whether the command reads the member at `path`: a value of a wrong kind there is refused by name.
bool reads(testing::CommandHarness& h, const std::string& cmd, const Json& args, const std::vector<std::string>& path) {
  for (const Json& probe : {Json(1e300), Json("x")}) {
    Json call = args;
    if (path.size() == 1) call[path[0]] = probe;
    else call[path[0]][path[1]] = probe;
    Json env = h.call(cmd, call);
    expect_well_formed(env, cmd + " " + dump_json(call).substr(0, 300));
    auto c = env.contains("err") ? complaint_of(env["err"]) : std::nullopt;
    if (c && c->key == path[0] && c->field.empty()) return true;
  }
  return false;
}

TEST(IpcFuzz, WrongTypesInEveryArgumentOfEveryCommandAreRefusalsNotFaults) {
  Desktop desktop;
  testing::CommandHarness h;
  desktop.install(h.app());
  h.ok("connector_add_account", {{"providerId", "slack"}, {"label", "Work"}});
  const Json wrong[] = {nullptr, true, 0, -1, 1.5, 1e300, std::numeric_limits<std::uint64_t>::max(),
                        std::numeric_limits<std::int64_t>::min(), "", " ", std::string(kLongText, 'w'),
                        "\xE3\x80\x80", Json::array(), Json::array({1, "a", nullptr}), Json::object(),
                        Json{{"a", Json::array()}}};
  std::size_t commands = 0, members = 0, calls = 0;
  for (const auto& e : command_table().entries()) {
    if (reaches_outside(e.name)) continue;
    ++commands;
    auto [paths, args] = learn_arguments(h, e.name);
    std::vector<std::vector<std::string>> tried;
    for (const auto& key : optional_keys()) tried.push_back({key});
    for (const auto& [key, value] : args.items())
      if (value.is_object())
        for (const auto& member : record_member_names()) tried.push_back({key, member});
    for (const auto& path : tried)
      if (std::find(paths.begin(), paths.end(), path) == paths.end() && reads(h, e.name, args, path)) paths.push_back(path);
    for (const auto& path : paths) {
      ++members;
      for (const Json& w : wrong) {
        Json call = args;
        if (path.size() == 1) call[path[0]] = w;
        else call[path[0]][path[1]] = w;
        Json env = h.call(e.name, call);
        ++calls;
        expect_well_formed(env, e.name + " " + dump_json(call).substr(0, 300));
        if (::testing::Test::HasFatalFailure()) return;
        expect_short_echoes(env, e.name + " " + dump_json(call).substr(0, 300));
      }
    }
  }
  EXPECT_EQ(stored_rule_faults(h.app().db), std::vector<std::string>{});
  EXPECT_GT(commands, 150u);
  EXPECT_GT(members, 300u);
  std::cout << "wrong types: " << commands << " commands, " << members << " argument members, " << calls << " calls\n";
  Desktop::uninstall(h.app());
}

}  // namespace
}  // namespace quillo
