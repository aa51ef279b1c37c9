import { invokeRaw } from './bridge';
import type { CommandArgsParam, CommandName, CommandResult } from './commands';
import type {
  ChatImage,
  HabitCreate,
  HabitPatch,
  NoteCreate,
  NotePatch,
  NotesGraphBounds,
  NoteSummaryQuery,
  PiperSynthOptions,
  PrioritizationItem,
  ProjectCreate,
  ProjectPatch,
  RecurringCreate,
  RecurringPatch,
  SkillCreate,
  SkillPatch,
  TaskCreate,
  TaskFilter,
  TaskPatch,
  TimerMode,
  TriageNotification,
  VaultEntryInput,
  VaultEntryPatch,
} from './types';

/**
 * Calls a back-end command by name. Resolves with the command's JSON result; rejects with an
 * `AppErrorWire` record or a plain text (see normalizeIpcError).
 */
export function invoke<C extends CommandName>(cmd: C, ...args: CommandArgsParam<C>): Promise<CommandResult<C>> {
  const [argObject] = args as [Record<string, unknown>?];
  return invokeRaw(cmd, argObject ?? {}) as Promise<CommandResult<C>>;
}

// Optional arguments travel as null, never left out.
const orNull = <T>(value: T | null | undefined): T | null => (value === undefined ? null : value);

/** One method per command; no method caches, retries, catches or reshapes a result. */
export const api = {
  // projects
  listProjects: (includeArchived: boolean = false) => invoke('list_projects', { includeArchived }),
  createProject: (input: ProjectCreate) => invoke('create_project', { input }),
  duplicateProject: (id: string) => invoke('duplicate_project', { id }),
  updateProject: (id: string, patch: ProjectPatch) => invoke('update_project', { id, patch }),
  deleteProject: (id: string) => invoke('delete_project', { id }),

  // tasks
  listTasks: (filter: TaskFilter = {}) => invoke('list_tasks', { filter }),
  listTasksPage: (filter: TaskFilter, offset: number, limit: number) => invoke('list_tasks_page', { filter, offset, limit }),
  createTask: (input: TaskCreate) => invoke('create_task', { input }),
  updateTask: (id: string, patch: TaskPatch) => invoke('update_task', { id, patch }),
  deleteTask: (id: string) => invoke('delete_task', { id }),
  completeTask: (id: string) => invoke('complete_task', { id }),
  duplicateTask: (id: string) => invoke('duplicate_task', { id }),
  pinTask: (id: string, pinned: boolean) => invoke('pin_task', { id, pinned }),
  reorderTask: (id: string, newPosition: number, scheduledForDate?: string | null) =>
    invoke('reorder_task', { id, newPosition, scheduledForDate: orNull(scheduledForDate) }),
  listTaskChildren: (parentId: string) => invoke('list_task_children', { parentId }),
  countChildren: () => invoke('count_children', {}),
  countTasksByProject: (filter: TaskFilter) => invoke('count_tasks_by_project', { filter }),
  searchTasks: (query: string, limit?: number | null) => invoke('search_tasks', { query, limit: orNull(limit) }),
  listStaleTasks: (daysThreshold?: number | null) =>
    invoke('list_stale_tasks', { daysThreshold: orNull(daysThreshold) }),
  aiWhyStuck: (taskId: string) => invoke('ai_why_stuck', { taskId }),
  seedProjectFromTemplate: (projectId: string, templateKey: string) =>
    invoke('seed_project_from_template', { projectId, templateKey }),
  exportIcs: () => invoke('export_ics', {}),

  // saved views
  listSavedViews: () => invoke('list_saved_views', {}),
  createSavedView: (name: string, filterJson: string) => invoke('create_saved_view', { name, filterJson }),
  deleteSavedView: (id: string) => invoke('delete_saved_view', { id }),

  // focus timer
  startBlitz: (taskId: string, mode: TimerMode) => invoke('start_blitz', { taskId, mode }),
  pauseTimer: () => invoke('pause_timer', {}),
  resumeTimer: () => invoke('resume_timer', {}),
  stopTimer: () => invoke('stop_timer', {}),
  finishTask: () => invoke('finish_task', {}),
  skipTask: () => invoke('skip_task', {}),
  finishPhase: () => invoke('finish_phase', {}),
  getCurrentSession: () => invoke('get_current_session', {}),
  startQuickBreak: (secs: number) => invoke('start_quick_break', { secs }),

  // statistics
  getDailyStats: (date?: string | null) => invoke('get_daily_stats', { date: orNull(date) }),
  getStreak: () => invoke('get_streak', {}),
  getRangeReport: (start: string, end: string) => invoke('get_range_report', { start, end }),
  getBiggestTasks: (start: string, end: string, limit?: number | null) =>
    invoke('get_biggest_tasks', { start, end, limit: orNull(limit) }),
  getProductivePeriods: (start: string, end: string) => invoke('get_productive_periods', { start, end }),
  getFocusHistory: (start: string, end: string) => invoke('get_focus_history', { start, end }),

  // recurring rules
  listRecurring: () => invoke('list_recurring_rules', {}),
  createRecurring: (input: RecurringCreate) => invoke('create_recurring_rule', { input }),
  updateRecurring: (id: string, patch: RecurringPatch) => invoke('update_recurring_rule', { id, patch }),
  deleteRecurring: (id: string) => invoke('delete_recurring_rule', { id }),
  runRecurringSpawner: () => invoke('run_recurring_spawner', {}),

  // habits
  listHabits: () => invoke('list_habits', {}),
  createHabit: (input: HabitCreate) => invoke('create_habit', { input }),
  updateHabit: (id: string, patch: HabitPatch) => invoke('update_habit', { id, patch }),
  deleteHabit: (id: string) => invoke('delete_habit', { id }),
  checkinHabit: (habitId: string, date: string) => invoke('checkin_habit', { habitId, date }),
  uncheckinHabit: (habitId: string, date: string) => invoke('uncheckin_habit', { habitId, date }),
  habitGrid: (start: string, end: string) => invoke('habit_grid', { start, end }),

  // settings and API keys
  getSettings: () => invoke('get_settings', {}),
  updateSettings: (patch: Record<string, string>) => invoke('update_settings', { patch }),
  setGeminiKey: (key: string) => invoke('set_gemini_api_key', { key }),
  hasGeminiKey: () => invoke('has_gemini_api_key', {}),
  deleteGeminiKey: () => invoke('delete_gemini_api_key', {}),
  setOpenaiKey: (key: string) => invoke('set_openai_api_key', { key }),
  hasOpenaiKey: () => invoke('has_openai_api_key', {}),
  deleteOpenaiKey: () => invoke('delete_openai_api_key', {}),
  setAnthropicKey: (key: string) => invoke('set_anthropic_api_key', { key }),
  hasAnthropicKey: () => invoke('has_anthropic_api_key', {}),
  deleteAnthropicKey: () => invoke('delete_anthropic_api_key', {}),
  getCaptureShortcut: () => invoke('get_capture_shortcut', {}),
  setCaptureShortcut: (accelerator: string) => invoke('set_capture_shortcut', { accelerator }),
  showCapture: () => invoke('show_capture', {}),
  checkForUpdate: () => invoke('check_for_update', {}),
  installUpdate: () => invoke('install_update', {}),
  restartApp: () => invoke('restart_app', {}),
  getDatabaseState: () => invoke('get_database_state', {}),

  // keep-awake
  coffeeStatus: () => invoke('coffee_status', {}),
  coffeeStartAwake: (durationSecs: number | null) => invoke('coffee_start_awake', { durationSecs }),
  coffeeStopAwake: () => invoke('coffee_stop_awake', {}),
  coffeeStartJiggle: (intervalSecs: number) => invoke('coffee_start_jiggle', { intervalSecs }),
  coffeeStopJiggle: () => invoke('coffee_stop_jiggle', {}),

  // desktop notifications and triage
  listSystemNotifications: (withinSecs?: number | null, limit?: number | null) =>
    invoke('list_system_notifications', { withinSecs: orNull(withinSecs), limit: orNull(limit) }),
  aiTriageNotifications: (notifications: TriageNotification[]) =>
    invoke('ai_triage_notifications', { notifications }),
  listTriageQueue: (onlyPending: boolean) => invoke('list_triage_queue', { onlyPending }),
  markTriagePromoted: (notifKey: string, taskId: string) => invoke('mark_triage_promoted', { notifKey, taskId }),
  markTriageDismissed: (notifKey: string) => invoke('mark_triage_dismissed', { notifKey }),
  restoreTriageItem: (notifKey: string) => invoke('restore_triage_item', { notifKey }),
  clearTriageHistory: () => invoke('clear_triage_history', {}),

  // vault
  vaultStatus: () => invoke('vault_status', {}),
  vaultSetupPin: (pin: string) => invoke('vault_setup_pin', { pin }),
  vaultUnlock: (pin: string) => invoke('vault_unlock', { pin }),
  vaultLock: () => invoke('vault_lock', {}),
  vaultReset: () => invoke('vault_reset', {}),
  vaultChangePin: (currentPin: string, newPin: string) => invoke('vault_change_pin', { currentPin, newPin }),
  vaultListEntries: () => invoke('vault_list_entries', {}),
  vaultCreateEntry: (input: VaultEntryInput) => invoke('vault_create_entry', { input }),
  vaultUpdateEntry: (id: string, patch: VaultEntryPatch) => invoke('vault_update_entry', { id, patch }),
  vaultDeleteEntry: (id: string) => invoke('vault_delete_entry', { id }),
  vaultRevealEntry: (id: string) => invoke('vault_reveal_entry', { id }),

  // AI assistants
  aiPrioritizeToday: () => invoke('ai_prioritize_today', {}),
  applyPrioritization: (items: PrioritizationItem[]) => invoke('apply_prioritization', { items }),
  aiBreakDownTask: (title: string, notes: string | null) => invoke('ai_break_down_task', { title, notes }),
  aiExtractActionsFromText: (text: string) => invoke('ai_extract_actions_from_text', { text }),
  aiWeeklyDigest: (summaryInput: string) => invoke('ai_weekly_digest', { summaryInput }),
  aiWhatsNext: (context: string) => invoke('ai_whats_next', { context }),

  // skills
  listSkills: () => invoke('list_skills', {}),
  listPopoverSkills: () => invoke('list_popover_skills', {}),
  createSkill: (input: SkillCreate) => invoke('create_skill', { input }),
  updateSkill: (id: string, patch: SkillPatch) => invoke('update_skill', { id, patch }),
  deleteSkill: (id: string) => invoke('delete_skill', { id }),
  runSkill: (id: string, text: string) => invoke('run_skill', { id, text }),

  // machine and window
  readSystemStats: () => invoke('read_system_stats', {}),
  enterCompactMode: () => invoke('enter_compact_mode', {}),
  /** The window manager moves the calling window with the pointer (a press on a drag area). */
  startWindowDrag: () => invoke('start_window_drag', {}),
  exitCompactMode: () => invoke('exit_compact_mode', {}),
  getWindowMode: () => invoke('get_window_mode', {}),
  setMiniHeight: (mini: boolean) => invoke('set_mini_height', { mini }),
  setPageZoom: (percent: number) => invoke('set_page_zoom', { percent }),

  // co-pilot chat
  listChatThreads: () => invoke('list_chat_threads', {}),
  getChatThread: (threadId: string) => invoke('get_chat_thread', { threadId }),
  deleteChatThread: (threadId: string) => invoke('delete_chat_thread', { threadId }),
  // No images means no `images` member at all.
  chatSend: (threadId: string | null, userMessage: string, images: ChatImage[] = []) =>
    invoke('chat_send', images.length > 0 ? { threadId, userMessage, images } : { threadId, userMessage }),
  chatApplyAction: (localId: string) => invoke('chat_apply_action', { localId }),
  chatRejectAction: (localId: string) => invoke('chat_reject_action', { localId }),
  chatUndoAction: (appliedId: string) => invoke('chat_undo_action', { appliedId }),
  // The primary display.
  captureScreen: () => invoke('capture_screen', {}),

  // notes
  listNotes: (projectId?: string | null, scope?: string | null) =>
    invoke('list_notes', { projectId: orNull(projectId), scope: orNull(scope) }),
  listNoteSummaries: ({ projectId, scope, tag, query, limit, after }: NoteSummaryQuery = {}) =>
    invoke('list_note_summaries', {
      projectId: orNull(projectId),
      scope: orNull(scope),
      tag: orNull(tag),
      query: orNull(query),
      limit: orNull(limit),
      ...(after ? { after } : {}),
    }),
  getNote: (id: string) => invoke('get_note', { id }),
  createNote: (input: NoteCreate) => invoke('create_note', { input }),
  updateNote: (id: string, patch: NotePatch) => invoke('update_note', { id, patch }),
  deleteNote: (id: string) => invoke('delete_note', { id }),
  pinNote: (id: string, pinned: boolean) => invoke('pin_note', { id, pinned }),
  listNoteVersions: (noteId: string) => invoke('list_note_versions', { noteId }),
  restoreNoteVersion: (noteId: string, versionId: string) => invoke('restore_note_version', { noteId, versionId }),
  searchNotes: (query: string, limit?: number | null) => invoke('search_notes', { query, limit: orNull(limit) }),
  /** Every tag with its number of notes: of one project's notes, or of all when null. */
  listAllTags: (projectId: string | null = null) => invoke('list_all_tags', { projectId }),
  listNotesByTag: (tag: string) => invoke('list_notes_by_tag', { tag }),
  getNotesGraph: (projectId?: string | null, bounds?: NotesGraphBounds) => invoke('get_notes_graph', { projectId: orNull(projectId), ...bounds }),
  listNoteThumbnails: (noteIds: string[]) => invoke('list_note_thumbnails', { noteIds }),
  listBacklinks: (noteId: string) => invoke('list_backlinks', { noteId }),
  getNoteEditHistory: (start: string, end: string) => invoke('get_note_edit_history', { start, end }),
  carryOverJournalItems: () => invoke('carry_over_journal_items', {}),
  aiSummarizeNote: (noteId: string) => invoke('ai_summarize_note', { noteId }),
  aiExtractActionItems: (noteId: string) => invoke('ai_extract_action_items', { noteId }),

  // attachments
  // A byte array, which the bridge carries as compact text (a number array costs ~4x the bytes
  // and keeps both ends busy); the back end reads either form.
  uploadAttachment: (noteId: string, filename: string, data: number[] | Uint8Array) =>
    invoke('upload_attachment', { noteId, filename, data: data instanceof Uint8Array ? data : Uint8Array.from(data) }),
  listAttachments: (noteId: string) => invoke('list_attachments', { noteId }),
  deleteAttachment: (id: string) => invoke('delete_attachment', { id }),
  getAttachment: (id: string) => invoke('get_attachment', { id }),

  // outside sources
  fetchPageTitle: (url: string) => invoke('fetch_page_title', { url }),
  // An image from another host, as a data: URL, fetched by the back end on the user's click.
  fetchRemoteImage: (url: string) => invoke('fetch_remote_image', { url }),
  saveToDownloads: (filename: string, content: string) => invoke('save_to_downloads', { filename, content }),
  printPageToPdf: (filename: string) => invoke('print_page_to_pdf', { filename }),

  // voice
  voiceCheckPiper: () => invoke('voice_check_piper', {}),
  voiceInstallPiper: () => invoke('voice_install_piper', {}),
  voiceSynthesize: (text: string, opts?: PiperSynthOptions | null) =>
    invoke('voice_synthesize', { text, opts: orNull(opts) }),
  voiceTranscribe: (audioBase64: string, mimeType: string, language?: string | null) =>
    invoke('voice_transcribe', { audioBase64, mimeType, language: orNull(language) }),
  voiceRecordStart: () => invoke('voice_record_start', {}),
  voiceRecordStopTranscribe: (language?: string | null) =>
    invoke('voice_record_stop_transcribe', { language: orNull(language) }),
  voiceCheckWhisper: () => invoke('voice_check_whisper', {}),
  voiceInstallWhisper: () => invoke('voice_install_whisper', {}),
  voiceListInputDevices: () => invoke('voice_list_input_devices', {}),
  voiceOpenMicSettings: () => invoke('voice_open_mic_settings', {}),
  voiceRequestMicPermission: () => invoke('voice_request_mic_permission', {}),
};

export type Api = typeof api;
