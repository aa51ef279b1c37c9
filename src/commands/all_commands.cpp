#include "ipc/table.hpp"

#include "commands/ai.hpp"
#include "commands/capture.hpp"
#include "commands/chat.hpp"
#include "commands/connectors/connectors.hpp"
#include "commands/database.hpp"
#include "commands/desktop.hpp"
#include "commands/embed.hpp"
#include "commands/habits.hpp"
#include "commands/log.hpp"
#include "commands/note_attachments.hpp"
#include "commands/notes.hpp"
#include "commands/notify.hpp"
#include "commands/page_helpers.hpp"
#include "commands/pdf_export.hpp"
#include "commands/prioritize.hpp"
#include "commands/projects.hpp"
#include "commands/recurring.hpp"
#include "commands/saved_views.hpp"
#include "commands/screen.hpp"
#include "commands/settings.hpp"
#include "commands/shell_calls.hpp"
#include "commands/skills.hpp"
#include "commands/stats.hpp"
#include "commands/sysnotif.hpp"
#include "commands/tasks.hpp"
#include "commands/timer.hpp"
#include "commands/triage.hpp"
#include "commands/updater.hpp"
#include "commands/vault.hpp"
#include "commands/voice.hpp"
#include "commands/window.hpp"

namespace quillo {

CommandTable build_command_table() {
  CommandTable t;
  // One call per file of this folder, by area: projects and tasks, the timer, recurring rules
  // and habits, settings and the AI keys and one-shot requests, the log, notifications and the
  // desktop, stats, notes with their attachments, embeddings and page helpers, windows, saved
  // views, the PDF export, the vault, the updater, the database, system notifications, triage,
  // prioritisation, capture, chat, skills, the screen, connectors, voice, and the calls the shell
  // answers itself.
  register_project_commands(t);
  register_task_commands(t);
  register_timer_commands(t);
  register_recurring_commands(t);
  register_habit_commands(t);
  register_settings_commands(t);
  register_ai_commands(t);
  register_log_commands(t);
  register_notify_commands(t);
  register_desktop_commands(t);
  register_stats_commands(t);
  register_note_commands(t);
  register_note_attachment_commands(t);
  register_embed_commands(t);
  register_page_helper_commands(t);
  register_window_commands(t);
  register_saved_view_commands(t);
  register_pdf_export_commands(t);
  register_vault_commands(t);
  register_updater_commands(t);
  register_database_commands(t);
  register_sysnotif_commands(t);
  register_triage_commands(t);
  register_prioritize_commands(t);
  register_capture_commands(t);
  register_chat_commands(t);
  register_skill_commands(t);
  register_screen_commands(t);
  register_connector_commands(t);
  register_voice_commands(t);
  register_shell_commands(t);
  return t;
}

const CommandTable& command_table() {
  static const CommandTable* table = new CommandTable(build_command_table());
  return *table;
}

}  // namespace quillo
