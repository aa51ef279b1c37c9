/*
 * Runs the co-pilot chat: stores the user's message, drives the model through a bounded series of
 * tool-calling steps and handles what the user decides about queued proposals. `chat_send` does
 * the quick part on the caller's side, builds an `AgentTurn` and posts it to the blocking pool, so
 * the page gets the thread id at once and the reply arrives as events. `run_agent_loop` streams
 * one step at a time, passes tool calls to `answer_call`, appends calls and answers to the
 * conversation and ends through `finish_turn`, or with an error event when the stream fails.
 * Proposals that need approval go into the shared `PendingActions`, where the apply and reject
 * commands later look them up by local id.
 */
#include "commands/chat.hpp"

#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "ai/config.hpp"
#include "ai/dispatch.hpp"
#include "ai/prompt.hpp"
#include "ai/providers/common.hpp"
#include "ai/tools.hpp"
#include "app/event_names.hpp"
#include "db/chat.hpp"
#include "db/error_words.hpp"
#include "db/settings.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/table.hpp"
#include "log/log.hpp"
#include "model/json_forms.hpp"
#include "model/side_records.hpp"
#include "model/text.hpp"
#include "runtime/runtime.hpp"

namespace quillo {

namespace {

constexpr const char* kChatTarget = "quillo_lib::commands::chat";
using ai::SortedJson;

// The outcome of sending is dropped on purpose: a turn goes on, and its reply is still stored,
// even if an event could not be delivered.
void emit(App& app, std::string_view name, const SortedJson& payload) { (void)emit_json_event(app, name, Json(payload)); }

void emit_error(App& app, const std::string& thread_id, const std::string& text) {
  emit(app, event::kChatError, SortedJson{{"error", text}, {"thread_id", thread_id}});
}

// Given to the model as the answer to a call that became a proposal, since a function call needs
// some response even though nothing has been applied yet.
const SortedJson kPendingResponse{
    {"status", "pending_user_confirmation"},
    {"note", "This action is queued and awaiting user approval. Do not chain follow-up actions that depend on it."}};

// What one step of the model produced, filled by the stream callback.
struct StepOutput {
  // Guards the fields below: the stream callback writes them under it and the agent loop reads
  // them under it once the provider's call has returned.
  std::mutex mu;
  std::string text;
  std::vector<ai::FunctionCall> calls;
  bool cut = false;  // the model stopped at its output token limit
};

// Said in the reply, shown and stored, when the model stopped at its output token limit.
constexpr const char* kCutNote = "*Cut short: the answer reached the model's length limit.*";

// The words that end a reply cut at the token limit: a code block left open is closed first, so
// the note reads as a note.
std::string cut_note_after(const std::string& reply) {
  // An odd number of fences means the last block is still open. For "Look:\n```cpp\nint a" the
  // count is 1, so the note is preceded by "\n```" and a blank line; with two fences only the
  // blank line is added, and an empty reply yields the bare note. The search resumes three
  // characters after a hit, so overlapping backticks are not counted twice.
  std::size_t fences = 0;
  for (auto at = reply.find("```"); at != std::string::npos; at = reply.find("```", at + 3)) ++fences;
  std::string out = fences % 2 == 1 ? "\n```" : "";
  if (!reply.empty()) out += "\n\n";
  return out + kCutNote;
}

// What stands for a message that was only a picture: the services refuse empty text, and the
// picture itself is not kept.
constexpr const char* kPictureOnly = "(picture)";

// Text of white space alone counts as blank. Sending and replaying history both use this test, so
// they agree on which messages were pictures only.
bool blank(std::string_view text) { return trim_space(text).empty(); }

// The tool calls of a turn that failed, each distinct failure once with how often it came: a
// model that keeps calling a failing tool is told every time, the user once.
class ToolFailures {
public:
  void add(const std::string& tool, const std::string& text) {
    // Two failures are the same only when both tool and text match; the list keeps the order in
    // which they first came.
    for (auto& f : failures_) {
      if (f.tool == tool && f.text == text) {
        ++f.count;
        return;
      }
    }
    failures_.push_back({tool, text, 1});
  }
  // Sends the gathered failures and empties the list, so a second call sends nothing. Three
  // identical failures of one tool become one message saying it failed 3 times; a single failure
  // is sent as its bare text. The agent loop calls this on each way out, before the event that
  // ends the turn.
  void report(App& app, const std::string& thread_id) {
    for (const auto& f : failures_) {
      if (f.count == 1) emit_error(app, thread_id, f.text);
      else emit_error(app, thread_id, fmt::format("the co-pilot's calls to `{}` failed {} times: {}", f.tool, f.count, f.text));
    }
    failures_.clear();
  }

private:
  struct Failure {
    std::string tool;
    std::string text;
    int count = 0;
  };
  std::vector<Failure> failures_;
};

// Answers one tool call; true in `queued` when it became a proposal for the user.
SortedJson answer_call(AgentTurn& turn, const ai::FunctionCall& call, bool& queued, ToolFailures& failures) {
  App& app = *turn.app;
  // Arguments that are no JSON are told as such, to the model and the user, before any tool
  // reads them as missing.
  if (call.args_error) {
    std::string text =
        AppError::bad_input(fmt::format("the arguments of `{}` are not JSON: {}", call.name, *call.args_error)).to_string();
    log::warn(kChatTarget, "tool arguments are not JSON", {{"tool", call.name}, {"error", text}});
    failures.add(call.name, text);
    return SortedJson{{"error", text}};
  }
  if (ai::is_inline_tool(call.name)) {
    SortedJson value;
    auto r = ai::run_inline_tool(app, call.name, call.args);
    if (r) {
      value = std::move(r).value();
    } else {
      log::warn(kChatTarget, "inline tool failed", {{"tool", call.name}, {"error", r.error().to_string()}});
      // The error goes to the model inside "result" and is not added to `failures`, so the user
      // gets no error event for a failed inline tool.
      value = SortedJson{{"error", r.error().to_string()}};
    }
    log::info(kChatTarget, "inline tool executed", {{"tool", call.name}});
    return SortedJson{{"result", std::move(value)}};
  }
  auto proposal = ai::propose_action(app, call.name, call.args);
  if (!proposal) {
    std::string text = proposal.error().to_string();
    log::warn(kChatTarget, "propose failed", {{"tool", call.name}, {"error", text}});
    failures.add(call.name, text);
    return SortedJson{{"error", text}};
  }
  ai::ProposedAction p = std::move(proposal).value();
  // Both conditions must hold: with auto-apply on, an action type that needs confirmation is still
  // queued.
  if (turn.auto_apply && !ai::needs_confirmation(p.action_type)) {
    auto applied = ai::apply_proposal(app, p);
    if (!applied) {
      std::string text = applied.error().to_string();
      log::warn(kChatTarget, "apply failed", {{"tool", call.name}, {"error", text}});
      failures.add(call.name, text);
      return SortedJson{{"error", text}};
    }
    log::info(kChatTarget, "auto-applied", {{"tool", call.name}, {"action_type", p.action_type}});
    // Sent after the change has succeeded. The applied record is copied into the event here and
    // moved into the model's answer below, so the order of the two matters.
    emit(app, event::kChatToolApplied,
         SortedJson{{"applied", applied.value()}, {"preview", p.preview}, {"thread_id", turn.thread_id}});
    ai::emit_domain_event(app, p.action_type);
    return SortedJson{{"result", std::move(applied).value()}};
  }
  // The JSON is taken before `p` is moved into the pending store; after the move its fields could
  // no longer be relied on.
  SortedJson proposed = p.to_json();
  // Stored before the event goes out, so a page that answers the proposal immediately finds it
  // there.
  turn.pending->put(std::move(p), turn.thread_id);
  emit(app, event::kChatToolProposed, SortedJson{{"proposed", std::move(proposed)}, {"thread_id", turn.thread_id}});
  // Only ever set, never cleared here: one queued call among several marks the whole step as
  // queued. The caller starts it at false.
  queued = true;
  return kPendingResponse;
}

constexpr const char* kReplyThreadGone = "the conversation was deleted before its reply came, so the reply was not kept";

// `cut`: the last step stopped at the model's token limit; the reply says so, as shown and as stored.
void finish_turn(AgentTurn& turn, std::string reply, bool cut = false) {
  App& app = *turn.app;
  // The empty message id stays in place when there is no reply to store; a stored reply replaces
  // it below.
  SortedJson done{{"message_id", ""}, {"thread_id", turn.thread_id}};
  if (cut) {
    std::string note = cut_note_after(reply);
    // The note is streamed as one more piece and also appended to `reply`, so what the page has
    // shown matches what is stored.
    emit(app, event::kChatStream, SortedJson{{"delta", note}, {"thread_id", turn.thread_id}});
    reply += note;
    done["cut"] = true;
  }
  // Reached when the model gave no text, for example when it only made a call that was queued. No
  // empty message is stored, but the page still learns that the turn is over. A cut turn does not
  // come here, since its note makes the reply non-empty.
  if (reply.empty()) {
    emit(app, event::kChatDone, done);
    return;
  }
  auto stored = insert_chat_message(app.db, app.now(), turn.thread_id, "model", reply, std::nullopt);
  if (!stored) {
    log::error(kChatTarget, "storing the reply failed", {{"thread_id", turn.thread_id}, {"error", stored.error().to_string()}});
    // A failed store ends the turn with an error event in place of the done event. Not found is
    // taken to mean that the thread was deleted while the model was answering, and gets its own
    // wording.
    emit_error(app, turn.thread_id, stored.error().kind() == AppError::Kind::NotFound
                                        ? std::string(kReplyThreadGone)
                                        : in_user_words(stored.error()).to_string());
    return;
  }
  done["message_id"] = stored->id;
  emit(app, event::kChatDone, done);
}

}  // namespace

SortedJson history_to_contents(const std::vector<ChatMessage>& messages) {
  SortedJson out = SortedJson::array();
  for (const auto& m : messages) {
    // Messages of other roles are skipped, so they do not reach the model.
    if (m.role != "user" && m.role != "model") continue;
    const std::string& text = m.role == "user" && blank(m.content) ? std::string(kPictureOnly) : m.content;
    out.push_back(SortedJson{{"role", m.role}, {"parts", SortedJson::array({SortedJson{{"text", text}}})}});
  }
  return out;
}

void run_agent_loop(AgentTurn turn) {
  App& app = *turn.app;
  std::string reply;
  ToolFailures failures;
  // With a limit of 5, steps 0 to 4 run. Tool calls made in step 4 are still carried out, but no
  // further model step reads their answers.
  for (int step = 0; step < kMaxAgentSteps; ++step) {
    log::info(kChatTarget, "agent step start", {{"step", step}, {"thread_id", turn.thread_id}});
    // Fresh for each step, so text and calls of an earlier step are not counted again. The
    // callback shares ownership, which keeps the output alive for as long as the provider holds a
    // copy of the callback.
    auto out = std::make_shared<StepOutput>();
    std::string thread_id = turn.thread_id;
    auto on_event = [&app, thread_id, out](ai::StreamEvent ev) {
      if (auto* delta = std::get_if<ai::TextDelta>(&ev)) {
        // An empty piece is no sign of the reply: the page would take it for the first word.
        if (delta->text.empty()) return;
        {
          // Held for the append alone; the event below is sent after the lock is released.
          std::lock_guard lock(out->mu);
          out->text += delta->text;
        }
        emit(app, event::kChatStream, SortedJson{{"delta", delta->text}, {"thread_id", thread_id}});
      } else if (auto* call = std::get_if<ai::FunctionCall>(&ev)) {
        // Sent before the call is moved into the list, since the move may leave its name and
        // arguments empty.
        emit(app, event::kChatToolCallRaw, SortedJson{{"args", call->args}, {"name", call->name}});
        std::lock_guard lock(out->mu);
        out->calls.push_back(std::move(*call));
      } else if (auto* err = std::get_if<ai::ErrorEvent>(&ev)) {
        log::error(kChatTarget, "chat stream error", {{"thread_id", thread_id}, {"error", err->text}});
        // Tells the user but does not stop the step: whether the turn failed is decided by the
        // status that `chat` returns.
        emit_error(app, thread_id, err->text);
      } else if (auto* done = std::get_if<ai::Done>(&ev); done && done->cut) {
        std::lock_guard lock(out->mu);
        out->cut = true;
      }
    };
    auto status = turn.provider->chat(turn.system_prompt, turn.contents, turn.tools, on_event);
    if (!status.ok()) {
      std::string text = status.error().to_string();
      log::error(kChatTarget, "agent step: stream errored", {{"error", text}});
      // Text already shown for this turn is no whole answer: the page marks it as cut, and
      // nothing of it is stored.
      bool streamed = !reply.empty();
      {
        // `reply` holds only the finished steps, so the text of the failing step has to be looked
        // up here to know whether the page has already shown some.
        std::lock_guard lock(out->mu);
        streamed = streamed || !out->text.empty();
      }
      failures.report(app, turn.thread_id);
      SortedJson payload{{"error", text}, {"thread_id", turn.thread_id}};
      if (streamed) payload["cut"] = true;
      emit(app, event::kChatError, payload);
      return;
    }
    std::string text;
    std::vector<ai::FunctionCall> calls;
    bool cut = false;
    {
      std::lock_guard lock(out->mu);
      text = out->text;
      calls = out->calls;
      cut = out->cut;
    }
    // Text of all steps is joined in order with nothing between, exactly as it was streamed, and
    // is stored as a single message.
    reply += text;
    log::debug(kChatTarget, "agent step complete", {{"step", step}, {"text_chars", text.size()}, {"fn_calls", calls.size()}});
    if (cut) {
      // Calls the model wrote as it ran out of room may be missing their ends: none is run.
      log::warn(kChatTarget, "agent step cut at the token limit", {{"step", step}, {"fn_calls_dropped", calls.size()}});
      failures.report(app, turn.thread_id);
      return finish_turn(turn, std::move(reply), true);
    }
    // A step without tool calls is the model's final answer.
    if (calls.empty()) {
      failures.report(app, turn.thread_id);
      return finish_turn(turn, reply);
    }

    // The model's own turn is rebuilt from its text and calls, because the next request carries
    // the whole conversation. A step that only made calls gets no text part.
    SortedJson model_parts = SortedJson::array();
    if (!text.empty()) model_parts.push_back(SortedJson{{"text", text}});
    // The service's own call ids travel back with the calls and their answers.
    for (const auto& c : calls) {
      SortedJson part{{"functionCall", {{"name", c.name}, {"args", c.args}}}};
      if (!c.id.empty()) part["functionCall"]["id"] = c.id;
      // Passed back unchanged with the call it came with, and left out when the service gave none.
      if (c.thought_signature) part["thoughtSignature"] = *c.thought_signature;
      model_parts.push_back(std::move(part));
    }
    bool queued = false;
    SortedJson reply_parts = SortedJson::array();
    // Each call gets one answer, in the order of the calls, including calls that failed or were
    // queued. Calls run one after another, so a later one sees the effects of an earlier one.
    for (const auto& c : calls) {
      SortedJson response = answer_call(turn, c, queued, failures);
      SortedJson part{{"functionResponse", {{"name", c.name}, {"response", std::move(response)}}}};
      if (!c.id.empty()) part["functionResponse"]["id"] = c.id;
      reply_parts.push_back(std::move(part));
    }
    // The calls must come before their answers; the answers travel in a turn with the role "user".
    turn.contents.push_back(SortedJson{{"role", "model"}, {"parts", std::move(model_parts)}});
    turn.contents.push_back(SortedJson{{"role", "user"}, {"parts", std::move(reply_parts)}});
    // The remaining calls of the step have been answered by now, but no new step starts: the model
    // should not build on an action the user may still reject.
    if (queued) {
      failures.report(app, turn.thread_id);
      return finish_turn(turn, reply);
    }
  }
  // The reply so far is kept even when the step budget ends the turn.
  log::warn(kChatTarget, "agent loop hit MAX_AGENT_STEPS, stopping");
  failures.report(app, turn.thread_id);
  finish_turn(turn, reply);
}

struct ThreadArgs {
  std::string thread_id;
};
QUILLO_DESCRIBE_CALL(ThreadArgs, QUILLO_ARG(ThreadArgs, thread_id, "threadId"));
// Without a thread id a new thread is started; missing images are read as an empty list.
struct ChatSendArgs {
  OptStr thread_id;
  std::string user_message;
  std::optional<std::vector<ChatImage>> images;
};
QUILLO_DESCRIBE_CALL(ChatSendArgs, QUILLO_ARG(ChatSendArgs, thread_id, "threadId"),
                     QUILLO_ARG(ChatSendArgs, user_message, "userMessage"), QUILLO_ARG(ChatSendArgs, images, "images"));
struct LocalActionArgs {
  std::string local_id;
};
QUILLO_DESCRIBE_CALL(LocalActionArgs, QUILLO_ARG(LocalActionArgs, local_id, "localId"));
struct AppliedActionArgs {
  std::string applied_id;
};
QUILLO_DESCRIBE_CALL(AppliedActionArgs, QUILLO_ARG(AppliedActionArgs, applied_id, "appliedId"));

namespace {

Result<Json> list_chat_threads(CallContext& ctx, const Json&) {
  return Json(QTRY(select_chat_threads(required_db(ctx))));
}

Result<Json> get_chat_thread(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto id = read_call_args<ThreadArgs>(ctx, args).thread_id;
  return Json(QTRY(list_chat_messages(db, id)));
}

Result<Json> delete_chat_thread(CallContext& ctx, const Json& args) {
  const Db& db = required_db(ctx);
  auto id = read_call_args<ThreadArgs>(ctx, args).thread_id;
  return unit_result_to_ipc_result(delete_chat_thread_rows(db, id));
}

Result<Json> chat_send(CallContext& ctx, const Json& args) {
  App& app = ctx.app;
  const Db& db = required_db(ctx);
  auto pending = required_state<ai::PendingActions>(ctx, "pending");
  auto call = read_call_args<ChatSendArgs>(ctx, args);
  auto given_thread = std::move(call.thread_id);
  auto user_message = std::move(call.user_message);
  auto images = std::move(call.images).value_or(std::vector<ChatImage>{});
  // An image the chosen service does not take is refused before anything is stored or sent.
  std::vector<std::string> image_types;
  for (const auto& img : images) image_types.push_back(img.mime_type);
  QTRY(ai::providers::check_image_types(QTRY(read_ai_provider(db)), image_types));

  // Only a call without a thread id creates a thread, and the new id is returned to the page at
  // the end.
  std::string thread_id = given_thread ? *given_thread : QTRY(insert_chat_thread(db, app.now(), std::nullopt)).id;
  // Stored before the model is asked, and no later step here removes it again. Its id is needed
  // below to tell it apart from the earlier messages.
  ChatMessage stored = QTRY(insert_chat_message(db, app.now(), thread_id, "user", user_message, std::nullopt));
  std::string system = QTRY(ai::build_system_prompt(db, *app.clock));
  auto messages = QTRY(list_chat_messages(db, thread_id));
  // The new message is added by hand further down, with its pictures, which the stored history
  // does not carry. Left in the list, it would reach the model twice.
  std::erase_if(messages, [&](const ChatMessage& m) { return m.id == stored.id; });
  SortedJson contents = history_to_contents(messages);
  // A picture sent alone goes without a text part: the services refuse an empty one.
  SortedJson parts = SortedJson::array();
  // The parts are never left empty: a blank message with one picture sends just the picture, while
  // a blank message without pictures still sends its text part.
  if (!blank(user_message) || images.empty()) parts.push_back(SortedJson{{"text", user_message}});
  for (const auto& img : images)
    parts.push_back(SortedJson{{"inline_data", {{"mime_type", img.mime_type}, {"data", img.data}}}});
  contents.push_back(SortedJson{{"role", "user"}, {"parts", std::move(parts)}});
  auto auto_apply_setting = QTRY(settings_get(db, setting_key::ai_auto_apply));
  // Off unless the stored value is exactly "true"; a missing setting counts as off.
  bool auto_apply = auto_apply_setting && *auto_apply_setting == "true";
  ai::AiConfig config = QTRY(ai::load_ai_config(app));
  log::info(kChatTarget, "chat_send dispatching",
            {{"image_count", images.size()},
             {"thread_id", thread_id},
             {"provider", config.provider},
             {"model", config.model},
             {"has_key", config.api_key.has_value()},
             {"auto_apply", auto_apply},
             {"user_msg_chars", user_message.size()}});
  // Copied because `config` is moved into `build_provider`, and the failure log below still needs
  // the name.
  std::string provider_name = config.provider;
  auto provider = ai::build_provider(app, std::move(config));
  if (!provider) {
    log::error(kChatTarget, "build provider failed", {{"provider", provider_name}, {"error", provider.error().to_string()}});
    return std::move(provider).error();
  }
  // The turn owns its provider through a `unique_ptr` and cannot be copied; holding it by
  // `shared_ptr` keeps the posted lambda copyable. The task then moves the contents out, so it may
  // run only once.
  auto turn = std::make_shared<AgentTurn>();
  turn->app = &app;
  turn->thread_id = thread_id;
  turn->system_prompt = std::move(system);
  turn->contents = std::move(contents);
  turn->tools = ai::build_tool_declarations();
  turn->provider = std::move(provider).value();
  turn->pending = std::move(pending);
  turn->auto_apply = auto_apply;
  // The model turn waits on the network: it runs on the blocking pool, and nothing waits for it.
  runtime::post_blocking([turn] { run_agent_loop(std::move(*turn)); });
  // Returned while the turn may still be running; the page matches the later events to the
  // conversation by this id.
  return Json(thread_id);
}

Result<Json> chat_apply_action(CallContext& ctx, const Json& args) {
  App& app = ctx.app;
  // Called for its check alone: the handler needs an open database but does not use the handle
  // itself.
  required_db(ctx);
  auto pending = required_state<ai::PendingActions>(ctx, "pending");
  auto local_id = read_call_args<LocalActionArgs>(ctx, args).local_id;
  auto taken = ai::take_pending_proposal(*pending, local_id);
  if (!taken) return AppError::ai("no such proposal");
  // On failure the handler returns here, so neither the domain event nor the applied event is sent
  // for a change that did not happen.
  SortedJson applied = QTRY(ai::apply_proposal(app, taken->action, taken->chat_message_id));
  ai::emit_domain_event(app, taken->action.action_type);
  SortedJson event{{"applied", applied}, {"preview", taken->action.preview}};
  // The thread is optional on a pending entry; the key is left out when there is none, not sent as
  // null.
  if (taken->thread_id) event["thread_id"] = *taken->thread_id;
  emit(app, event::kChatToolApplied, event);
  return Json(applied);
}

Result<Json> chat_reject_action(CallContext& ctx, const Json& args) {
  auto pending = required_state<ai::PendingActions>(ctx, "pending");
  auto local_id = read_call_args<LocalActionArgs>(ctx, args).local_id;
  (void)ai::take_pending_proposal(*pending, local_id);
  // Succeeds whether or not a proposal was found, so rejecting the same one twice is no error.
  return Json();
}

Result<Json> chat_undo_action(CallContext& ctx, const Json& args) {
  required_db(ctx);
  auto id = read_call_args<AppliedActionArgs>(ctx, args).applied_id;
  QTRY(ai::undo_applied_action(ctx.app, id));
  // The undo result is not examined for the kind of record it touched, so all three kinds are
  // announced and the pages can refresh whichever they show. Nothing is announced when the undo
  // fails.
  for (auto name : {event::kTaskUpdated, event::kProjectUpdated, event::kNoteUpdated}) (void)emit_app_event(ctx.app, name);
  return Json();
}

}  // namespace

// The type in `answers` has to follow what the handler returns: `chat_send` answers the thread id
// as a string, and the handlers that return an empty `Json()` are declared with `nullptr_t`.
void register_chat_commands(CommandTable& table) {
  // chat_send reads the key store and chat_apply_action may wait on the main window: both wait.
  table.add("chat_send", RunMode::Blocking, chat_send).takes<ChatSendArgs>().answers<std::string>();
  table.add("chat_apply_action", RunMode::Blocking, chat_apply_action).takes<LocalActionArgs>().answers<AppliedAction>();
  table.add("chat_reject_action", RunMode::Task, chat_reject_action).takes<LocalActionArgs>().answers<std::nullptr_t>();
  table.add("chat_undo_action", RunMode::Blocking, chat_undo_action).takes<AppliedActionArgs>().answers<std::nullptr_t>();
  table.add("list_chat_threads", RunMode::Task, list_chat_threads).takes().answers<std::vector<ChatThread>>();
  table.add("get_chat_thread", RunMode::Task, get_chat_thread).takes<ThreadArgs>().answers<std::vector<ChatMessage>>();
  table.add("delete_chat_thread", RunMode::Task, delete_chat_thread).takes<ThreadArgs>().answers<std::nullptr_t>();
}

}  // namespace quillo
