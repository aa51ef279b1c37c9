// The command contract as the page sees it: for each command, its argument object (camelCase
// keys, records inside snake_case) and its result. `void` means the command takes none.

import type {
  AppliedAction,
  BiggestTask,
  UpdateOffer,
  CaptureResult,
  ChatImage,
  ChatMessage,
  ChatThread,
  ChildCount,
  ConnectorAccount,
  ConnectorProvider,
  DisplayInfo,
  EmbedResult,
  DatabaseState,
  ProjectTaskCount,
  CoffeeStatus,
  CurrentSession,
  DailyStats,
  ExtractedAction,
  FocusDay,
  Habit,
  HabitCreate,
  HabitPatch,
  HabitWithCheckins,
  InputDeviceInfo,
  Note,
  NoteAttachment,
  NoteCreate,
  NoteListCursor,
  NoteSummary,
  NoteEditDay,
  NotePatch,
  NoteThumbnail,
  NoteVersion,
  NotesGraph,
  NotesGraphBounds,
  PiperSpeechResult,
  PiperStatus,
  PiperSynthOptions,
  PrioritizationItem,
  PrioritizationResult,
  ProductivePeriods,
  Project,
  ProjectCreate,
  ProjectPatch,
  RangeReport,
  RecordingStarted,
  RecurringCreate,
  RecurringPatch,
  RecurringRule,
  SavedView,
  Settings,
  Skill,
  SkillCreate,
  SkillPatch,
  SystemNotificationsResult,
  SystemStats,
  TagCount,
  Task,
  TaskCreate,
  TaskFilter,
  TaskPatch,
  TimerMode,
  TranscribeResult,
  TriageBatchResult,
  TriageNotification,
  TriageQueueItem,
  VaultEntry,
  VaultEntryInput,
  VaultEntryPatch,
  VaultSecret,
  VaultStatus,
  WhisperStatus,
  WindowMode,
  Monitor,
  PhysicalPosition,
  PhysicalSize,
} from './types';

type Id = { id: string };
type Range = { start: string; end: string };
type NoteRef = { noteId: string };
/** A page window's label; the caller's own window when left out. */
type WindowLabel = { label?: string };

export interface Commands {
  // projects and tasks
  list_projects: [{ includeArchived: boolean }, Project[]];
  create_project: [{ input: ProjectCreate }, Project];
  duplicate_project: [Id, Project];
  update_project: [Id & { patch: ProjectPatch }, Project];
  delete_project: [Id, null];
  list_tasks: [{ filter: TaskFilter }, Task[]];
  /** Rows offset .. offset+limit-1 of the list (limit 1 to 5000). */
  list_tasks_page: [{ filter: TaskFilter; offset: number; limit: number }, Task[]];
  create_task: [{ input: TaskCreate }, Task];
  update_task: [Id & { patch: TaskPatch }, Task];
  delete_task: [Id, null];
  complete_task: [Id, Task];
  reorder_task: [Id & { newPosition: number; scheduledForDate: string | null }, null];
  list_task_children: [{ parentId: string }, Task[]];
  count_children: [void, ChildCount[]];
  count_tasks_by_project: [{ filter: TaskFilter }, ProjectTaskCount[]];
  search_tasks: [{ query: string; limit: number | null }, Task[]];
  duplicate_task: [Id, Task];
  pin_task: [Id & { pinned: boolean }, Task];

  // focus timer
  start_blitz: [{ taskId: string; mode: TimerMode }, null];
  pause_timer: [void, null];
  resume_timer: [void, null];
  stop_timer: [void, null];
  finish_task: [void, null];
  skip_task: [void, null];
  finish_phase: [void, null];
  get_current_session: [void, CurrentSession | null];
  start_quick_break: [{ secs: number }, null];

  // recurring rules
  list_recurring_rules: [void, RecurringRule[]];
  create_recurring_rule: [{ input: RecurringCreate }, RecurringRule];
  update_recurring_rule: [Id & { patch: RecurringPatch }, RecurringRule];
  delete_recurring_rule: [Id, null];
  run_recurring_spawner: [void, string[]];

  // settings and API keys
  get_settings: [void, Settings];
  update_settings: [{ patch: Record<string, string> }, null];
  set_gemini_api_key: [{ key: string }, null];
  has_gemini_api_key: [void, boolean];
  delete_gemini_api_key: [void, null];
  set_openai_api_key: [{ key: string }, null];
  has_openai_api_key: [void, boolean];
  delete_openai_api_key: [void, null];
  set_anthropic_api_key: [{ key: string }, null];
  has_anthropic_api_key: [void, boolean];
  delete_anthropic_api_key: [void, null];
  set_capture_shortcut: [{ accelerator: string }, null];
  get_capture_shortcut: [void, string];

  // updates
  check_for_update: [void, UpdateOffer | null];
  install_update: [void, null];
  restart_app: [void, null];
  get_database_state: [void, DatabaseState];

  // log, notifications, keep-awake, machine
  log_frontend: [{ scope: string; level: string; message: string; data: string | null }, null];
  notify: [{ title: string; body: string | null }, null];
  coffee_status: [void, CoffeeStatus];
  coffee_start_awake: [{ durationSecs: number | null }, CoffeeStatus];
  coffee_stop_awake: [void, CoffeeStatus];
  coffee_start_jiggle: [{ intervalSecs: number }, CoffeeStatus];
  coffee_stop_jiggle: [void, CoffeeStatus];
  list_system_notifications: [{ withinSecs: number | null; limit: number | null }, SystemNotificationsResult];
  read_system_stats: [void, SystemStats];

  // triage
  ai_triage_notifications: [{ notifications: TriageNotification[] }, TriageBatchResult];
  list_triage_queue: [{ onlyPending: boolean }, TriageQueueItem[]];
  mark_triage_promoted: [{ notifKey: string; taskId: string }, null];
  mark_triage_dismissed: [{ notifKey: string }, null];
  restore_triage_item: [{ notifKey: string }, null];
  clear_triage_history: [void, null];

  // vault
  vault_status: [void, VaultStatus];
  vault_setup_pin: [{ pin: string }, VaultStatus];
  vault_unlock: [{ pin: string }, VaultStatus];
  vault_lock: [void, null];
  vault_reset: [void, null];
  vault_change_pin: [{ currentPin: string; newPin: string }, VaultStatus];
  vault_list_entries: [void, VaultEntry[]];
  vault_create_entry: [{ input: VaultEntryInput }, VaultEntry];
  vault_update_entry: [Id & { patch: VaultEntryPatch }, null];
  vault_delete_entry: [Id, null];
  vault_reveal_entry: [Id, VaultSecret];

  // prioritisation
  ai_prioritize_today: [void, PrioritizationResult];
  apply_prioritization: [{ items: PrioritizationItem[] }, null];

  // co-pilot chat
  chat_send: [{ threadId: string | null; userMessage: string; images?: ChatImage[] }, string];
  chat_apply_action: [{ localId: string }, AppliedAction];
  chat_reject_action: [{ localId: string }, null];
  chat_undo_action: [{ appliedId: string }, null];
  list_chat_threads: [void, ChatThread[]];
  get_chat_thread: [{ threadId: string }, ChatMessage[]];
  delete_chat_thread: [{ threadId: string }, null];

  // statistics
  get_daily_stats: [{ date: string | null }, DailyStats];
  get_streak: [void, number];
  get_range_report: [Range, RangeReport];
  get_biggest_tasks: [Range & { limit: number | null }, BiggestTask[]];
  get_productive_periods: [Range, ProductivePeriods];
  get_focus_history: [Range, FocusDay[]];

  // window modes
  enter_compact_mode: [void, null];
  exit_compact_mode: [void, null];
  set_mini_height: [{ mini: boolean }, null];
  set_page_zoom: [{ percent: number }, number];
  get_window_mode: [void, WindowMode];
  surface_main_window: [void, null];
  start_window_drag: [void, null];

  // the shell's own: the calling window's placement, window queries by label, links, page events
  'plugin:window|set_size': [{ width: number; height: number }, null];
  'plugin:window|set_position': [{ x: number; y: number }, null];
  'plugin:window|outer_position': [void, PhysicalPosition];
  'plugin:window|current_monitor': [void, Monitor | null];
  'plugin:window|get_all_windows': [void, string[]];
  'plugin:window|is_visible': [WindowLabel, boolean];
  'plugin:window|is_focused': [WindowLabel, boolean];
  'plugin:window|is_decorated': [WindowLabel, boolean];
  'plugin:window|is_resizable': [WindowLabel, boolean];
  'plugin:window|title': [WindowLabel, string];
  'plugin:window|is_always_on_top': [WindowLabel, boolean];
  'plugin:window|inner_size': [WindowLabel, PhysicalSize];
  'plugin:window|scale_factor': [WindowLabel, number];
  'plugin:opener|open_url': [{ url: string }, null];
  'plugin:event|emit': [{ event: string; payload: unknown }, null];

  // notes, attachments, page fetch, downloads
  list_notes: [{ projectId: string | null; scope: string | null }, Note[]];
  list_note_summaries: [
    { projectId: string | null; scope: string | null; tag: string | null; query: string | null; limit: number | null; after?: NoteListCursor },
    NoteSummary[],
  ];
  get_note: [Id, Note];
  create_note: [{ input: NoteCreate }, Note];
  update_note: [Id & { patch: NotePatch }, Note];
  delete_note: [Id, null];
  list_note_versions: [NoteRef, NoteVersion[]];
  restore_note_version: [NoteRef & { versionId: string }, Note];
  search_notes: [{ query: string; limit: number | null }, Note[]];
  list_all_tags: [{ projectId: string | null }, TagCount[]];
  list_notes_by_tag: [{ tag: string }, Note[]];
  pin_note: [Id & { pinned: boolean }, Note];
  get_notes_graph: [{ projectId: string | null } & NotesGraphBounds, NotesGraph];
  list_note_thumbnails: [{ noteIds: string[] }, NoteThumbnail[]];
  upload_attachment: [NoteRef & { filename: string; data: number[] | Uint8Array }, NoteAttachment];
  list_attachments: [NoteRef, NoteAttachment[]];
  delete_attachment: [Id, null];
  get_attachment: [Id, NoteAttachment];
  ai_summarize_note: [NoteRef, string];
  ai_extract_action_items: [NoteRef, ExtractedAction[]];
  get_note_edit_history: [Range, NoteEditDay[]];
  list_backlinks: [NoteRef, Note[]];
  fetch_page_title: [{ url: string }, string | null];
  fetch_remote_image: [{ url: string }, string];
  save_to_downloads: [{ filename: string; content: string }, string];
  /** Prints the calling window's page to a PDF in the download folder; answers the file's path. */
  print_page_to_pdf: [{ filename: string }, string];
  carry_over_journal_items: [void, string[]];

  // saved views, stale tasks, templates, calendar export
  list_saved_views: [void, SavedView[]];
  create_saved_view: [{ name: string; filterJson: string }, SavedView];
  delete_saved_view: [Id, null];
  list_stale_tasks: [{ daysThreshold: number | null }, Task[]];
  ai_why_stuck: [{ taskId: string }, string];
  seed_project_from_template: [{ projectId: string; templateKey: string }, null];
  export_ics: [void, string];

  // habits
  list_habits: [void, Habit[]];
  create_habit: [{ input: HabitCreate }, Habit];
  update_habit: [Id & { patch: HabitPatch }, Habit];
  delete_habit: [Id, null];
  checkin_habit: [{ habitId: string; date: string }, null];
  uncheckin_habit: [{ habitId: string; date: string }, null];
  habit_grid: [Range, HabitWithCheckins[]];

  // capture and result windows, capture AI
  show_capture: [void, null];
  hide_capture: [void, null];
  show_result: [{ source: string; result: string; label: string }, null];
  hide_result: [void, null];
  ai_summarize_text: [{ text: string }, string];
  ai_short_title: [{ text: string }, string];
  ai_format_note: [{ text: string }, string];
  /** Sub-task titles, one per line of the model's reply (at most 8). */
  ai_break_down_task: [{ title: string; notes: string | null }, string[]];
  /** A JSON array of action items, as text. */
  ai_extract_actions_from_text: [{ text: string }, string];
  ai_weekly_digest: [{ summaryInput: string }, string];
  /** "TASK_ID|Reason in one sentence". */
  ai_whats_next: [{ context: string }, string];

  // skills
  list_skills: [void, Skill[]];
  list_popover_skills: [void, Skill[]];
  create_skill: [{ input: SkillCreate }, Skill];
  update_skill: [Id & { patch: SkillPatch }, Skill];
  delete_skill: [Id, null];
  run_skill: [Id & { text: string }, string];

  // screen capture
  capture_screen: [{ displayIndex?: number | null }, CaptureResult];

  // voice
  voice_check_piper: [void, PiperStatus];
  voice_install_piper: [void, PiperStatus];
  voice_synthesize: [{ text: string; opts?: PiperSynthOptions | null }, PiperSpeechResult];
  voice_transcribe: [{ audioBase64: string; mimeType: string; language: string | null }, TranscribeResult];
  voice_record_start: [void, RecordingStarted];
  voice_record_stop_transcribe: [{ language: string | null }, TranscribeResult];
  voice_check_whisper: [void, WhisperStatus];
  voice_install_whisper: [void, WhisperStatus];
  voice_list_input_devices: [void, InputDeviceInfo[]];
  ollama_embed: [{ inputs: string[]; model: string | null }, EmbedResult];
  voice_open_mic_settings: [void, null];
  voice_request_mic_permission: [void, null];
  // connector windows and their accounts: the page does not call these yet; a status and the
  // recent messages are not described
  connector_list: [void, ConnectorProvider[]];
  connector_accounts: [{ providerId: string | null }, ConnectorAccount[]];
  connector_add_account: [{ providerId: string; label: string; projectId: string | null }, ConnectorAccount];
  connector_rename_account: [{ accountId: string; label: string; projectId: string | null }, ConnectorAccount];
  connector_status: [{ accountId: string }, unknown];
  connector_recent: [{ accountId: string; limit: number | null }, unknown];
  connector_open: [{ accountId: string }, string];
  connector_close: [{ accountId: string }, null];
  connector_delete_account: [{ accountId: string }, null];
  /** Sent by a connector window's recipe script, never by the page. */
  webview_recipe_event: [
    {
      provider: string;
      accountId: string | null;
      windowLabel: string | null;
      kind: string;
      payload: unknown;
      ts: number | null;
    },
    null,
  ];
  list_displays: [void, DisplayInfo[]];
  list_recent_imessages: [{ sinceRowid: number | null; limit: number | null }, unknown];
}

export type CommandName = keyof Commands;
export type CommandArgs<C extends CommandName> = Commands[C][0];
export type CommandResult<C extends CommandName> = Commands[C][1];

/** A command without arguments may be called bare or with an empty object. */
export type CommandArgsParam<C extends CommandName> = CommandArgs<C> extends void
  ? [] | [Record<string, never>]
  : [CommandArgs<C>];
