// The IPC bridge: a script in each page's top frame defines window.__QUILLO_IPC__; its messages
// come back here with a reply handle, pass the permission check for the sending window, and go to
// the dispatcher or to the shell's own plugin commands. Events go the other way by evaluating a
// dispatch call in every page view.
#include <atomic>

#include "commands/dispatch.hpp"
#include "log/log.hpp"
#include "shell/shell.hpp"

namespace quillo::shell {

namespace {

constexpr const char* kHandlerName = "quillo";

// Defined at document start in the top frame only. The token lives in this closure, so subframes
// (which do not get the script) cannot produce accepted messages.
constexpr const char* kBridgeScript = R"JS((() => {
  if (window.__QUILLO_IPC__) return;
  const token = __TOKEN__;
  const handler = window.webkit.messageHandlers.quillo;
  const post = handler.postMessage.bind(handler);
  const listeners = new Map();
  let nextId = 1;
  const invoke = (cmd, args) => new Promise((resolve) => {
    resolve(post(JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args, token })));
  }).then((text) => {
    const envelope = JSON.parse(text);
    if (Object.prototype.hasOwnProperty.call(envelope, 'ok')) return envelope.ok;
    throw envelope.err;
  });
  const listen = (event, cb) => {
    const id = nextId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, cb);
    return () => { const m = listeners.get(event); if (m) m.delete(id); };
  };
  const emit = (event, payload) =>
    invoke('plugin:event|emit', { event, payload: payload === undefined ? null : payload });
  const dispatch = (event, payload) => {
    const m = listeners.get(event);
    if (!m) return;
    for (const [id, cb] of [...m]) {
      try { cb({ event, id, payload }); } catch (e) { console.error(e); }
    }
  };
  const convertFileSrc = (path) => __FILE_ORIGIN__ + '/' + encodeURIComponent(path);
  Object.defineProperty(window, '__QUILLO_IPC__', {
    value: Object.freeze({ invoke, listen, emit, convertFileSrc, __dispatch: dispatch }),
    writable: false, configurable: false, enumerable: false,
  });
})();)JS";

std::string js_string(const std::string& s) { return dump_json(Json(s)); }

std::string replace_all(std::string text, std::string_view what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

std::string ok_envelope(const Json& value) { return dump_json(Json{{"ok", value}}); }
std::string err_text(const std::string& text) { return dump_json(Json{{"err", text}}); }
std::string err_record(const AppError& e) {
  return dump_json(Json{{"err", Json{{"kind", e.wire_kind()}, {"message", e.to_string()}}}});
}

// The reply handle of one message. It may be answered from any thread and is answered exactly
// once; one dropped unanswered still answers, so the page never waits forever.
class ReplySlot {
public:
  ReplySlot(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ReplySlot(const ReplySlot&) = delete;
  ReplySlot& operator=(const ReplySlot&) = delete;
  ~ReplySlot() {
    if (!answered_.exchange(true))
      send(err_record(AppError::internal("the command ended without an answer")));
  }

  void answer(std::string envelope) {
    if (answered_.exchange(true)) return;
    send(std::move(envelope));
  }

private:
  struct Pending {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::string envelope;
  };

  static gboolean deliver(gpointer data) {
    auto* p = static_cast<Pending*>(data);
    JSCValue* value = jsc_value_new_string(p->context, p->envelope.c_str());
    webkit_script_message_reply_return_value(p->reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(p->reply);
    g_object_unref(p->context);
    delete p;
    return G_SOURCE_REMOVE;
  }

  // WebKit objects are only touched on the main thread.
  void send(std::string envelope) {
    g_main_context_invoke(nullptr, deliver, new Pending{reply_, context_, std::move(envelope)});
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> answered_{false};
};

struct HandlerData {
  Shell* shell;
  PageWindow* page;
};

// Framework commands the shell answers itself. Returns false for a key it does not bear.
bool run_plugin_command(Shell& shell, PageWindow& caller, const std::string& key, const Json& args,
                        ReplySlot& reply) {
  if (key == "plugin:event|emit") {
    std::string event = args.contains("event") && args["event"].is_string() ? args["event"].get<std::string>() : "";
    if (!is_valid_event_name(event)) {
      reply.answer(err_text("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."));
      return true;
    }
    Json payload = args.contains("payload") ? args["payload"] : Json(nullptr);
    deliver_event(shell, event, dump_json(payload));
    reply.answer(ok_envelope(nullptr));
    return true;
  }
  if (key == "plugin:opener|open_url") {
    // The page's choice of program ("with") is ignored: only the system's default opener runs.
    std::string url = args.contains("url") && args["url"].is_string() ? args["url"].get<std::string>() : "";
    if (open_external_uri(url))
      reply.answer(ok_envelope(nullptr));
    else
      reply.answer(err_text(fmt::format("Not allowed to open url {}", url)));
    return true;
  }

  // Read-only window queries, by label (the caller's own window when none is given).
  static const char* const kWindowQueries[] = {"plugin:window|get_all_windows", "plugin:window|is_visible",
                                               "plugin:window|is_focused",      "plugin:window|is_decorated",
                                               "plugin:window|is_resizable",    "plugin:window|title",
                                               "plugin:window|is_always_on_top", "plugin:window|inner_size",
                                               "plugin:window|scale_factor"};
  if (std::find(std::begin(kWindowQueries), std::end(kWindowQueries), key) == std::end(kWindowQueries))
    return false;
  if (key == "plugin:window|get_all_windows") {
    Json labels = Json::array();
    for (const auto& p : shell.pages) labels.push_back(p->config.label);
    reply.answer(ok_envelope(labels));
    return true;
  }
  std::string label = args.contains("label") && args["label"].is_string() ? args["label"].get<std::string>()
                                                                          : caller.config.label;
  PageWindow* target = shell.page(label);
  if (!target) {
    reply.answer(err_text(fmt::format("window not found: {}", label)));
    return true;
  }
  GtkWindow* w = target->window;
  Json value;
  if (key == "plugin:window|is_visible") value = bool(gtk_widget_get_visible(GTK_WIDGET(w)));
  else if (key == "plugin:window|is_focused") value = bool(gtk_window_is_active(w));
  else if (key == "plugin:window|is_decorated") value = bool(gtk_window_get_decorated(w));
  else if (key == "plugin:window|is_resizable") value = bool(gtk_window_get_resizable(w));
  else if (key == "plugin:window|title") value = std::string(gtk_window_get_title(w) ? gtk_window_get_title(w) : "");
  else if (key == "plugin:window|is_always_on_top") value = target->config.always_on_top;
  else if (key == "plugin:window|scale_factor") value = gtk_widget_get_scale_factor(GTK_WIDGET(w));
  else if (key == "plugin:window|inner_size") {
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    value = Json{{"width", width}, {"height", height}};
  }
  reply.answer(ok_envelope(value));
  return true;
}

void handle_message(Shell& shell, PageWindow& page, const std::string& text, std::shared_ptr<ReplySlot> reply) {
  Json msg = Json::parse(text, nullptr, false);
  if (msg.is_discarded() || !msg.is_object() || !msg.contains("token") || !msg["token"].is_string() ||
      msg["token"].get<std::string>() != shell.token) {
    // Not from our top-frame script (a subframe, or a page script posting directly).
    log::warn(kLogTarget, "bridge message refused: no valid token", {{"window", page.config.label}});
    reply->answer(err_text("IPC call refused: not from the top frame"));
    return;
  }
  if (!msg.contains("cmd") || !msg["cmd"].is_string()) {
    reply->answer(err_text("IPC call refused: no command name"));
    return;
  }
  std::string cmd = msg["cmd"].get<std::string>();
  Json args = msg.contains("args") ? msg["args"] : Json::object();
  if (args.is_null()) args = Json::object();

  const char* uri = webkit_web_view_get_uri(page.view);
  std::string page_uri = uri ? uri : "";
  bool local = page_uri.starts_with(std::string(kAppOrigin) + "/");
  auto origin = local ? CallOrigin::app() : CallOrigin::remote(page_uri);
  auto access = check_command_access(shell.context.permissions, cmd, page.config.label, page.config.label, origin);
  if (!access.allowed) {
    reply->answer(err_text(access.refusal));
    return;
  }

  try {
    if (cmd.starts_with("plugin:")) {
      if (!run_plugin_command(shell, page, cmd, args, *reply))
        reply->answer(err_text(fmt::format("Command {} not found", cmd)));
      return;
    }
    bool known = invoke_dispatcher(shell.app, cmd, std::move(args), page.config.label,
                                   [reply](std::string envelope) { reply->answer(std::move(envelope)); });
    if (!known) reply->answer(err_text(fmt::format("Command {} not found", cmd)));
  } catch (const std::exception& e) {
    log::error(kLogTarget, "command failed with an exception", {{"command", cmd}, {"error", e.what()}});
    reply->answer(err_record(AppError::internal(e.what())));
  } catch (...) {
    log::error(kLogTarget, "command failed with an exception", {{"command", cmd}});
    reply->answer(err_record(AppError::internal("unknown exception")));
  }
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer user_data) {
  auto* data = static_cast<HandlerData*>(user_data);
  auto slot = std::make_shared<ReplySlot>(reply, jsc_value_get_context(value));
  std::string text;
  if (jsc_value_is_string(value)) {
    char* s = jsc_value_to_string(value);
    text = s ? s : "";
    g_free(s);
  }
  handle_message(*data->shell, *data->page, text, std::move(slot));
  return TRUE;
}

class MainThreadEventSink final : public EventSink {
public:
  explicit MainThreadEventSink(Shell& shell) : shell_(shell) {}
  void deliver(const std::string& name, const std::string& payload_json) override {
    struct Event {
      Shell* shell;
      std::string name, payload;
    };
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          std::unique_ptr<Event> e(static_cast<Event*>(data));
          deliver_event(*e->shell, e->name, e->payload);
          return G_SOURCE_REMOVE;
        },
        new Event{&shell_, name, payload_json});
  }

private:
  Shell& shell_;
};

}  // namespace

void install_bridge(Shell& shell, PageWindow& page, WebKitUserContentManager* ucm) {
  std::string source = replace_all(kBridgeScript, "__TOKEN__", js_string(shell.token));
  source = replace_all(source, "__FILE_ORIGIN__", js_string(std::string(kFileScheme) + "://localhost"));
  const char* allow[] = {"quillo://localhost/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);

  auto* data = new HandlerData{&shell, &page};  // lives as long as the window: the whole process
  g_signal_connect(ucm, "script-message-with-reply-received::quillo", G_CALLBACK(on_script_message), data);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kHandlerName, nullptr);
}

void deliver_event(Shell& shell, const std::string& name, const std::string& payload_json) {
  // Both go into a script: only a valid name and well-formed JSON ever get there.
  if (!is_valid_event_name(name) || !Json::accept(payload_json)) {
    log::error(kLogTarget, "event dropped: bad name or payload", {{"event", name}});
    return;
  }
  std::string script = fmt::format("window.__QUILLO_IPC__&&window.__QUILLO_IPC__.__dispatch({},{});",
                                   js_string(name), payload_json);
  for (const auto& page : shell.pages)
    webkit_web_view_evaluate_javascript(page->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::shared_ptr<EventSink> make_event_sink(Shell& shell) { return std::make_shared<MainThreadEventSink>(shell); }

}  // namespace quillo::shell
