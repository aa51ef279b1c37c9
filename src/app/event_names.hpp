#pragma once
// The name of every event the back end sends to the windows, in one place: emitters use these
// constants, and the contract test writes the whole list for the page to compare with its event
// map. Payloads are described where each event is sent.
#include <array>
#include <string_view>

namespace quillo::event {

inline constexpr std::string_view kTaskCreated = "task:created";
inline constexpr std::string_view kTaskUpdated = "task:updated";
inline constexpr std::string_view kTaskDeleted = "task:deleted";
inline constexpr std::string_view kTasksReordered = "tasks:reordered";
inline constexpr std::string_view kProjectCreated = "project:created";
inline constexpr std::string_view kProjectUpdated = "project:updated";
inline constexpr std::string_view kProjectDeleted = "project:deleted";
inline constexpr std::string_view kNoteCreated = "note:created";
inline constexpr std::string_view kNoteUpdated = "note:updated";
inline constexpr std::string_view kNoteDeleted = "note:deleted";
inline constexpr std::string_view kHabitCreated = "habit:created";
inline constexpr std::string_view kHabitUpdated = "habit:updated";
inline constexpr std::string_view kHabitDeleted = "habit:deleted";
inline constexpr std::string_view kHabitCheckin = "habit:checkin";
inline constexpr std::string_view kHabitUncheckin = "habit:uncheckin";
inline constexpr std::string_view kSavedViewCreated = "saved_view:created";
inline constexpr std::string_view kSavedViewDeleted = "saved_view:deleted";
inline constexpr std::string_view kSkillChanged = "skill:changed";
inline constexpr std::string_view kTimerTick = "timer:tick";
inline constexpr std::string_view kTimerPhaseChange = "timer:phase_change";
inline constexpr std::string_view kTimerStopped = "timer:stopped";
inline constexpr std::string_view kWindowMode = "window:mode";
// A move of a window handed to the window manager is over; the payload is the window's label.
inline constexpr std::string_view kWindowMoveEnded = "window:move_ended";
inline constexpr std::string_view kChatStream = "chat:stream";
inline constexpr std::string_view kChatToolCallRaw = "chat:tool_call_raw";
inline constexpr std::string_view kChatToolProposed = "chat:tool_proposed";
inline constexpr std::string_view kChatToolApplied = "chat:tool_applied";
inline constexpr std::string_view kChatError = "chat:error";
inline constexpr std::string_view kChatDone = "chat:done";
inline constexpr std::string_view kTrayStartBlitz = "tray:start_blitz";
inline constexpr std::string_view kQuickCapture = "quick:capture";
inline constexpr std::string_view kCaptureOpen = "capture:open";
inline constexpr std::string_view kResultOpen = "result:open";
inline constexpr std::string_view kRecurringSpawned = "recurring:spawned";
inline constexpr std::string_view kUpdaterProgress = "updater:progress";
inline constexpr std::string_view kWebviewEvent = "webview:event";
// The data file: a repair has begun (the pages reload when it is over); a statement found it
// damaged (told once; the next start repairs it).
inline constexpr std::string_view kDatabaseRepairing = "database:repairing";
inline constexpr std::string_view kDatabaseDamaged = "database:damaged";

inline constexpr std::array kAll = {
    kTaskCreated,     kTaskUpdated,      kTaskDeleted,       kTasksReordered,    kProjectCreated,
    kProjectUpdated,  kProjectDeleted,   kNoteCreated,       kNoteUpdated,       kNoteDeleted,
    kHabitCreated,    kHabitUpdated,     kHabitDeleted,      kHabitCheckin,      kHabitUncheckin,
    kSavedViewCreated, kSavedViewDeleted, kSkillChanged,     kTimerTick,         kTimerPhaseChange,
    kTimerStopped,    kWindowMode,       kChatStream,        kChatToolCallRaw,   kChatToolProposed,
    kChatToolApplied, kChatError,        kChatDone,          kTrayStartBlitz,    kQuickCapture,
    kCaptureOpen,     kResultOpen,       kRecurringSpawned,  kUpdaterProgress,   kWebviewEvent,
    kWindowMoveEnded, kDatabaseRepairing, kDatabaseDamaged,
};

}  // namespace quillo::event
