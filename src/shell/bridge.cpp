// The IPC bridge: a script in each page's top frame defines window.__QUILLO_IPC__; its messages
// come back here with a reply handle. The main thread only takes the message's text, the window's
// label and its page's address; a worker decodes the text (limits, token, arguments), and the
// call comes back to the main thread, in arrival order, for the dispatcher, which decides whether
// the window may make it. The shell's own calls (window queries, links, a page's events) are rows
// of the command table like every other; their work is here (GtkShellCalls). Events go the other
// way by evaluating a dispatch call in every page view.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "app/shell_calls.hpp"
#include "app/window_ops.hpp"
#include "ipc/dispatch.hpp"
#include "ipc/ipc_message.hpp"
#include "ipc/table.hpp"
#include "log/guard.hpp"
#include "log/log.hpp"
#include "runtime/main_loop.hpp"
#include "runtime/memory.hpp"
#include "runtime/runtime.hpp"
#include "shell/embedded_assets.hpp"
#include "shell/shell.hpp"
#include "log/invariant.hpp"

namespace quillo::shell {

namespace {

constexpr const char* kHandlerName = "quillo";

std::string js_string(const std::string& s) { return dump_json(Json(s)); }

// What the page gets when something failed unexpectedly: never the exception's own text.
std::string internal_error() { return err_record_envelope(AppError::internal("the call failed unexpectedly")); }

// The reply handle of one message. It may be answered from any thread and is answered exactly
// once; one dropped unanswered still answers, so the page never waits forever.
class ReplySlot {
public:
  ReplySlot(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ReplySlot(const ReplySlot&) = delete;
  ReplySlot& operator=(const ReplySlot&) = delete;
  ~ReplySlot() {
    if (!answered_.exchange(true)) send(err_record_envelope(AppError::internal("the command ended without an answer")));
  }

  void answer(std::string envelope) {
    if (answered_.exchange(true)) return;
    send(std::move(envelope));
  }

private:
  // WebKit objects are only touched on the main thread, which also drops the last references.
  void send(std::string envelope) noexcept {
    auto* reply = reply_;
    auto* context = context_;
    bool queued = log::guard_boundary("bridge reply", [&] {
      post_to_main([reply, context, envelope = std::move(envelope)]() mutable {
        // The slot's references end here.
        g_autoptr(JSCContext) owned_context = context;
        // From bytes with their length: an all-ASCII text (most answers) is then taken in one
        // copy, where the NUL-ended form decodes it character by character, about 0.5 ms on the
        // main thread for a 94 KB list of 200 tasks.
        g_autoptr(GBytes) bytes = g_bytes_new_static(envelope.data(), envelope.size());
        g_autoptr(JSCValue) value = jsc_value_new_string_from_bytes(context, bytes);
        webkit_script_message_reply_return_value(reply, value);
        webkit_script_message_reply_unref(reply);
        const std::size_t size = envelope.size();
        std::string().swap(envelope);
        runtime::release_memory_after(size);
      });
    });
    if (!queued) log::error(kLogTarget, "a reply could not be sent");
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> answered_{false};
};

struct HandlerData {
  Shell* shell;
  PageWindow* page;
};

// Calls are decoded on workers, in parallel; their main-thread part runs in the order the
// messages arrived, so inline commands keep their order whatever each decoding took. Main thread
// only.
class ArrivalOrder {
public:
  std::uint64_t take() { return next_++; }
  void complete(std::uint64_t seq, std::function<void()> then) {
    ready_.emplace(seq, std::move(then));
    if (draining_) return;  // a call completing another: the loop below takes it in turn
    draining_ = true;
    while (!ready_.empty() && ready_.begin()->first == due_) {
      auto run = std::move(ready_.begin()->second);
      ready_.erase(ready_.begin());
      ++due_;
      if (run) log::guard_boundary("bridge call", run);
    }
    draining_ = false;
  }

private:
  std::uint64_t next_ = 0, due_ = 0;
  bool draining_ = false;
  std::map<std::uint64_t, std::function<void()>> ready_;
};

ArrivalOrder& arrival_order() {
  static ArrivalOrder* order = new ArrivalOrder();
  return *order;
}

// A message's place in the arrival order, held by its worker. Handing nothing back still takes
// the place, so one refused or failed message never holds up the ones after it.
class Turn {
public:
  explicit Turn(std::uint64_t seq) : seq_(seq) {}
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  ~Turn() {
    if (!done_) hand_back({});
  }
  void hand_back(std::function<void()> then) {
    done_ = true;
    post_to_main([seq = seq_, then = std::move(then)] { arrival_order().complete(seq, then); });
  }

private:
  std::uint64_t seq_;
  bool done_ = false;
};

// The script text that hands one event to a page's listeners; none for a bad name or payload
// (both go into a script). Built wherever the event comes from, so the main thread only runs it.
std::optional<std::string> event_script(const std::string& name, const std::string& payload_json) {
  if (!is_valid_event_name(name) || !Json::accept(payload_json)) {
    log::error(kLogTarget, "event dropped: bad name or payload", {{"event", name}});
    return std::nullopt;
  }
  return fmt::format("window.__QUILLO_IPC__&&window.__QUILLO_IPC__.__dispatch({},{});", js_string(name),
                     payload_json);
}

// A page asked for but not yet in place gets the scripts once it is (a hidden window's page loads
// when it is first shown, and the event that shows it comes right after); a page never asked for
// reads the current state when it loads.
constexpr std::size_t kMaxWaitingScripts = 64;

void run_script_everywhere(Shell& shell, const std::string& script) {
  QUILLO_MAIN_THREAD_ONLY();
  for (const auto& page : shell.pages) {
    if (page->committed)
      webkit_web_view_evaluate_javascript(page->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    else if (page->loaded && page->waiting_scripts.size() < kMaxWaitingScripts)
      page->waiting_scripts.push_back(script);
  }
}

// A finite number member of the arguments, or none.
std::optional<double> number_arg(const Json& args, const char* name) {
  if (!args.contains(name) || !args[name].is_number()) return std::nullopt;
  double v = args[name].get<double>();
  return std::isfinite(v) ? std::optional(v) : std::nullopt;
}

std::string text_arg(const Json& args, const char* name) {
  return args.contains(name) && args[name].is_string() ? args[name].get<std::string>() : "";
}

Json monitor_json(const MonitorInfo& m) {
  return Json{{"position", Json{{"x", m.x}, {"y", m.y}}},
              {"size", Json{{"width", m.width}, {"height", m.height}}},
              {"scale_factor", m.scale_factor}};
}

Result<Json> unit(Status done) {
  if (!done.ok()) return std::move(done).error();
  return Json(nullptr);
}

using ShellCallFn = Result<Json> (*)(Shell& shell, PageWindow& caller, const Json& args);

// Calls that move, size or read the placement of a window act on the caller's own window only:
// a label naming another one is refused, so one page cannot push another window around. Sizes
// and moves are in logical pixels; positions and monitors answer physical ones.
Result<std::shared_ptr<WindowHandle>> own_window(Shell& shell, PageWindow& caller, const Json& args) {
  if (args.contains("label") && !(args["label"].is_string() && args["label"].get<std::string>() == caller.config.label))
    return AppError::bad_input("a page may only place its own window");
  auto ops = shell.app.state<WindowOps>();
  auto window = ops ? ops->window(caller.config.label) : nullptr;
  if (!window) return AppError::bad_input(fmt::format("window not found: {}", caller.config.label));
  return window;
}

// Positions may be negative (monitors left of or above the first); sizes may not.
constexpr double kPlacementLimit = 100000;

Result<Json> set_size(Shell& shell, PageWindow& caller, const Json& args) {
  auto window = QTRY(own_window(shell, caller, args));
  auto w = number_arg(args, "width"), h = number_arg(args, "height");
  if (!w || !h || *w < 1 || *h < 1 || *w > kPlacementLimit || *h > kPlacementLimit)
    return AppError::bad_input("set_size needs a width and height between 1 and 100000");
  return unit(window->set_size(*w, *h));
}

Result<Json> set_position(Shell& shell, PageWindow& caller, const Json& args) {
  auto window = QTRY(own_window(shell, caller, args));
  auto x = number_arg(args, "x"), y = number_arg(args, "y");
  if (!x || !y || std::abs(*x) > kPlacementLimit || std::abs(*y) > kPlacementLimit)
    return AppError::bad_input("set_position needs x and y between -100000 and 100000");
  return unit(window->set_position(*x, *y));
}

Result<Json> outer_position(Shell& shell, PageWindow& caller, const Json& args) {
  auto window = QTRY(own_window(shell, caller, args));
  auto at = QTRY(window->outer_position());
  return Json{{"x", at.x}, {"y", at.y}};
}

Result<Json> current_monitor(Shell& shell, PageWindow& caller, const Json& args) {
  auto window = QTRY(own_window(shell, caller, args));
  auto monitor = QTRY(window->current_monitor());
  return monitor ? monitor_json(*monitor) : Json(nullptr);
}

// The page's choice of program ("with") is ignored: only the system's default opener runs.
Result<Json> open_url(Shell&, PageWindow&, const Json& args) {
  std::string url = text_arg(args, "url");
  if (!open_external_uri(url)) return AppError::bad_input(fmt::format("Not allowed to open url {}", url));
  return Json(nullptr);
}

Result<Json> emit_to_pages(Shell& shell, PageWindow&, const Json& args) {
  std::string event = text_arg(args, "event");
  if (!is_valid_event_name(event))
    return AppError::bad_input("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  if (auto script = event_script(event, dump_json(args.contains("payload") ? args["payload"] : Json(nullptr))))
    run_script_everywhere(shell, *script);
  return Json(nullptr);
}

Result<Json> all_windows(Shell& shell, PageWindow&, const Json&) {
  Json labels = Json::array();
  // Every configured window, whether or not it has been made yet (see Shell::page).
  for (const auto& config : shell.context.config.windows) labels.push_back(config.label);
  return labels;
}

// Read-only queries of a window by label (the caller's own window when none is given).
template <Json (*query)(PageWindow& target)>
Result<Json> window_query(Shell& shell, PageWindow& caller, const Json& args) {
  std::string label = args.contains("label") && args["label"].is_string() ? args["label"].get<std::string>()
                                                                          : caller.config.label;
  PageWindow* target = shell.page(label);
  if (!target) return AppError::bad_input(fmt::format("window not found: {}", label));
  return query(*target);
}

Json is_visible(PageWindow& p) { return bool(gtk_widget_get_visible(GTK_WIDGET(p.window))); }
Json is_focused(PageWindow& p) { return bool(gtk_window_is_active(p.window)); }
Json is_decorated(PageWindow& p) { return bool(gtk_window_get_decorated(p.window)); }
Json is_resizable(PageWindow& p) { return bool(gtk_window_get_resizable(p.window)); }
Json title(PageWindow& p) { return std::string(gtk_window_get_title(p.window) ? gtk_window_get_title(p.window) : ""); }
// What the window manager keeps (its window menu can change it), as the window's operations track
// it; the configured flag only before they exist.
Json is_always_on_top(PageWindow& p) {
  if (auto ops = the_shell().app.state<WindowOps>())
    if (auto window = ops->window(p.config.label))
      if (auto above = window->is_always_on_top(); above.ok()) return above.value();
  return p.config.always_on_top;
}
Json scale_factor(PageWindow& p) { return gtk_widget_get_scale_factor(GTK_WIDGET(p.window)); }
Json inner_size(PageWindow& p) {
  int width = 0, height = 0;
  gtk_window_get_size(p.window, &width, &height);
  return Json{{"width", width}, {"height", height}};
}

// The shell's work for each of its calls, in the order app/shell_calls.hpp names them.
constexpr std::pair<ShellCall, ShellCallFn> kShellCalls[] = {
    {ShellCall::EventEmit, emit_to_pages},
    {ShellCall::OpenUrl, open_url},
    {ShellCall::SetSize, set_size},
    {ShellCall::SetPosition, set_position},
    {ShellCall::OuterPosition, outer_position},
    {ShellCall::CurrentMonitor, current_monitor},
    {ShellCall::GetAllWindows, all_windows},
    {ShellCall::IsVisible, window_query<is_visible>},
    {ShellCall::IsFocused, window_query<is_focused>},
    {ShellCall::IsDecorated, window_query<is_decorated>},
    {ShellCall::IsResizable, window_query<is_resizable>},
    {ShellCall::Title, window_query<title>},
    {ShellCall::IsAlwaysOnTop, window_query<is_always_on_top>},
    {ShellCall::InnerSize, window_query<inner_size>},
    {ShellCall::ScaleFactor, window_query<scale_factor>},
};

constexpr bool every_shell_call_has_its_work() {
  if (std::size(kShellCalls) != kShellCallCount) return false;
  for (std::size_t i = 0; i < kShellCallCount; ++i)
    if (static_cast<std::size_t>(kShellCalls[i].first) != i) return false;
  return true;
}
static_assert(every_shell_call_has_its_work(), "kShellCalls answers every ShellCall once, in order");

class GtkShellCalls final : public ShellCalls {
public:
  explicit GtkShellCalls(Shell& shell) : shell_(shell) {}
  Result<Json> call(ShellCall which, std::string_view window, const Json& args) override {
    QUILLO_MAIN_THREAD_ONLY();
    PageWindow* caller = shell_.page(window);
    if (!caller) return AppError::bad_input(fmt::format("window not found: {}", window));
    return kShellCalls[static_cast<std::size_t>(which)].second(shell_, *caller, args);
  }

private:
  Shell& shell_;
};

// Main thread: the decoded call goes to the dispatcher, which decides whether this window may
// make it. A name outside the command table is refused like any call not allowed.
void run_call(Shell& shell, PageWindow& page, IpcCall& call, const CallOrigin& origin,
              const std::shared_ptr<ReplySlot>& reply) {
  QUILLO_MAIN_THREAD_ONLY();
  bool ran = log::guard_boundary("bridge call", [&] {
    bool known = invoke_dispatcher(
        shell.app, call.cmd, std::move(call.args), page.config.label,
        [reply](std::string envelope) { reply->answer(std::move(envelope)); }, origin);
    if (!known) reply->answer(err_text_envelope(acl_refusal_text(call.cmd)));
  });
  if (!ran) reply->answer(internal_error());
}

struct Arrival {
  Shell* shell;
  PageWindow* page;
  std::string label;
  std::string uri;
  std::string text;
  IpcByteRuns bytes;
  std::shared_ptr<ReplySlot> reply;
};

void decode_and_check(Arrival& a, Turn& turn);

std::optional<std::string> take_text(JSCValue* value) {
  if (!jsc_value_is_string(value)) return std::nullopt;
  g_autofree char* s = jsc_value_to_string(value);
  return std::string(s ? s : "");
}

JSCValue* element(JSCValue* array, unsigned i) { return jsc_value_object_get_property_at_index(array, i); }

unsigned length_of(JSCValue* array) {
  g_autoptr(JSCValue) length = jsc_value_object_get_property(array, "length");
  const int n = jsc_value_to_int32(length);
  return n > 0 ? static_cast<unsigned>(n) : 0;
}

void start_decoding(std::shared_ptr<Arrival> arrival, std::shared_ptr<Turn> turn) {
  runtime::post([arrival, turn] {
    if (!log::guard_boundary("bridge decode", [&] { decode_and_check(*arrival, *turn); }))
      arrival->reply->answer(internal_error());
  });
}

// A message posted as an array: the text, then each byte run as an array of base64 pieces. The
// pieces are read one per turn of the main loop, below the priority of redrawing, so a big
// message never holds the main thread (and the windows) for long.
struct PiecewiseRead {
  std::shared_ptr<Arrival> arrival;
  std::shared_ptr<Turn> turn;
  std::vector<std::pair<GObjectOwned<JSCValue>, std::size_t>> pieces;  // each base64 piece and its run
  std::size_t next = 0;
  std::size_t total = 0;

  // False once there is nothing more to read (the message is refused or handed on).
  bool step() {
    if (next == pieces.size()) {
      start_decoding(arrival, turn);
      return false;
    }
    const auto& [value, run] = pieces[next++];
    auto text = take_text(value.get());
    std::optional<std::string> refusal = text ? ipc_size_refusal(total += text->size()) : kIpcNotFromTopFrame;
    if (refusal) {
      arrival->reply->answer(err_text_envelope(*refusal));
      std::string().swap(arrival->text);
      IpcByteRuns().swap(arrival->bytes);
      runtime::release_memory_after(total);
      return false;
    }
    arrival->bytes[run] += *text;
    return true;
  }

  static gboolean on_idle(gpointer data) {
    auto* read = static_cast<PiecewiseRead*>(data);
    bool more = false;
    if (!log::guard_boundary("bridge read", [&] { more = read->step(); })) read->arrival->reply->answer(internal_error());
    return more ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }
};

// Main thread: takes what only the main thread may read (the posted value, the window's label
// and its page's address), then leaves the rest to a worker.
void receive(Shell& shell, PageWindow& page, JSCValue* value, std::shared_ptr<ReplySlot> reply) {
  auto arrival = std::make_shared<Arrival>();
  arrival->shell = &shell;
  arrival->page = &page;
  arrival->label = page.config.label;
  const char* uri = webkit_web_view_get_uri(page.view);
  arrival->uri = uri ? uri : "";
  arrival->reply = std::move(reply);
  auto turn = std::make_shared<Turn>(arrival_order().take());

  if (auto text = take_text(value)) {
    arrival->text = std::move(*text);
    return start_decoding(arrival, turn);
  }
  // Anything but our script's two shapes was posted by some other script.
  auto read = std::make_unique<PiecewiseRead>();
  read->arrival = arrival;
  read->turn = turn;
  std::optional<std::string> first;
  const unsigned parts = jsc_value_is_array(value) ? length_of(value) : 0;
  if (parts > 0) {
    g_autoptr(JSCValue) text = element(value, 0);
    first = take_text(text);
  }
  bool shaped = first.has_value();
  for (unsigned i = 1; shaped && i < parts; ++i) {
    g_autoptr(JSCValue) run = element(value, i);
    shaped = jsc_value_is_array(run);
    for (unsigned k = 0, n = shaped ? length_of(run) : 0; k < n; ++k)
      read->pieces.emplace_back(GObjectOwned<JSCValue>(element(run, k)), i - 1);
  }
  if (!shaped) return arrival->reply->answer(err_text_envelope(kIpcNotFromTopFrame));
  arrival->text = std::move(*first);
  arrival->bytes.resize(parts - 1);
  read->total = arrival->text.size();
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, PiecewiseRead::on_idle, read.release(),
                  [](gpointer data) { delete static_cast<PiecewiseRead*>(data); });
}

// Worker: decodes the message and hands the call back to the main thread in its turn. Nothing
// here touches GTK or WebKit.
void decode_and_check(Arrival& a, Turn& turn) {
  std::size_t size = a.text.size();
  for (const auto& run : a.bytes) size += run.size();
  // Both buffers are freed inside, once read.
  IpcDecoded decoded = decode_ipc_message(std::move(a.text), std::move(a.bytes), a.shell->token);
  if (!decoded.call) {
    log::warn(kLogTarget, "bridge message refused", {{"window", a.label}, {"reason", decoded.refusal}});
    a.reply->answer(err_text_envelope(decoded.refusal));
    runtime::release_memory_after(size);
    return;
  }
  auto call = std::make_shared<IpcCall>(std::move(*decoded.call));
  bool local = a.uri.starts_with(std::string(kAppOrigin) + "/");
  auto origin = local ? CallOrigin::app() : CallOrigin::remote(a.uri);
  turn.hand_back([shell = a.shell, page = a.page, reply = a.reply, call, origin] {
    run_call(*shell, *page, *call, origin, reply);
  });
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer user_data) {
  auto* data = static_cast<HandlerData*>(user_data);
  std::shared_ptr<ReplySlot> slot;
  bool ok = log::guard_boundary("bridge message", [&] {
    slot = std::make_shared<ReplySlot>(reply, jsc_value_get_context(value));
    receive(*data->shell, *data->page, value, slot);
  });
  if (!ok) {
    if (slot) slot->answer(internal_error());
    else webkit_script_message_reply_return_error_message(reply, "the call failed unexpectedly");
  }
  return TRUE;
}

class MainThreadEventSink final : public EventSink {
public:
  explicit MainThreadEventSink(Shell& shell) : shell_(shell) {}
  void deliver(const std::string& name, const std::string& payload_json) override {
    // Checked and written on the sender's thread; the main thread only runs the script.
    auto script = event_script(name, payload_json);
    if (!script) return;
    post_to_main([shell = &shell_, script = std::move(*script)] { run_script_everywhere(*shell, script); });
  }

private:
  Shell& shell_;
};

}  // namespace

void post_to_main(std::function<void()> work) { runtime::post_to_main_loop(std::move(work)); }

void register_shell_calls(Shell& shell) {
  shell.app.manage<ShellCalls>(std::make_shared<GtkShellCalls>(shell));
}

void install_bridge(Shell& shell, PageWindow& page, WebKitUserContentManager* ucm) {
  // The page side (scripts/bridge.js), defined at document start in the top frame only.
  std::string source = page_script("/bridge.js", {{"__TOKEN__", js_string(shell.token)},
                                                  {"__FILE_ORIGIN__", js_string(std::string(kFileScheme) + "://localhost")},
                                                  {"__KEEP_EARLY_EVENTS__", page.config.label == "main" ? "false" : "true"}});
  const char* allow[] = {"quillo://localhost/*", nullptr};
  g_autoptr(WebKitUserScript) script = webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(ucm, script);

  auto* data = new HandlerData{&shell, &page};  // lives as long as the window: the whole process
  g_signal_connect(ucm, "script-message-with-reply-received::quillo", G_CALLBACK(on_script_message), data);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kHandlerName, nullptr);
}

void deliver_event(Shell& shell, const std::string& name, const std::string& payload_json) {
  if (auto script = event_script(name, payload_json)) run_script_everywhere(shell, *script);
}

std::shared_ptr<EventSink> make_event_sink(Shell& shell) { return std::make_shared<MainThreadEventSink>(shell); }

}  // namespace quillo::shell
