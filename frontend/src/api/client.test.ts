import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { api } from './client';
import { installFakeBridge, removeBridge, type FakeBridge } from '../test/fakeBridge';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(removeBridge);

const callsOf = (cmd: string) => bridge.invoke.mock.calls.filter(([c]) => c === cmd).map(([, a]) => a);

const input = { project_id: 'p', title: 't' };
const patch = { title: 'new' };
const items = [{ task_id: 't', priority: 1, position: 1, time_slot: null, reason: null }];
const notification = {
  key: 'app|2024-01-01T00:00:00+00:00|Hi',
  source_app_id: 'app',
  source_app_name: 'App',
  title: 'Hi',
  subtitle: null,
  body: null,
  delivered_at: '2024-01-01T00:00:00+00:00',
};

// method, positional arguments, command, argument object sent
const CASES: [keyof typeof api, unknown[], string, Record<string, unknown>][] = [
  // no parameters: still an (empty) argument object
  ['countChildren', [], 'count_children', {}],
  ['countTasksByProject', [{ pending: true }], 'count_tasks_by_project', { filter: { pending: true } }],
  ['listTasksPage', [{ pending: true }, 100, 50], 'list_tasks_page', { filter: { pending: true }, offset: 100, limit: 50 }],
  ['pauseTimer', [], 'pause_timer', {}],
  ['resumeTimer', [], 'resume_timer', {}],
  ['stopTimer', [], 'stop_timer', {}],
  ['finishTask', [], 'finish_task', {}],
  ['skipTask', [], 'skip_task', {}],
  ['finishPhase', [], 'finish_phase', {}],
  ['getCurrentSession', [], 'get_current_session', {}],
  ['listRecurring', [], 'list_recurring_rules', {}],
  ['runRecurringSpawner', [], 'run_recurring_spawner', {}],
  ['getSettings', [], 'get_settings', {}],
  ['hasGeminiKey', [], 'has_gemini_api_key', {}],
  ['deleteGeminiKey', [], 'delete_gemini_api_key', {}],
  ['hasOpenaiKey', [], 'has_openai_api_key', {}],
  ['deleteOpenaiKey', [], 'delete_openai_api_key', {}],
  ['hasAnthropicKey', [], 'has_anthropic_api_key', {}],
  ['deleteAnthropicKey', [], 'delete_anthropic_api_key', {}],
  ['getCaptureShortcut', [], 'get_capture_shortcut', {}],
  ['showCapture', [], 'show_capture', {}],
  ['checkForUpdate', [], 'check_for_update', {}],
  ['installUpdate', [], 'install_update', {}],
  ['restartApp', [], 'restart_app', {}],
  ['getDatabaseState', [], 'get_database_state', {}],
  ['coffeeStatus', [], 'coffee_status', {}],
  ['coffeeStopAwake', [], 'coffee_stop_awake', {}],
  ['coffeeStopJiggle', [], 'coffee_stop_jiggle', {}],
  ['clearTriageHistory', [], 'clear_triage_history', {}],
  ['vaultStatus', [], 'vault_status', {}],
  ['vaultLock', [], 'vault_lock', {}],
  ['vaultReset', [], 'vault_reset', {}],
  ['vaultListEntries', [], 'vault_list_entries', {}],
  ['aiPrioritizeToday', [], 'ai_prioritize_today', {}],
  ['readSystemStats', [], 'read_system_stats', {}],
  ['getStreak', [], 'get_streak', {}],
  ['enterCompactMode', [], 'enter_compact_mode', {}],
  ['startWindowDrag', [], 'start_window_drag', {}],
  ['exitCompactMode', [], 'exit_compact_mode', {}],
  ['getWindowMode', [], 'get_window_mode', {}],
  ['listChatThreads', [], 'list_chat_threads', {}],
  ['listAllTags', [], 'list_all_tags', { projectId: null }],
  ['listAllTags', ['p'], 'list_all_tags', { projectId: 'p' }],
  ['carryOverJournalItems', [], 'carry_over_journal_items', {}],
  ['listSavedViews', [], 'list_saved_views', {}],
  ['exportIcs', [], 'export_ics', {}],
  ['listHabits', [], 'list_habits', {}],
  ['listSkills', [], 'list_skills', {}],
  ['listPopoverSkills', [], 'list_popover_skills', {}],
  // (id)
  ['deleteProject', ['x'], 'delete_project', { id: 'x' }],
  ['duplicateProject', ['x'], 'duplicate_project', { id: 'x' }],
  ['deleteTask', ['x'], 'delete_task', { id: 'x' }],
  ['completeTask', ['x'], 'complete_task', { id: 'x' }],
  ['duplicateTask', ['x'], 'duplicate_task', { id: 'x' }],
  ['deleteRecurring', ['x'], 'delete_recurring_rule', { id: 'x' }],
  ['vaultDeleteEntry', ['x'], 'vault_delete_entry', { id: 'x' }],
  ['vaultRevealEntry', ['x'], 'vault_reveal_entry', { id: 'x' }],
  ['deleteNote', ['x'], 'delete_note', { id: 'x' }],
  ['deleteAttachment', ['x'], 'delete_attachment', { id: 'x' }],
  ['getAttachment', ['x'], 'get_attachment', { id: 'x' }],
  ['deleteSavedView', ['x'], 'delete_saved_view', { id: 'x' }],
  ['deleteHabit', ['x'], 'delete_habit', { id: 'x' }],
  ['deleteSkill', ['x'], 'delete_skill', { id: 'x' }],
  // (input)
  ['createProject', [{ name: 'P' }], 'create_project', { input: { name: 'P' } }],
  ['createTask', [input], 'create_task', { input }],
  ['createRecurring', [input], 'create_recurring_rule', { input }],
  ['vaultCreateEntry', [{ platform: 'x' }], 'vault_create_entry', { input: { platform: 'x' } }],
  ['createNote', [{ title: 'n' }], 'create_note', { input: { title: 'n' } }],
  ['createHabit', [{ name: 'h' }], 'create_habit', { input: { name: 'h' } }],
  ['createSkill', [{ name: 's', system_prompt: 'p' }], 'create_skill', { input: { name: 's', system_prompt: 'p' } }],
  // (id, patch)
  ['updateProject', ['x', patch], 'update_project', { id: 'x', patch }],
  ['updateTask', ['x', patch], 'update_task', { id: 'x', patch }],
  ['updateRecurring', ['x', patch], 'update_recurring_rule', { id: 'x', patch }],
  ['vaultUpdateEntry', ['x', patch], 'vault_update_entry', { id: 'x', patch }],
  ['updateNote', ['x', patch], 'update_note', { id: 'x', patch }],
  ['updateHabit', ['x', patch], 'update_habit', { id: 'x', patch }],
  ['updateSkill', ['x', patch], 'update_skill', { id: 'x', patch }],
  // (start, end)
  ['getRangeReport', ['a', 'b'], 'get_range_report', { start: 'a', end: 'b' }],
  ['getProductivePeriods', ['a', 'b'], 'get_productive_periods', { start: 'a', end: 'b' }],
  ['getFocusHistory', ['a', 'b'], 'get_focus_history', { start: 'a', end: 'b' }],
  ['getNoteEditHistory', ['a', 'b'], 'get_note_edit_history', { start: 'a', end: 'b' }],
  ['habitGrid', ['a', 'b'], 'habit_grid', { start: 'a', end: 'b' }],
  // (noteId)
  ['listNoteVersions', ['n'], 'list_note_versions', { noteId: 'n' }],
  ['listAttachments', ['n'], 'list_attachments', { noteId: 'n' }],
  ['aiSummarizeNote', ['n'], 'ai_summarize_note', { noteId: 'n' }],
  ['aiExtractActionItems', ['n'], 'ai_extract_action_items', { noteId: 'n' }],
  ['listBacklinks', ['n'], 'list_backlinks', { noteId: 'n' }],
  // (key)
  ['setGeminiKey', ['k'], 'set_gemini_api_key', { key: 'k' }],
  ['setOpenaiKey', ['k'], 'set_openai_api_key', { key: 'k' }],
  ['setAnthropicKey', ['k'], 'set_anthropic_api_key', { key: 'k' }],
  // (id, pinned)
  ['pinTask', ['x', true], 'pin_task', { id: 'x', pinned: true }],
  ['pinNote', ['x', false], 'pin_note', { id: 'x', pinned: false }],
  // (pin)
  ['vaultSetupPin', ['1234'], 'vault_setup_pin', { pin: '1234' }],
  ['vaultUnlock', ['1234'], 'vault_unlock', { pin: '1234' }],
  // (habitId, date)
  ['checkinHabit', ['h', '2024-05-01'], 'checkin_habit', { habitId: 'h', date: '2024-05-01' }],
  ['uncheckinHabit', ['h', '2024-05-01'], 'uncheckin_habit', { habitId: 'h', date: '2024-05-01' }],
  // shapes of their own; defaults and nulls for what the caller leaves out
  ['listProjects', [], 'list_projects', { includeArchived: false }],
  ['listTasks', [], 'list_tasks', { filter: {} }],
  ['reorderTask', ['x', 0], 'reorder_task', { id: 'x', newPosition: 0, scheduledForDate: null }],
  ['listTaskChildren', ['x'], 'list_task_children', { parentId: 'x' }],
  ['searchTasks', ['q'], 'search_tasks', { query: 'q', limit: null }],
  ['searchNotes', ['q', 50], 'search_notes', { query: 'q', limit: 50 }],
  ['startBlitz', ['t', 'count_up'], 'start_blitz', { taskId: 't', mode: 'count_up' }],
  ['startQuickBreak', [300], 'start_quick_break', { secs: 300 }],
  ['updateSettings', [{ 'theme.mode': 'light' }], 'update_settings', { patch: { 'theme.mode': 'light' } }],
  ['setCaptureShortcut', ['Ctrl+Shift+C'], 'set_capture_shortcut', { accelerator: 'Ctrl+Shift+C' }],
  ['coffeeStartAwake', [null], 'coffee_start_awake', { durationSecs: null }],
  ['coffeeStartJiggle', [60], 'coffee_start_jiggle', { intervalSecs: 60 }],
  ['listSystemNotifications', [], 'list_system_notifications', { withinSecs: null, limit: null }],
  ['aiTriageNotifications', [[notification]], 'ai_triage_notifications', { notifications: [notification] }],
  ['listTriageQueue', [true], 'list_triage_queue', { onlyPending: true }],
  ['markTriagePromoted', ['k', 't'], 'mark_triage_promoted', { notifKey: 'k', taskId: 't' }],
  ['markTriageDismissed', ['k'], 'mark_triage_dismissed', { notifKey: 'k' }],
  ['restoreTriageItem', ['k'], 'restore_triage_item', { notifKey: 'k' }],
  ['runSkill', ['s', 'text'], 'run_skill', { id: 's', text: 'text' }],
  ['vaultChangePin', ['1234', '5678'], 'vault_change_pin', { currentPin: '1234', newPin: '5678' }],
  ['applyPrioritization', [items], 'apply_prioritization', { items }],
  ['aiBreakDownTask', ['t', null], 'ai_break_down_task', { title: 't', notes: null }],
  ['aiExtractActionsFromText', ['x'], 'ai_extract_actions_from_text', { text: 'x' }],
  ['aiWeeklyDigest', ['x'], 'ai_weekly_digest', { summaryInput: 'x' }],
  ['aiWhatsNext', ['x'], 'ai_whats_next', { context: 'x' }],
  ['getDailyStats', [], 'get_daily_stats', { date: null }],
  ['getBiggestTasks', ['a', 'b'], 'get_biggest_tasks', { start: 'a', end: 'b', limit: null }],
  ['setMiniHeight', [true], 'set_mini_height', { mini: true }],
  ['setPageZoom', [150], 'set_page_zoom', { percent: 150 }],
  ['getChatThread', ['th'], 'get_chat_thread', { threadId: 'th' }],
  ['deleteChatThread', ['th'], 'delete_chat_thread', { threadId: 'th' }],
  ['chatSend', [null, 'hi'], 'chat_send', { threadId: null, userMessage: 'hi' }],
  ['chatApplyAction', ['l'], 'chat_apply_action', { localId: 'l' }],
  ['chatRejectAction', ['l'], 'chat_reject_action', { localId: 'l' }],
  ['chatUndoAction', ['a'], 'chat_undo_action', { appliedId: 'a' }],
  ['captureScreen', [], 'capture_screen', {}],
  ['listNotes', [], 'list_notes', { projectId: null, scope: null }],
  ['listNoteSummaries', [], 'list_note_summaries', { projectId: null, scope: null, tag: null, query: null, limit: null }],
  ['listNoteSummaries', [{ projectId: 'p', tag: 'idea', query: 'q', limit: 5 }], 'list_note_summaries', { projectId: 'p', scope: null, tag: 'idea', query: 'q', limit: 5 }],
  [
    'listNoteSummaries',
    [{ limit: 5, after: { pinned: 0, updated_at: '2026-01-01T00:00:00+00:00', id: 'n' } }],
    'list_note_summaries',
    { projectId: null, scope: null, tag: null, query: null, limit: 5, after: { pinned: 0, updated_at: '2026-01-01T00:00:00+00:00', id: 'n' } },
  ],
  ['getNote', ['x'], 'get_note', { id: 'x' }],
  ['restoreNoteVersion', ['n', 'v'], 'restore_note_version', { noteId: 'n', versionId: 'v' }],
  ['listNotesByTag', ['idea'], 'list_notes_by_tag', { tag: 'idea' }],
  ['getNotesGraph', [], 'get_notes_graph', { projectId: null }],
  ['getNotesGraph', ['p', { noteId: 'n', limit: 150 }], 'get_notes_graph', { projectId: 'p', noteId: 'n', limit: 150 }],
  ['listNoteThumbnails', [['a', 'b']], 'list_note_thumbnails', { noteIds: ['a', 'b'] }],
  ['uploadAttachment', ['n', 'a.txt', []], 'upload_attachment', { noteId: 'n', filename: 'a.txt', data: new Uint8Array() }],
  ['fetchPageTitle', ['https://example.org'], 'fetch_page_title', { url: 'https://example.org' }],
  ['fetchRemoteImage', ['https://example.org/a.png'], 'fetch_remote_image', { url: 'https://example.org/a.png' }],
  ['createSavedView', ['v', '{}'], 'create_saved_view', { name: 'v', filterJson: '{}' }],
  ['listStaleTasks', [3], 'list_stale_tasks', { daysThreshold: 3 }],
  ['aiWhyStuck', ['t'], 'ai_why_stuck', { taskId: 't' }],
  ['seedProjectFromTemplate', ['p', 'software'], 'seed_project_from_template', { projectId: 'p', templateKey: 'software' }],
  ['saveToDownloads', ['f.ics', 'body'], 'save_to_downloads', { filename: 'f.ics', content: 'body' }],
  ['printPageToPdf', ['r.pdf'], 'print_page_to_pdf', { filename: 'r.pdf' }],
  ['voiceCheckPiper', [], 'voice_check_piper', {}],
  ['voiceInstallPiper', [], 'voice_install_piper', {}],
  ['voiceSynthesize', ['hi'], 'voice_synthesize', { text: 'hi', opts: null }],
  ['voiceTranscribe', ['AAAA', 'audio/wav'], 'voice_transcribe', { audioBase64: 'AAAA', mimeType: 'audio/wav', language: null }],
  ['voiceRecordStart', [], 'voice_record_start', {}],
  ['voiceRecordStopTranscribe', ['en'], 'voice_record_stop_transcribe', { language: 'en' }],
  ['voiceCheckWhisper', [], 'voice_check_whisper', {}],
  ['voiceInstallWhisper', [], 'voice_install_whisper', {}],
  ['voiceListInputDevices', [], 'voice_list_input_devices', {}],
  ['voiceOpenMicSettings', [], 'voice_open_mic_settings', {}],
  ['voiceRequestMicPermission', [], 'voice_request_mic_permission', {}],
];

describe('api', () => {
  it('has 158 methods, each covered below', () => {
    expect(Object.keys(api)).toHaveLength(158);
    expect(new Set(CASES.map(([m]) => m))).toEqual(new Set(Object.keys(api)));
  });

  it.each(CASES)('%s sends its argument object', async (method, args, cmd, sent) => {
    await (api[method] as (...a: unknown[]) => Promise<unknown>)(...args);
    expect(bridge.invoke).toHaveBeenCalledTimes(1);
    expect(bridge.invoke).toHaveBeenCalledWith(cmd, sent);
  });

  it('sends explicit values where it would otherwise send null', async () => {
    await api.reorderTask('x', 2, 'today');
    await api.listStaleTasks();
    await api.listNotes('p', null);
    await api.getDailyStats('2024-05-01');
    expect(bridge.invoke.mock.calls).toEqual([
      ['reorder_task', { id: 'x', newPosition: 2, scheduledForDate: 'today' }],
      ['list_stale_tasks', { daysThreshold: null }],
      ['list_notes', { projectId: 'p', scope: null }],
      ['get_daily_stats', { date: '2024-05-01' }],
    ]);
  });

  it('sends chat images only when there are some', async () => {
    const image = { mime_type: 'image/png', data: 'AAAA' };
    await api.chatSend('th', '(image)', [image]);
    await api.chatSend('th', 'hi', []);
    expect(callsOf('chat_send')).toEqual([
      { threadId: 'th', userMessage: '(image)', images: [image] },
      { threadId: 'th', userMessage: 'hi' },
    ]);
  });

  it('sends file bytes as one byte array, whichever form they came in', async () => {
    await api.uploadAttachment('n', 'a.bin', new Uint8Array([0, 127, 255]));
    await api.uploadAttachment('n', 'b.bin', [1, 2]);
    const sent = bridge.invoke.mock.calls.map(([, args]) => (args as { data: unknown }).data);
    expect(sent).toEqual([new Uint8Array([0, 127, 255]), new Uint8Array([1, 2])]);
    expect(sent.every((d) => d instanceof Uint8Array)).toBe(true);
  });

  it('hands back the result exactly as the back end answered', async () => {
    const counts = [['parent', 3, 1]];
    bridge.invoke.mockResolvedValue(counts);
    await expect(api.countChildren()).resolves.toBe(counts);
  });

  it('passes failures through in their two forms', async () => {
    bridge.invoke.mockRejectedValueOnce({ kind: 'not_found', message: 'not found' });
    await expect(api.completeTask('gone')).rejects.toEqual({ kind: 'not_found', message: 'not found' });
    bridge.invoke.mockRejectedValueOnce('Command vault_reset not allowed by ACL');
    await expect(api.vaultReset()).rejects.toBe('Command vault_reset not allowed by ACL');
  });
});
