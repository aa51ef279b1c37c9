#pragma once
// Every event the back end sends to the windows, in one list: its constant, its name and its
// payload. Emitters use the constants; the contract test writes the list for the page to compare
// with its event map. A payload is written as a TypeScript type whose record names are the
// contract's records, `integer` a whole number and `unknown` what the back end does not describe.
#include <array>
#include <string_view>

namespace quillo::event {

// X(constant, name, payload)
#define QUILLO_EVENTS(X)                                                                                       \
  X(kTaskCreated, "task:created", "Task | null")                                                              \
  X(kTaskUpdated, "task:updated", "Task | null")                                                              \
  X(kTaskDeleted, "task:deleted", "string")                                                                   \
  X(kTasksReordered, "tasks:reordered", "null")                                                               \
  X(kProjectCreated, "project:created", "null")                                                               \
  X(kProjectUpdated, "project:updated", "null")                                                               \
  X(kProjectDeleted, "project:deleted", "null")                                                               \
  /* The note; null from senders that made or changed several. */                                            \
  X(kNoteCreated, "note:created", "Note | null")                                                              \
  X(kNoteUpdated, "note:updated", "Note | null")                                                              \
  X(kNoteDeleted, "note:deleted", "string | null")                                                            \
  X(kHabitCreated, "habit:created", "Habit")                                                                  \
  X(kHabitUpdated, "habit:updated", "Habit")                                                                  \
  X(kHabitDeleted, "habit:deleted", "string")                                                                 \
  X(kHabitCheckin, "habit:checkin", "string")                                                                 \
  X(kHabitUncheckin, "habit:uncheckin", "string")                                                             \
  X(kSavedViewCreated, "saved_view:created", "SavedView")                                                     \
  X(kSavedViewDeleted, "saved_view:deleted", "string")                                                        \
  X(kSkillChanged, "skill:changed", "null")                                                                   \
  X(kTimerTick, "timer:tick",                                                                                 \
    "{ task_id: string; elapsed_seconds: integer; displayed_elapsed_seconds: integer; mode: string;"          \
    " phase: string; paused: boolean; phase_target_secs: integer; generation: integer }")                     \
  X(kTimerPhaseChange, "timer:phase_change", "{ task_id: string; new_phase: string }")                        \
  X(kTimerStopped, "timer:stopped", "{ task_id: string; generation: integer }")                               \
  X(kWindowMode, "window:mode", "string")                                                                     \
  /* A move of a window handed to the window manager is over: the window's label. */                          \
  X(kWindowMoveEnded, "window:move_ended", "string")                                                          \
  X(kChatStream, "chat:stream", "{ delta: string; thread_id: string }")                                       \
  X(kChatToolCallRaw, "chat:tool_call_raw", "{ args: unknown; name: string }")                                \
  X(kChatToolProposed, "chat:tool_proposed",                                                                  \
    "{ proposed: { local_id: string; action_type: string; payload: unknown; preview: unknown };"              \
    " thread_id: string }")                                                                                   \
  /* No thread when the user applied a proposal (the command knows none). */                                  \
  X(kChatToolApplied, "chat:tool_applied", "{ applied: unknown; preview: unknown; thread_id?: string }")      \
  /* cut: the failure ended a turn whose text was already shown. */                                           \
  X(kChatError, "chat:error", "{ error: string; thread_id: string; cut?: boolean }")                          \
  /* cut: the model stopped at its token limit; the reply's last piece said so. */                            \
  X(kChatDone, "chat:done", "{ message_id: string; thread_id: string; cut?: boolean }")                       \
  X(kTrayStartBlitz, "tray:start_blitz", "null")                                                              \
  X(kQuickCapture, "quick:capture", "null")                                                                   \
  X(kCaptureOpen, "capture:open", "string")                                                                   \
  X(kResultOpen, "result:open", "{ label: string; result: string; source: string }")                          \
  /* The new task ids of a requested run; null from the nightly schedule. */                                  \
  X(kRecurringSpawned, "recurring:spawned", "string[] | null")                                                \
  X(kUpdaterProgress, "updater:progress",                                                                     \
    "{ event: string; data: { contentLength: integer | null } } | { event: string; data: { chunkLength: integer } }" \
    " | { event: string; data: unknown }")                                                                    \
  /* A connector window's recipe event, as recorded. */                                                       \
  X(kWebviewEvent, "webview:event",                                                                           \
    "{ provider: string; accountId: string; windowLabel: string; kind: string; payload: unknown; ts: integer }") \
  /* The data file: a repair has begun (the pages reload when it is over); a statement found it */            \
  /* damaged (told once; the next start repairs it); the disk failed to flush writes that are */              \
  /* made all the same (what the user is told). */                                                            \
  X(kDatabaseRepairing, "database:repairing", "null")                                                         \
  X(kDatabaseDamaged, "database:damaged", "null")                                                             \
  X(kDatabaseFlushFailed, "database:flush_failed", "string")

#define QUILLO_EVENT_CONSTANT(constant, name, payload) inline constexpr std::string_view constant = name;
QUILLO_EVENTS(QUILLO_EVENT_CONSTANT)
#undef QUILLO_EVENT_CONSTANT

struct Description {
  std::string_view name;
  std::string_view payload;
};

#define QUILLO_EVENT_DESCRIPTION(constant, name, payload) Description{name, payload},
inline constexpr std::array kDescribed = {QUILLO_EVENTS(QUILLO_EVENT_DESCRIPTION)};
#undef QUILLO_EVENT_DESCRIPTION

#define QUILLO_EVENT_NAME(constant, name, payload) constant,
inline constexpr std::array kAll = {QUILLO_EVENTS(QUILLO_EVENT_NAME)};
#undef QUILLO_EVENT_NAME

}  // namespace quillo::event
